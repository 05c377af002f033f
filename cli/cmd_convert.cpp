// The convert command: each picture through the filter's own conversion
// (picf::ConvertPicFile) into a metafile, written in the form asked for
// (cli/metafile_output.h) beside it, at -o or in the -d folder.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/cmd_shared.h"
#include "cli/commands.h"
#include "cli/filter_failure.h"
#include "cli/metafile_output.h"
#include "cli/output_file.h"
#include "cli/status_text.h"
#include "entry/convert.h"

namespace pic2cgm {

namespace fs = std::filesystem;

namespace {

// Where convert writes the metafile (or the preview) of one input.
std::string OutputPathFor(const CommandLine& line, const std::string& input) {
    if (line.output) return *line.output;
    fs::path in(input);
    const char* extension = line.svg ? ".svg" : ".cgm";
    if (line.directory) return (fs::path(*line.directory) / in.filename().replace_extension(extension)).string();
    return fs::path(in).replace_extension(extension).string();
}

// Converts one picture and writes its output. False after reporting; then
// nothing was written.
bool ConvertOne(const std::string& input, const std::string& output, const ConvertOptions& options,
                const RunDirectory& run, const std::string& fontPrefs) {
    std::string picPath;
    if (!PicturePath(input, run, picPath)) return false;
    std::vector<std::uint8_t> metafile;
    picf::Status status = picf::ConvertPicFile(picPath, metafile);
    if (status != picf::STATUS_OK) {
        FilterFiles files{InputName(input), picPath, "", "", false, run.File(FILTER_TEMPORARY_NAME), fontPrefs};
        ReportFilterFailure(AsReported(status), files, true);
        return false;
    }
    std::string error;
    if (WriteConvertedMetafile(metafile, options, output, error)) return true;
    ReportError(OutputName(output), error);
    // Reported once: the end of the run does not report it again.
    if (WritesToStandardOutput(output)) std::clearerr(stdout);
    return false;
}

}  // namespace

int RunConvert(const CommandLine& line, const RunDirectory& run, RunTally& tally, std::FILE* out) {
    ConvertOptions options;
    options.exact = line.exact;
    options.svg = line.svg;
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
        } else if (ConvertOne(line.operands[i], outputs[i], options, run, line.host.fontPrefs.value_or(""))) {
            tally.done++;
            if (line.verbose && !WritesToStandardOutput(outputs[i])) std::fprintf(out, "%s\n", outputs[i].c_str());
            continue;
        }
        tally.failed++;
        exitCode = 1;
    }
    return exitCode;
}

}  // namespace pic2cgm
