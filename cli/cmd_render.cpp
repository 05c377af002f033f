// The render command: the SVG preview of a metafile in either form, or of
// every metafile of a rich-text file.
#include <filesystem>
#include <string>
#include <system_error>

#include "metafile/cgm_decoder.h"
#include "metafile/svg_render.h"
#include "cli/commands.h"
#include "cli/file_io.h"
#include "cli/output_file.h"

namespace pic2cgm {

namespace fs = std::filesystem;

namespace {

bool RenderOne(const std::vector<std::uint8_t>& metafile, const picf::SvgOptions& options, const std::string& source,
               const std::string& target, std::FILE* out) {
    picf::SvgResult svg = picf::RenderSvg(metafile, options);
    if (!svg.ok) {
        ReportError(source, "cannot draw the preview: " + svg.error);
        return false;
    }
    std::string error;
    if (!WriteOutputFile(target, reinterpret_cast<const std::uint8_t*>(svg.svg.data()), svg.svg.size(), error)) {
        ReportError(target, error);
        return false;
    }
    if (!WritesToStandardOutput(target)) std::fprintf(out, "%s\n", target.c_str());
    return true;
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

}  // namespace

int RunRender(const CommandLine& line, std::FILE* out) {
    const std::string& file = line.operands[0];
    const std::string name = InputName(file);
    picf::SvgOptions options;
    std::vector<InputFile> inputs = HostInputs(line);
    if (!LoadPaletteOption(line, options.palette, inputs)) return 1;
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
    std::string error;
    if (!ReadInputFile(file, METAFILE_INPUT_LIMIT, bytes, identity, error)) {
        ReportError(name, error);
        return 1;
    }
    inputs.push_back({name, identity});

    // Where the previews go: -o names the file (the stem of several), -d
    // the folder, otherwise beside the input under its own name.
    fs::path target = line.output ? fs::path(*line.output) : fs::path(file).replace_extension(".svg");
    if (line.directory) target = fs::path(*line.directory) / fs::path(file).filename().replace_extension(".svg");

    if (!LooksLikeRichText(bytes)) {
        if (RefuseSameFiles(inputs, {target.string()})) return 1;
        if (line.directory && !MakeOutputDirectory(*line.directory)) return 1;
        return RenderOne(bytes, options, name, target.string(), out) ? 0 : 1;
    }

    if (line.output && NamesOneStream(*line.output)) {
        ReportError(*line.output, "takes one preview; the previews of the rich-text file " + name +
                                      " need -o NAME.svg (NAME-1.svg, ...) or -d DIR");
        return 1;
    }
    picf::RichTextFile rich = picf::ParseRichTextFile(bytes.data(), bytes.size());
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < rich.metafiles.size(); ++i) {
        targets.push_back((target.parent_path() / (target.stem().string() + "-" + std::to_string(i + 1) + ".svg"))
                              .string());
    }
    if (RefuseSameFiles(inputs, targets)) return 1;
    if (line.directory && !MakeOutputDirectory(*line.directory)) return 1;
    int exitCode = 0;
    for (std::size_t i = 0; i < rich.metafiles.size(); ++i) {
        if (!RenderOne(rich.metafiles[i].metafile, options, name + " metafile " + std::to_string(i + 1), targets[i],
                       out)) {
            exitCode = 1;
        }
    }
    if (!rich.ok) {
        ReportError(name, "malformed rich-text file at offset " + std::to_string(rich.errorOffset) + ": " + rich.error);
        return 1;
    }
    if (rich.metafiles.empty()) {
        ReportError(name, "holds no metafile");
        return 1;
    }
    return exitCode;
}

}  // namespace pic2cgm
