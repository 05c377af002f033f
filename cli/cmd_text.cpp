// The text command: the texts of each picture, one a line, in UTF-8 from
// the picture's code page, for search indexes; with several pictures each
// line begins "FILE: ".
#include <new>
#include <string>
#include <vector>

#include "cli/cmd_shared.h"
#include "cli/commands.h"
#include "metafile/code_page.h"
#include "metafile/utf8_text.h"
#include "cli/pic_reader.h"

namespace pic2cgm {

namespace {

// Lists the texts of one picture; false after reporting a file that is no
// picture, or one whose data end before its end instruction (its texts up
// to there are listed).
bool ListTexts(const std::string& operand, const std::string& prefix, std::uint16_t codePage, std::FILE* out) {
    const std::string name = InputName(operand);
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
    if (!ReadCommandInput(operand, PICTURE_INPUT_LIMIT, bytes, identity)) return false;
    if (!HasPicSignature(bytes)) {
        ReportError(name, "not a PIC picture");
        return false;
    }
    PicSummary summary = ReadPicture(bytes);
    for (const std::string& text : summary.texts) {
        std::fprintf(out, "%s%s\n", prefix.c_str(), picf::CodePageToUtf8(text, codePage).c_str());
    }
    if (summary.ended) return true;
    std::fflush(out);
    ReportError(name, "damaged PIC picture: " + summary.error);
    return false;
}

}  // namespace

int RunText(const CommandLine& line, RunTally& tally, std::FILE* out) {
    std::uint16_t codePage = line.host.codePage.value_or(437);
    bool several = line.operands.size() > 1;
    int exitCode = 0;
    for (const std::string& operand : line.operands) {
        std::string prefix = several ? picf::ValidUtf8(InputName(operand)) + ": " : std::string();
        bool ok = false;
        try {
            ok = ListTexts(operand, prefix, codePage, out);
        } catch (const std::bad_alloc&) {
            std::fflush(out);
            ReportOutOfMemory(InputName(operand));
        }
        CountInput(ok, tally, exitCode);
    }
    return exitCode;
}

}  // namespace pic2cgm
