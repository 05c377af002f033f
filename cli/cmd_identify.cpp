// The identify command: one line (or, with --json, one JSON object) per
// file saying what it is and what matters about it. A PIC picture goes
// through the filter's own conversion from memory to tell whether, and to
// how many metafile bytes, it converts and how many texts it draws; its
// instructions are those of every body it runs.
#include <string>
#include <vector>

#include "cli/cmd_shared.h"
#include "cli/commands.h"
#include "cli/file_kind.h"
#include "cli/filter_failure.h"
#include "cli/pic_reader.h"
#include "cli/status_text.h"
#include "cli/filter_convert.h"

namespace pic2cgm {

namespace {

// Reads one operand whole ("-" is standard input). False after reporting.
bool ReadOperand(const std::string& operand, std::vector<std::uint8_t>& bytes) {
    FileIdentity identity;
    std::string error;
    if (ReadInputFile(operand, METAFILE_INPUT_LIMIT, bytes, identity, error)) return true;
    ReportError(InputName(operand), error);
    return false;
}

// The description of a picture, with the filter's conversion of it: what
// it draws, also when it fails part-way.
FileDescription DescribeConverted(const std::string& name, const std::string& path,
                                  const std::vector<std::uint8_t>& bytes, const CommandLine& line) {
    PictureDrawing drawing = DrawPictureBytes(bytes);
    picf::Status status = AsReported(drawing.status);
    if (status == picf::STATUS_OK) return DescribePicture(bytes, true, drawing.metafile, "");
    FilterFiles files{name, path, "", "", false, "", line.host.fontPrefs.value_or("")};
    files.pictureBytes = &bytes;
    Blame blame = BlameFailure(status, files);
    return DescribePicture(bytes, false, drawing.metafile, blame.what + " (status " + StatusHex(status) + ")");
}

}  // namespace

int RunIdentify(const CommandLine& line, RunTally& tally, std::FILE* out) {
    int exitCode = 0;
    for (const std::string& operand : line.operands) {
        const std::string name = InputName(operand);
        std::vector<std::uint8_t> bytes;
        if (!ReadOperand(operand, bytes)) {
            exitCode = 1;
            tally.failed++;
            continue;
        }
        FileDescription d = HasPicSignature(bytes) ? DescribeConverted(name, PicturePathOf(operand), bytes, line)
                                                   : DescribeStoredFile(bytes);
        std::string text = line.json ? DescriptionJson(name, d) : DescriptionLine(name, d);
        std::fprintf(out, "%s\n", text.c_str());
        CountInput(d.recognised, tally, exitCode);
    }
    return exitCode;
}

}  // namespace pic2cgm
