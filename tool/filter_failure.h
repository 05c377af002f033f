// The failure lines of a filter run (convert, import): which file a status
// blames and what failed there, in words, with the status after them:
//
//   pic2cgm: new.rt: cannot append: no such file (status 0x0101)
//   pic2cgm: junk.bin: not a PIC picture (status 0x0103)
//
// The file is chosen from what failed: the picture's open and read, the
// output's open, create, replace, commit or write, the font preferences,
// the filter's temporary metafile. Where a status could belong to more than
// one of them, the files are looked at after the failure (is the picture
// there, a directory, readable, a PIC picture; is the output there and
// writable).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_types.h"

namespace pic2cgm {

// The files of one filter run, under the names messages give them and the
// paths the filter used.
struct FilterFiles {
    std::string pictureName;    // "chart.pic", "standard input"
    std::string picturePath;    // where the filter read it
    std::string outputName;     // the rich-text file as given; "" for convert
    std::string outputPath;     // where the filter wrote it (the run directory's file for import --create)
    bool append = false;        // import --append
    std::string temporaryPath;  // the filter's temporary metafile
    std::string fontPrefsName;  // the font preferences file as given; "" for the built-in fonts
    // The picture's bytes when the filter converted it from memory: what
    // the picture is comes from them rather than from picturePath.
    const std::vector<std::uint8_t>* pictureBytes = nullptr;
};

// A failure line's file and words.
struct Blame {
    std::string file;
    std::string what;  // "cannot append: no such file"
};

// The file a failing status (bit 15 set or clear) blames and what failed.
Blame BlameFailure(picf::Status status, const FilterFiles& files);

// "WHAT (status 0xXXXX)": the failure line's words after the file.
std::string FailureText(picf::Status status, const FilterFiles& files);

// The check of the output of import --append before the filter runs: true
// for a missing file, a directory or a file without write permission, with
// the file and words of its failure line in `blame` and the status the
// filter would give; false when the check passes (a FIFO, device or socket
// passes here; the check of its records refuses it).
bool AppendTargetFault(const std::string& output, Blame& blame, picf::Status& status);

}  // namespace pic2cgm
