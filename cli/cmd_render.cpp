// The render command: the SVG preview of a metafile in either form, or of
// every metafile of a rich-text file (BASENAME-N.svg, N from 1).
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cmd_shared.h"
#include "cli/commands.h"
#include "cli/metafile_output.h"
#include "cli/output_file.h"

namespace pic2cgm {

namespace fs = std::filesystem;

namespace {

// The exit status of drawing with omissions: the preview is written, and
// what it leaves out is reported.
constexpr int DRAWN_WITH_OMISSIONS = 3;

// The exit status of a run of several previews: a failure wins over
// omissions, omissions over success.
int WorseExit(int a, int b) {
    if (a == 1 || b == 1) return 1;
    return a > b ? a : b;
}

// Draws one metafile and writes its preview to `target`. The exit status:
// 1 after reporting a metafile that cannot be drawn under `source` or a
// preview that cannot be written, DRAWN_WITH_OMISSIONS after reporting
// "SOURCE: not drawn: 2 CELL ARRAY, ..." for a preview that leaves
// elements out, 0 otherwise.
int RenderOne(const std::vector<std::uint8_t>& metafile, const ConvertOptions& options, const std::string& source,
              const std::string& target, std::FILE* out) {
    std::vector<std::uint8_t> svg;
    std::string error;
    std::string notDrawn;
    if (!ConvertedMetafileBytes(metafile, options, svg, error, &notDrawn)) {
        ReportError(source, error);
        return 1;
    }
    if (!WriteListed(target, svg.data(), svg.size(), out)) return 1;
    if (notDrawn.empty()) return 0;
    std::fflush(out);
    ReportError(source, "not drawn: " + notDrawn);
    return DRAWN_WITH_OMISSIONS;
}

// True when -o names something that holds one preview only: standard
// output, a device or a FIFO. The previews of a rich-text file are named
// after it, which only a file name can be.
bool NamesOneStream(const std::string& output) {
    if (WritesToStandardOutput(output)) return true;
    std::error_code ec;
    fs::file_status status = fs::status(output, ec);
    return fs::exists(status) && !fs::is_regular_file(status);
}

// What one run of render works with.
struct RenderRun {
    const CommandLine& line;
    std::string name;               // the input, as messages name it
    fs::path target;                // the preview; the stem of the previews of a rich-text file
    ConvertOptions options;         // the SVG preview, in the palette asked for
    std::vector<InputFile> inputs;  // every file read, which no preview may replace
    std::FILE* out;
};

// The preview of a metafile. The exit status.
int RenderMetafile(const RenderRun& run, const std::vector<std::uint8_t>& metafile) {
    if (RefuseSameFiles(run.inputs, {run.target.string()}) || !MakeOutputDirectory(run.line)) return 1;
    return RenderOne(metafile, run.options, run.name, run.target.string(), run.out);
}

// The previews of every metafile of a rich-text file. The exit status.
int RenderRichText(const RenderRun& run, const std::vector<std::uint8_t>& bytes) {
    if (run.line.output && NamesOneStream(*run.line.output)) {
        ReportError(*run.line.output, "takes one preview; the previews of the rich-text file " + run.name +
                                          " need -o NAME.svg (NAME-1.svg, ...) or -d DIR");
        return 1;
    }
    picf::RichTextFile rich = picf::ParseRichTextFile(bytes.data(), bytes.size());
    std::vector<std::string> targets =
        NumberedTargets(run.target.parent_path(), run.target.stem().string(), PictureExtension(run.options),
                        rich.metafiles.size());
    if (RefuseSameFiles(run.inputs, targets) || !MakeOutputDirectory(run.line)) return 1;
    int exitCode = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        std::string source = run.name + " metafile " + std::to_string(i + 1);
        exitCode = WorseExit(exitCode, RenderOne(rich.metafiles[i].metafile, run.options, source, targets[i], run.out));
    }
    return HoldsMetafiles(rich, run.name, run.out) ? exitCode : 1;
}

}  // namespace

int RunRender(const CommandLine& line, std::FILE* out) {
    const std::string& file = line.operands[0];
    // The SVG preview unless --format or the output's name asks for a PDF
    // or a PNG; a CGM is no preview.
    std::string format = OutputFormat(line.format, line.output, "svg");
    if (format == "cgm") format = "svg";
    std::string extension = ".";
    extension += format;
    // Where the previews go: -o names the file (the stem of several), -d
    // the folder, otherwise beside the input under its own name.
    fs::path target = line.output ? fs::path(*line.output) : fs::path(file).replace_extension(extension);
    if (line.directory) target = fs::path(*line.directory) / fs::path(file).filename().replace_extension(extension);
    RenderRun run{line, InputName(file), target, ConvertOptions(), HostInputs(line), out};
    SetPictureForm(format, line.width.value_or(960), run.options);
    if (!LoadPaletteOption(line, run.options.palette, run.inputs)) return 1;
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
    if (!ReadCommandInput(file, METAFILE_INPUT_LIMIT, bytes, identity)) return 1;
    run.inputs.push_back({run.name, identity});
    return LooksLikeRichText(bytes) ? RenderRichText(run, bytes) : RenderMetafile(run, bytes);
}

}  // namespace pic2cgm
