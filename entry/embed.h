// Writes the finished temporary metafile into the rich-text output file,
// behind one MetafileRecord.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/host_types.h"

namespace picf {

// Embeds the finished temporary metafile `temp` of `host` into the output
// file at `outputPath` of the same host. createNew 1: create the output file (leading word 1), written beside the
// path and moved over whatever stood there only when whole; 0: append to
// it. On a failure the path holds what it held before: a created file is
// removed unfinished and an appended one cut back to its original length.
Status EmbedMetafile(const HostContext& host, HostFile temp, const char* outputPath, std::uint32_t createNew);

}  // namespace picf
