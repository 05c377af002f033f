// The tool's commands. Each returns the process exit status: 0 on
// success, 1 when a file failed. Messages go to standard error, listings
// to `out`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/command_line.h"
#include "host/host_types.h"

namespace pic2cgm {

int RunConvert(const CommandLine& line);
int RunImport(const CommandLine& line);
int RunDump(const CommandLine& line, std::FILE* out);
int RunExtract(const CommandLine& line, std::FILE* out);
int RunRender(const CommandLine& line, std::FILE* out);

// Converts one PIC file (an absolute path) through the default host: the
// signature check and the conversion into the temporary metafile, whose
// bytes come back in `metafile`; the temporary file is closed and deleted.
picf::Status ConvertPicFile(const std::string& picPath, std::vector<std::uint8_t>& metafile);

}  // namespace pic2cgm
