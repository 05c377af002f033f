// The identify command: one line (or, with --json, one JSON object) per
// file saying what it is and what matters about it. A PIC picture goes
// through the filter's own conversion to tell whether, and to how many
// metafile bytes, it converts.
#include <string>
#include <vector>

#include "cli/cmd_shared.h"
#include "cli/commands.h"
#include "cli/file_kind.h"
#include "cli/filter_failure.h"
#include "cli/pic_reader.h"
#include "cli/status_text.h"
#include "entry/convert.h"

namespace pic2cgm {

namespace {

// Reads one operand whole; "-" is first copied from standard input into
// the run directory, where the filter can read it. `path` is where the
// filter reads it. False after reporting.
bool ReadOperand(const std::string& operand, const RunDirectory& run, std::vector<std::uint8_t>& bytes,
                 std::string& path) {
    if (!PicturePath(operand, run, path)) return false;
    FileIdentity identity;
    std::string error;
    if (ReadInputFile(path, METAFILE_INPUT_LIMIT, bytes, identity, error)) return true;
    ReportError(InputName(operand), error);
    return false;
}

// The description of a picture, with the filter's conversion of it.
FileDescription DescribeConverted(const std::string& name, const std::string& path,
                                  const std::vector<std::uint8_t>& bytes, const RunDirectory& run,
                                  const CommandLine& line) {
    std::vector<std::uint8_t> metafile;
    picf::Status status = AsReported(picf::ConvertPicFile(path, metafile));
    if (status == picf::STATUS_OK) return DescribePicture(bytes, true, metafile.size(), "");
    FilterFiles files{name, path, "", "", false, run.File(FILTER_TEMPORARY_NAME), line.host.fontPrefs.value_or("")};
    Blame blame = BlameFailure(status, files);
    return DescribePicture(bytes, false, 0, blame.what + " (status " + StatusHex(status) + ")");
}

}  // namespace

int RunIdentify(const CommandLine& line, const RunDirectory& run, RunTally& tally, std::FILE* out) {
    int exitCode = 0;
    for (const std::string& operand : line.operands) {
        const std::string name = InputName(operand);
        std::vector<std::uint8_t> bytes;
        std::string path;
        if (!ReadOperand(operand, run, bytes, path)) {
            exitCode = 1;
            tally.failed++;
            continue;
        }
        FileDescription d = HasPicSignature(bytes) ? DescribeConverted(name, path, bytes, run, line)
                                                   : DescribeStoredFile(bytes);
        std::string text = line.json ? DescriptionJson(name, d) : DescriptionLine(name, d);
        std::fprintf(out, "%s\n", text.c_str());
        CountInput(d.recognised, tally, exitCode);
    }
    return exitCode;
}

}  // namespace pic2cgm
