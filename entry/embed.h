// Writes the finished temporary metafile into the rich-text output file,
// behind one MetafileRecord.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace picf {

// createNew 1: create the output file (leading word 1); 0: append to it.
// On a failure after the output file was touched, a created file is
// deleted and an appended one cut back to its original length.
Status EmbedMetafile(const char* outputPath, std::uint32_t createNew);

}  // namespace picf
