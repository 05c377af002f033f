// The form of the bytes convert and render write for a metafile: the
// portable form, the filter's own bytes or the SVG preview.
#include "cli/metafile_output.h"

#include "metafile/cgm_portable.h"
#include "metafile/svg_render.h"
#include "cli/output_file.h"

namespace pic2cgm {

namespace {

// "165 ELLIPTICAL ARC, 27 RESTRICTED TEXT".
std::string NotDrawnText(const picf::SvgResult& svg) {
    std::string text;
    for (const auto& [name, count] : svg.notDrawn) {
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + name;
    }
    return text;
}

}  // namespace

bool ConvertedMetafileBytes(const std::vector<std::uint8_t>& metafile, const ConvertOptions& options,
                            std::vector<std::uint8_t>& bytes, std::string& error, std::string* notDrawn) {
    if (options.svg) {
        picf::SvgOptions svgOptions;
        svgOptions.palette = options.palette;
        picf::SvgResult svg = picf::RenderSvg(metafile, svgOptions);
        if (!svg.ok) {
            error = "cannot draw the preview: " + svg.error;
            return false;
        }
        bytes.assign(svg.svg.begin(), svg.svg.end());
        if (notDrawn != nullptr) *notDrawn = NotDrawnText(svg);
        return true;
    }
    if (options.exact) {
        bytes = metafile;
        return true;
    }
    picf::PortableResult portable = picf::MakePortableCgm(metafile, options.palette);
    if (!portable.ok) {
        error = "cannot write the portable form: " + portable.error;
        return false;
    }
    bytes = std::move(portable.metafile);
    return true;
}

bool WriteConvertedMetafile(const std::vector<std::uint8_t>& metafile, const ConvertOptions& options,
                            const std::string& path, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!ConvertedMetafileBytes(metafile, options, bytes, error)) return false;
    return WriteOutputFile(path, bytes, error);
}

}  // namespace pic2cgm
