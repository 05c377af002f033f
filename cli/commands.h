// The tool's commands. Each returns the process exit status: 0 on
// success, 1 when a file failed. Messages go to standard error, listings
// to `out`.
//
// No command writes an output that is the same file (by device and inode,
// links followed) as one of the files it read: the picture, the palette,
// the font preferences, the metafile or rich-text file. It refuses, naming
// both, before it writes anything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "metafile/cgm_palette.h"
#include "cli/command_line.h"
#include "cli/file_io.h"
#include "cli/run_directory.h"
#include "host/host_types.h"

namespace pic2cgm {

// convert and import run the filter with `run` as its working directory;
// a picture given as "-" is copied from standard input into it first.
int RunConvert(const CommandLine& line, const RunDirectory& run);
int RunImport(const CommandLine& line, const RunDirectory& run);
int RunDump(const CommandLine& line, std::FILE* out);
int RunExtract(const CommandLine& line, std::FILE* out);
int RunRender(const CommandLine& line, std::FILE* out);

// "pic2cgm: FILE: WHAT" on standard error.
void ReportError(const std::string& file, const std::string& what);

// The inputs every command has besides its operands: the font preferences
// file, when one is given.
std::vector<InputFile> HostInputs(const CommandLine& line);

// Reads the palette file of --palette into `palette` and adds it to
// `inputs`; without --palette, the default palette. False after reporting.
bool LoadPaletteOption(const CommandLine& line, picf::Palette& palette, std::vector<InputFile>& inputs);

// Reports each of `outputs` that is the same file as one of `inputs`;
// true when there was one (then nothing may be written).
bool RefuseSameFiles(const std::vector<InputFile>& inputs, const std::vector<std::string>& outputs);

// Creates the -d folder (and its parents); false after reporting.
bool MakeOutputDirectory(const std::string& directory);

// A rich-text file begins with the leading word 01 00 and a record's
// signature 93 FF, or, when it was first appended to while empty, with the
// signature; a metafile begins with BEGIN METAFILE.
bool LooksLikeRichText(const std::vector<std::uint8_t>& bytes);

}  // namespace pic2cgm
