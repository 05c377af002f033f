#include "cli/filter_convert.h"

#include "cli/cmd_shared.h"
#include "cli/file_io.h"
#include "cli/status_text.h"
#include "entry/convert.h"
#include "host/host_settings.h"
#include "picfilter.h"

namespace pic2cgm {

std::string PicturePathOf(const std::string& input) { return input == "-" ? std::string() : AbsolutePath(input); }

namespace {

// Reads the picture of `input`: standard input through the tool's reader,
// a file as the filter's host opens it. False after reporting that standard
// input could not be read; otherwise `status` is that of the file's open.
bool ReadPictureInput(const std::string& input, std::vector<std::uint8_t>& picture, picf::Status& status,
                      bool& pictureRead) {
    status = picf::STATUS_OK;
    pictureRead = false;
    if (input == "-") {
        FileIdentity identity;
        std::string error;
        if (!ReadInputFile(input, STANDARD_INPUT_LIMIT, picture, identity, error)) {
            ReportError(InputName(input), error);
            return false;
        }
    } else {
        status = picf::ReadPictureFile(PicturePathOf(input), picture);
        if (status != picf::STATUS_OK) return true;
    }
    pictureRead = true;
    return true;
}

// The conversion settings of the command line's host settings, the font
// preferences file read whole; the status of that read as an import
// reports it.
picf::Status ToolDrawSettings(DrawSettings& settings) {
    const picf::HostSettings& host = picf::CurrentHostSettings();
    settings.utf8Text = host.textEncoding == picf::TextEncoding::Utf8;
    settings.codePage = host.picCodePage;
    settings.hasFontPreferences = !host.fontPreferencesPath.empty();
    if (!settings.hasFontPreferences) return picf::STATUS_OK;
    return AsReported(picf::ReadFontPreferencesFile(host.fontPreferencesPath, settings.fontPreferences));
}

}  // namespace

bool ConvertInput(const std::string& input, std::vector<std::uint8_t>& picture, std::vector<std::uint8_t>& metafile,
                  picf::Status& status, bool& pictureRead) {
    metafile.clear();
    if (!ReadPictureInput(input, picture, status, pictureRead)) return false;
    if (pictureRead) status = ConvertPictureBytes(picture, metafile);
    return true;
}

bool DrawInput(const std::string& input, std::vector<std::uint8_t>& picture, PictureDrawing& drawing,
               bool& pictureRead) {
    drawing = PictureDrawing{};
    if (!ReadPictureInput(input, picture, drawing.status, pictureRead)) return false;
    if (pictureRead) drawing = DrawPictureBytes(picture);
    return true;
}

PictureDrawing DrawPictureBytes(const std::vector<std::uint8_t>& picture) {
    DrawSettings settings;
    PictureDrawing drawing;
    drawing.status = ToolDrawSettings(settings);
    if (drawing.status != picf::STATUS_OK) return drawing;
    return DrawPicture(picture, settings);
}

picf::Status ConvertPictureBytes(const std::vector<std::uint8_t>& picture, std::vector<std::uint8_t>& metafile) {
    metafile.clear();
    DrawSettings draw;
    picf::Status prefs = ToolDrawSettings(draw);
    if (prefs != picf::STATUS_OK) return prefs;
    PicFilterSettings settings{};
    settings.size = sizeof settings;
    settings.textEncoding = draw.utf8Text ? 1 : 0;
    settings.codePage = draw.codePage;
    if (draw.hasFontPreferences) {
        settings.fontPreferences = draw.fontPreferences.data();
        settings.fontPreferencesLength = static_cast<std::uint32_t>(draw.fontPreferences.size());
    }

    // A metafile never passes 65,517 bytes: one record announces it.
    metafile.resize(65536);
    std::uint32_t size = 0;
    picf::Status status = PicFilterConvert(picture.data(), static_cast<std::uint32_t>(picture.size()), &settings, metafile.data(),
                              static_cast<std::uint32_t>(metafile.size()), &size, nullptr, 0);
    metafile.resize(status == picf::STATUS_OK ? size : 0);
    return status;
}

}  // namespace pic2cgm
