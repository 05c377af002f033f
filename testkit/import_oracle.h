// Checks on the outcome of one import that hold for every input: the
// output file's state, the metafile's framing, the display hook and what
// the host is left holding. Used by the fuzz target and by the
// reliability tests; each check returns an empty string when it holds,
// else a description of what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_types.h"

namespace picf::oracle {

using Bytes = std::vector<std::uint8_t>;

// Reads a whole file; nullopt when it does not exist.
std::optional<Bytes> ReadIfExists(const std::string& path);

// The metafile bytes must decode to BEGIN METAFILE ... END METAFILE with
// every element well-formed, start with the fixed prologue's first 20
// bytes and fit into one metafile record.
std::string CheckMetafile(const Bytes& metafile);

// The output file after an import. `before` is the file ahead of the
// import (nullopt: it did not exist). With `added` the file must hold
// exactly one more complete record and metafile, put where the embedding
// puts it (the leading word in create mode, the pad byte to an even
// offset in append mode); without it the file must be as it was before
// (absent in create mode, byte-identical in append mode).
std::string CheckOutput(bool createMode, const std::optional<Bytes>& before, const std::optional<Bytes>& after,
                        bool added, Bytes* metafileOut = nullptr);

// The status and the display hook agree: a status with bit 15 set was
// shown exactly once, any other status was not shown at all.
std::string CheckShown(Status status, unsigned hookCalls);

// The status an import reports for a host failure `failure` that the
// filter acts on: the filter's and the workstation library's packages come
// back with bit 15 set, every other package with bit 15 clear.
Status ReportedStatus(Status failure);

}  // namespace picf::oracle
