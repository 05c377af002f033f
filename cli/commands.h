// The tool's commands, one file each (cmd_convert.cpp, cmd_import.cpp,
// cmd_dump.cpp, cmd_extract.cpp, cmd_render.cpp), as main dispatches them.
// Each returns the process exit status: 0 on success, 1 when a file
// failed. Messages go to standard error, listings to `out`. The command
// line has passed ParseCommandLine, so its operands are as the command
// needs them.
#pragma once

#include <cstdio>

#include "cli/command_line.h"
#include "cli/run_directory.h"

namespace pic2cgm {

// Converts each picture into a metafile (or its preview), running the
// filter with `run` as its working directory; a picture given as "-" is
// copied from standard input into it first.
int RunConvert(const CommandLine& line, const RunDirectory& run);

// Imports the picture into the rich-text file, created or appended to, as
// a host program does; the filter runs in `run` as for RunConvert.
int RunImport(const CommandLine& line, const RunDirectory& run);

// Lists the elements of a metafile, or the records and elements of a
// rich-text file, on `out`.
int RunDump(const CommandLine& line, std::FILE* out);

// Writes each metafile of a rich-text file to its own file and names each
// on `out`.
int RunExtract(const CommandLine& line, std::FILE* out);

// Writes the SVG preview of a metafile, or of each metafile of a rich-text
// file, and names each on `out`. Exit status 3 when every preview was
// written and one leaves elements out ("FILE: not drawn: ..." on standard
// error).
int RunRender(const CommandLine& line, std::FILE* out);

}  // namespace pic2cgm
