// The library's C interface: the exported import function and the host
// settings an embedding program may change.
#include <string>

#include "picfilter.h"

#include "entry/import.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "resources/string_table.h"

namespace {

// Holds the module's lock for one entry: imports, and the settings they
// read, never overlap between threads.
struct ModuleLock {
    ModuleLock() { picf::HostEnterModule(); }
    ~ModuleLock() { picf::HostLeaveModule(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace

extern "C" {

PICFILTER_API PicStatus PICFILTER_CALL ImportPICToCD(const char* outputPath, uint32_t flags,
                                                     const void* messageModule, uint32_t reserved,
                                                     const char* picPath) {
    ModuleLock lock;
    return picf::ImportPic(outputPath, flags, messageModule, reserved, picPath);
}

PICFILTER_API const void* PICFILTER_CALL PicFilterMessageModule(void) { return picf::FilterMessageModule(); }

PICFILTER_API int PICFILTER_CALL PicFilterSetDisplayHook(PicDisplayHook hook) {
    ModuleLock lock;
    picf::CurrentHostSettings().displayHook = hook;
    return 0;
}

PICFILTER_API int PICFILTER_CALL PicFilterSetWorkingDirectory(const char* directory) {
    ModuleLock lock;
    picf::CurrentHostSettings().workingDirectory = directory != nullptr ? directory : "";
    return 0;
}

PICFILTER_API int PICFILTER_CALL PicFilterSetTextEncoding(int encoding) {
    ModuleLock lock;
    if (encoding != 0 && encoding != 1) return -1;
    picf::CurrentHostSettings().textEncoding = encoding == 1 ? picf::TextEncoding::Utf8 : picf::TextEncoding::None;
    return 0;
}

PICFILTER_API int PICFILTER_CALL PicFilterSetCodePage(int codePage) {
    ModuleLock lock;
    if (codePage != 437 && codePage != 850) return -1;
    picf::CurrentHostSettings().picCodePage = static_cast<std::uint16_t>(codePage);
    return 0;
}

PICFILTER_API int PICFILTER_CALL PicFilterSetFontPreferences(const char* path) {
    ModuleLock lock;
    picf::CurrentHostSettings().fontPreferencesPath = path != nullptr ? path : "";
    return 0;
}

PICFILTER_API int PICFILTER_CALL PicFilterSetScreen(int32_t width, int32_t height, int32_t dpi) {
    ModuleLock lock;
    if (width <= 0 || height <= 0 || dpi <= 0) return -1;
    picf::HostSettings& s = picf::CurrentHostSettings();
    s.screenWidth = width;
    s.screenHeight = height;
    s.screenDpi = dpi;
    return 0;
}

}  // extern "C"
