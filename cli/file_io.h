// Whole-file reads and writes for the tool's own files (inputs of dump and
// extract, the metafiles it writes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pic2cgm {

// False with a reason when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Writes the bytes to path, replacing it. On a failure nothing is left at
// path and the reason is given.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// The absolute, lexically normal form of a path.
std::string AbsolutePath(const std::string& path);

}  // namespace pic2cgm
