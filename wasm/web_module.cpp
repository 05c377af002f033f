// The filter and the tool's outputs for a web page: one picture at a time
// converted from memory through the library's conversion API, then made
// into the portable metafile, the SVG preview and the identify line
// exactly as the tool makes them. The page's script calls these functions
// and reads the results out of the module's memory.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/file_kind.h"
#include "cli/filter_failure.h"
#include "cli/metafile_output.h"
#include "cli/pic_reader.h"
#include "cli/status_text.h"
#include "metafile/cgm_palette.h"
#include "picfilter.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define WEB_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define WEB_EXPORT extern "C"
#endif

namespace {

// The outcome of the last conversion; the page reads it before the next.
struct WebResult {
    std::uint16_t status = 0;
    std::string message;   // the filter's own text of a shown failure
    std::string failure;   // what went wrong, as the tool says it
    std::string identify;  // the line identify prints
    std::string error;     // a palette or output that could not be made
    std::vector<std::uint8_t> exact, portable, svg;
};

WebResult gResult;

bool MakeForm(const std::vector<std::uint8_t>& metafile, const pic2cgm::ConvertOptions& options,
              std::vector<std::uint8_t>& bytes) {
    std::string error;
    if (pic2cgm::ConvertedMetafileBytes(metafile, options, bytes, error)) return true;
    if (gResult.error.empty()) gResult.error = error;
    bytes.clear();
    return false;
}

}  // namespace

// Converts `size` bytes of picture named `name` with the tool's settings:
// text encoding 0 or 1, code page 437 or 850, and a palette file's text
// (`paletteSize` 0 for the default palette). Returns the filter's status
// as the tool reports it; 0xFFFF when the palette is refused (the reason
// in web_error).
WEB_EXPORT int web_convert(const std::uint8_t* pic, std::uint32_t size, int textEncoding, int codePage,
                           const char* palette, std::uint32_t paletteSize, const char* name) {
    gResult = WebResult{};
    pic2cgm::ConvertOptions options;
    options.text = {static_cast<std::uint16_t>(codePage == 850 ? 850 : 437), textEncoding == 1};
    if (paletteSize != 0) {
        std::string error;
        if (!picf::ParsePalette(std::string(palette, paletteSize), "palette", options.palette, error)) {
            gResult.status = 0xFFFF;
            gResult.error = error;
            return gResult.status;
        }
    }
    PicFilterSettings settings{};
    settings.size = sizeof settings;
    settings.textEncoding = textEncoding;
    settings.codePage = codePage;
    std::vector<std::uint8_t> bytes(pic, pic + size);
    std::vector<std::uint8_t> metafile(65536);
    std::uint32_t made = 0;
    char message[256] = "";
    const PicStatus status = PicFilterConvert(bytes.data(), size, &settings, metafile.data(),
                                              static_cast<std::uint32_t>(metafile.size()), &made, message,
                                              sizeof message);
    metafile.resize(status == PIC_STATUS_OK ? made : 0);
    gResult.status = pic2cgm::AsReported(status);
    gResult.message = message;

    const std::string fileName = name != nullptr ? name : "picture.pic";
    pic2cgm::FileDescription description;
    if (status == PIC_STATUS_OK) {
        description = pic2cgm::DescribePicture(bytes, true, metafile, "");
        gResult.exact = metafile;
        pic2cgm::ConvertOptions portable = options;
        MakeForm(metafile, portable, gResult.portable);
        pic2cgm::ConvertOptions svg = options;
        pic2cgm::SetPictureForm("svg", 960, svg);
        MakeForm(metafile, svg, gResult.svg);
    } else {
        pic2cgm::FilterFiles files{fileName, "", "", "", false, "", ""};
        files.pictureBytes = &bytes;
        pic2cgm::Blame blame = pic2cgm::BlameFailure(gResult.status, files);
        gResult.failure = blame.what + " (status " + pic2cgm::StatusHex(gResult.status) + ")";
    }
    // As identify tells it: a file without the signature is described as
    // what it is, a picture with its conversion.
    if (PicFilterProbe(bytes.data(), size) == 0) {
        description = pic2cgm::DescribeStoredFile(bytes);
    } else if (status != PIC_STATUS_OK) {
        // The texts drawn before the failure, from the conversion kept.
        pic2cgm::DrawSettings draw;
        draw.utf8Text = textEncoding == 1;
        draw.codePage = static_cast<std::uint16_t>(codePage);
        pic2cgm::PictureDrawing drawn = pic2cgm::DrawPicture(bytes, draw);
        description = pic2cgm::DescribePicture(bytes, false, drawn.metafile, gResult.failure);
    }
    gResult.identify = pic2cgm::DescriptionLine(fileName, description);
    return gResult.status;
}

WEB_EXPORT const char* web_message() { return gResult.message.c_str(); }
WEB_EXPORT const char* web_failure() { return gResult.failure.c_str(); }
WEB_EXPORT const char* web_identify() { return gResult.identify.c_str(); }
WEB_EXPORT const char* web_error() { return gResult.error.c_str(); }

namespace {
const std::vector<std::uint8_t>& Output(int which) {
    return which == 0 ? gResult.exact : which == 1 ? gResult.portable : gResult.svg;
}
}  // namespace

// The outputs of the last conversion: 0 the exact metafile, 1 the portable
// metafile, 2 the SVG preview; empty when it failed.
WEB_EXPORT const std::uint8_t* web_output(int which) { return Output(which).data(); }
WEB_EXPORT std::uint32_t web_output_size(int which) { return static_cast<std::uint32_t>(Output(which).size()); }
