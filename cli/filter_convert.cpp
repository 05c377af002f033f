#include "cli/filter_convert.h"

#include "cli/cmd_shared.h"
#include "cli/file_io.h"
#include "cli/status_text.h"
#include "entry/convert.h"
#include "host/host_settings.h"
#include "picfilter.h"

namespace pic2cgm {

std::string PicturePathOf(const std::string& input) { return input == "-" ? std::string() : AbsolutePath(input); }

bool ConvertInput(const std::string& input, std::vector<std::uint8_t>& picture, std::vector<std::uint8_t>& metafile,
                  picf::Status& status, bool& pictureRead) {
    metafile.clear();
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
    status = ConvertPictureBytes(picture, metafile);
    return true;
}

picf::Status ConvertPictureBytes(const std::vector<std::uint8_t>& picture, std::vector<std::uint8_t>& metafile) {
    metafile.clear();
    const picf::HostSettings& host = picf::CurrentHostSettings();
    std::string fontPrefs;
    PicFilterSettings settings{};
    settings.size = sizeof settings;
    settings.textEncoding = host.textEncoding == picf::TextEncoding::Utf8 ? 1 : 0;
    settings.codePage = host.picCodePage;
    if (!host.fontPreferencesPath.empty()) {
        picf::Status status = picf::ReadFontPreferencesFile(host.fontPreferencesPath, fontPrefs);
        if (status != picf::STATUS_OK) return AsReported(status);
        settings.fontPreferences = fontPrefs.data();
        settings.fontPreferencesLength = static_cast<std::uint32_t>(fontPrefs.size());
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
