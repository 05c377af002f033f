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

// "pic2cgm: FILE: WHAT (status 0xXXXX)" on standard error. With
// `showMessage`, the filter's own message for a status of its package or
// the workstation library's comes first on a line of its own, as the
// display hook shows it during an import.
void ReportFilterFailure(picf::Status status, const FilterFiles& files, bool showMessage);

// The check of the output of import --append before the filter runs: a
// missing file, a directory or a file without write permission (a FIFO,
// device or socket passes here; the check of its records refuses it). False
// after reporting it in the form above with the status the filter would
// give.
bool CheckAppendOutput(const std::string& output);

}  // namespace pic2cgm
