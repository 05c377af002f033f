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
#include "testkit/fault_host.h"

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

// Where the seeks of the PIC file go in the picture of a fault sweep.
enum class PicSeeks {
    // Every seek goes where the file already stands, so a failed one
    // changes nothing and the import goes on as if it had succeeded.
    InPlace,
    // A seek may move the read position; a failed one leaves it where it
    // was, so what follows reads other bytes and any outcome that bytes
    // can give is possible: success, an invalid picture or a read past the
    // end.
    Anywhere,
};

// The statuses a whole import may return when call `index` (0-based) of
// its run without failures, `calls`, fails with `injected`. `picFile` is
// the handle of the PIC file. With PicSeeks::InPlace the list holds
// exactly one status. What the import does with a failure:
// - the open of the picture: its status comes back as the host gave it,
//   unshown (nothing of the filter has run yet);
// - an operation whose result the import acts on (opens, creates,
//   replacing and committing the output, sizes, reads, writes, truncation,
//   the structure write, allocations, the font preferences, seeks of the
//   temporary metafile and of the output): its status, as ReportedStatus
//   makes it;
// - a failed lock: PIC_HOST_OUT_OF_MEMORY, as a lock reports no status;
// - the allocation of a translated text's block and the lock that follows
//   it: success, the translation falls back on its local buffer;
// - a seek of the PIC file: as `seeks` says;
// - any other operation (closes, deletes, unlocks, frees, the message and
//   hook lookups, the character sets, the screen): its result is not acted
//   on, the import succeeds.
std::vector<Status> ExpectedStatuses(const std::vector<testing::Call>& calls, std::size_t index, HostFile picFile,
                                     Status injected, PicSeeks seeks);

}  // namespace picf::oracle
