// The convert command: each picture through the filter's own conversion
// from memory (cli/filter_convert.h) into a metafile, written in the form asked for
// (cli/metafile_output.h) beside it, at -o or in the -d folder.
#include <cerrno>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "cli/cmd_shared.h"
#include "cli/commands.h"
#include "cli/failure_report.h"
#include "tool/metafile_output.h"
#include "cli/output_file.h"
#include "tool/status_text.h"
#include "cli/filter_convert.h"
#include "host/host_settings.h"
#include "metafile/cgm_decoder.h"

namespace pic2cgm {

namespace fs = std::filesystem;

namespace {

// Writes the converted form of `metafile` to path through the tool's
// output writer (cli/output_file.h). False with a reason when it cannot;
// whatever was at path is then as it was. `tooComplex` as
// ConvertedMetafileBytes sets it.
bool WriteConvertedMetafile(const std::vector<std::uint8_t>& metafile, const ConvertOptions& options,
                            const std::string& path, std::string& error, bool* tooComplex) {
    std::vector<std::uint8_t> bytes;
    if (!ConvertedMetafileBytes(metafile, options, bytes, error, nullptr, tooComplex)) return false;
    return WriteOutputFile(path, bytes, error);
}

// Where convert writes the metafile (or the preview) of one input.
std::string OutputPathFor(const CommandLine& line, const std::string& input) {
    if (line.output) return *line.output;
    fs::path in(input);
    // Built by appending: the cross compiler's string concatenation gives a
    // false overlap warning.
    std::string extension = ".";
    extension += line.exact ? "cgm" : OutputFormat(line.format, line.output, "cgm");
    if (line.directory) return (fs::path(*line.directory) / in.filename().replace_extension(extension)).string();
    return fs::path(in).replace_extension(extension).string();
}

// Whether a metafile turns any text: a CHARACTER ORIENTATION whose up
// vector is not straight up or whose base vector is not straight right.
bool HasTurnedText(const std::vector<std::uint8_t>& metafile) {
    picf::CgmDecodeResult decoded = picf::DecodeCgm(metafile.data(), metafile.size());
    for (const picf::CgmElement& e : decoded.elements) {
        if (!picf::IsElement(e, picf::cgm::CHARACTER_ORIENTATION) || e.params.size() != 8) continue;
        auto word = [&](std::size_t i) { return static_cast<std::int16_t>((e.params[i] << 8) | e.params[i + 1]); };
        if (word(0) != 0 || word(2) <= 0 || word(4) <= 0 || word(6) != 0) return true;
    }
    return false;
}

// Says once in a run that a portable CGM with turned text was written:
// some CGM readers refuse such a file, and nothing else would tell.
void NoteTurnedText(const std::string& output) {
    static bool said = false;
    if (said) return;
    said = true;
    ReportError(OutputName(output),
                "has turned text, which some CGM readers refuse; --format svg or --format pdf opens everywhere");
}

// Converts one picture and writes its output; `quiet` leaves out the note
// of turned text. False after reporting; then nothing was written.
bool ConvertPicture(const std::string& input, const std::string& output, const ConvertOptions& options,
                    const std::string& fontPrefs, bool quiet) {
    std::vector<std::uint8_t> picture;
    std::vector<std::uint8_t> metafile;
    picf::Status status = picf::STATUS_OK;
    bool read = false;
    if (!ConvertInput(input, PICTURE_INPUT_LIMIT, picture, metafile, status, read)) return false;
    if (status != picf::STATUS_OK) {
        FilterFiles files{InputName(input), PicturePathOf(input), "", "", false, "", fontPrefs};
        if (read) files.pictureBytes = &picture;
        ReportFilterFailure(AsReported(status), files, true);
        return false;
    }
    std::string error;
    bool tooComplex = false;
    errno = 0;
    if (WriteConvertedMetafile(metafile, options, output, error, &tooComplex)) {
        if (!quiet && !options.exact && !options.svg && HasTurnedText(metafile)) NoteTurnedText(output);
        return true;
    }
    // A reader that closed standard output ends the run quietly.
    if (!tooComplex && WritesToStandardOutput(output) && NoteClosedStandardOutput(errno)) return false;
    ReportError(tooComplex ? InputName(input) : OutputName(output), error);
    // Reported once: the end of the run does not report it again.
    if (WritesToStandardOutput(output)) std::clearerr(stdout);
    return false;
}

// As ConvertPicture; running out of memory fails this picture only, after
// "FILE: out of memory".
bool ConvertOne(const std::string& input, const std::string& output, const ConvertOptions& options,
                const std::string& fontPrefs, bool quiet) {
    try {
        return ConvertPicture(input, output, options, fontPrefs, quiet);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(InputName(input));
        return false;
    }
}

}  // namespace

int RunConvert(const CommandLine& line, RunTally& tally, std::FILE* out) {
    ConvertOptions options;
    options.exact = line.exact;
    // --exact keeps the filter's bytes (-o names a .cgm, or no form).
    SetPictureForm(line.exact ? "cgm" : OutputFormat(line.format, line.output, "cgm"), line.width.value_or(960),
                   options);
    const picf::HostSettings& host = picf::CurrentHostSettings();
    options.text = {host.picCodePage, host.textEncoding == picf::TextEncoding::Utf8};
    std::vector<InputFile> inputs = HostInputs(line);
    if (!LoadPaletteOption(line, options.palette, inputs)) return 1;
    std::vector<std::string> outputs;
    for (const std::string& input : line.operands) {
        inputs.push_back({InputName(input), IdentityOfInput(input)});
        outputs.push_back(OutputPathFor(line, input));
    }
    if (RefuseSameFiles(inputs, outputs) || !MakeOutputDirectory(line)) return 1;

    int exitCode = 0;
    std::set<std::string> written;
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        if (!written.insert(AbsolutePath(outputs[i])).second) {
            ReportError(line.operands[i], "the output " + outputs[i] + " was already written by an earlier input");
        } else if (ConvertOne(line.operands[i], outputs[i], options, line.host.fontPrefs.value_or(""), line.quiet)) {
            tally.done++;
            if (line.verbose && !WritesToStandardOutput(outputs[i])) ListName(outputs[i], out);
            continue;
        }
        tally.failed++;
        exitCode = 1;
    }
    return exitCode;
}

}  // namespace pic2cgm
