// The render command: the SVG preview of a metafile in either form, or of
// every metafile of a rich-text file.
#include <filesystem>
#include <string>
#include <system_error>

#include "cgm/cgm_decoder.h"
#include "cgm/svg_render.h"
#include "cli/commands.h"
#include "cli/file_io.h"

namespace pic2cgm {

namespace fs = std::filesystem;

namespace {

void ReportRenderError(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "pic2cgm: %s: %s\n", file.c_str(), what.c_str());
}

// A rich-text file begins with its leading word and a record signature;
// a metafile with BEGIN METAFILE.
bool LooksLikeRichText(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x01 && bytes[1] == 0x00 && bytes[2] == 0x93 && bytes[3] == 0xFF;
}

bool RenderOne(const std::vector<std::uint8_t>& metafile, const picf::SvgOptions& options, const std::string& source,
               const std::string& target, std::FILE* out) {
    picf::SvgResult svg = picf::RenderSvg(metafile, options);
    if (!svg.ok) {
        ReportRenderError(source, "cannot draw the preview: " + svg.error);
        return false;
    }
    std::string error;
    if (!WriteWholeFile(target, std::vector<std::uint8_t>(svg.svg.begin(), svg.svg.end()), error)) {
        ReportRenderError(target, error);
        return false;
    }
    std::fprintf(out, "%s\n", target.c_str());
    return true;
}

}  // namespace

int RunRender(const CommandLine& line, std::FILE* out) {
    const std::string& file = line.operands[0];
    picf::SvgOptions options;
    std::string error;
    if (line.palette && !picf::LoadPaletteFile(*line.palette, options.palette, error)) {
        std::fprintf(stderr, "pic2cgm: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(file, bytes, error)) {
        ReportRenderError(file, error);
        return 1;
    }

    // Where the previews go: -o names the file (the stem of several), -d
    // the folder, otherwise beside the input under its own name.
    fs::path target = line.output ? fs::path(*line.output) : fs::path(file).replace_extension(".svg");
    if (line.directory) {
        std::error_code ec;
        fs::create_directories(*line.directory, ec);
        if (ec || !fs::is_directory(*line.directory)) {
            ReportRenderError(*line.directory, "cannot create the output directory");
            return 1;
        }
        target = fs::path(*line.directory) / fs::path(file).filename().replace_extension(".svg");
    }
    if (AbsolutePath(target.string()) == AbsolutePath(file)) {
        ReportRenderError(file, "the output " + target.string() + " would replace the input");
        return 1;
    }

    if (!LooksLikeRichText(bytes)) return RenderOne(bytes, options, file, target.string(), out) ? 0 : 1;

    picf::RichTextFile rich = picf::ParseRichTextFile(bytes.data(), bytes.size());
    int exitCode = 0;
    for (std::size_t i = 0; i < rich.metafiles.size(); ++i) {
        fs::path numbered = target.parent_path() / (target.stem().string() + "-" + std::to_string(i + 1) + ".svg");
        if (!RenderOne(rich.metafiles[i].metafile, options, file + " metafile " + std::to_string(i + 1),
                       numbered.string(), out)) {
            exitCode = 1;
        }
    }
    if (!rich.ok) {
        ReportRenderError(file, "malformed rich-text file at offset " + std::to_string(rich.errorOffset) + ": " +
                                    rich.error);
        return 1;
    }
    if (rich.metafiles.empty()) {
        ReportRenderError(file, "holds no metafile");
        return 1;
    }
    return exitCode;
}

}  // namespace pic2cgm
