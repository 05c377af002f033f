// A picture's bytes through the filter's conversion (see picture_convert.h).
#include "tool/picture_convert.h"

#include "picfilter.h"
#include "tool/status_text.h"

namespace pic2cgm {

picf::Status ConvertPicture(const std::vector<std::uint8_t>& picture, const DrawSettings& settings,
                            std::vector<std::uint8_t>& metafile, std::string* message) {
    PicFilterSettings filter{};
    filter.size = sizeof filter;
    filter.textEncoding = settings.utf8Text ? 1 : 0;
    filter.codePage = settings.codePage;
    if (settings.hasFontPreferences) {
        // An empty file is font preferences too, never the built-in ones.
        static const char kEmpty[1] = {0};
        filter.fontPreferences = settings.fontPreferences.empty() ? kEmpty : settings.fontPreferences.data();
        filter.fontPreferencesLength = static_cast<std::uint32_t>(settings.fontPreferences.size());
    }
    // A metafile never passes 65,517 bytes: one record announces it.
    metafile.resize(65536);
    std::uint32_t size = 0;
    char text[256] = "";
    picf::Status status =
        PicFilterConvert(picture.data(), static_cast<std::uint32_t>(picture.size()), &filter, metafile.data(),
                         static_cast<std::uint32_t>(metafile.size()), &size, text, sizeof text);
    metafile.resize(status == PIC_STATUS_OK ? size : 0);
    if (message != nullptr) *message = text;
    return status;
}

FileDescription DescribeFile(const std::vector<std::uint8_t>& bytes, const DrawSettings& settings,
                             const FilterFiles& files, const PictureDrawing* drawn) {
    if (!HasPicSignature(bytes)) return DescribeStoredFile(bytes);
    PictureDrawing drawing;
    if (drawn == nullptr) {
        drawing = DrawPicture(bytes, settings);
        drawn = &drawing;
    }
    picf::Status status = AsReported(drawn->status);
    if (status == PIC_STATUS_OK) return DescribePicture(bytes, true, drawn->metafile, "");
    FilterFiles blamed = files;
    blamed.pictureBytes = &bytes;
    return DescribePicture(bytes, false, drawn->metafile, FailureText(status, blamed));
}

}  // namespace pic2cgm
