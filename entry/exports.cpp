// The library's C interface: the exported import function, the host
// settings an embedding program may change, and the conversions from
// memory, which take no lock and touch no module-wide state.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "picfilter.h"

#include "entry/convert.h"
#include "entry/import.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "pic/pic_context.h"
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

// The settings of a memory conversion, checked; false for any the filter
// refuses.
bool TakeSettings(const PicFilterSettings* given, picf::MemoryConversionSettings& settings) {
    if (given == nullptr) return true;
    if (given->size != sizeof(PicFilterSettings)) return false;
    if (given->textEncoding != 0 && given->textEncoding != 1) return false;
    if (given->codePage != 0 && given->codePage != 437 && given->codePage != 850) return false;
    if (given->fontPreferences == nullptr && given->fontPreferencesLength != 0) return false;
    settings.utf8Text = given->textEncoding == 1;
    settings.codePage = given->codePage == 850 ? 850 : 437;
    settings.hasFontPreferences = given->fontPreferences != nullptr;
    // The caller's text is not copied: its length alone decides the size
    // limit, and the parse reads it once where it is.
    if (settings.hasFontPreferences)
        settings.fontPreferences = std::string_view(given->fontPreferences, given->fontPreferencesLength);
    return true;
}

void CopyMessage(const char* text, char* message, std::uint32_t capacity) {
    if (message == nullptr || capacity == 0) return;
    std::size_t n = std::strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(message, text, n);
    message[n] = '\0';
}

// One conversion from memory into `buffer` (METAFILE_BUFFER_SIZE bytes):
// the checked arguments, the conversion and its message.
PicStatus ConvertFromMemory(const void* pic, std::uint32_t picSize, const PicFilterSettings* given,
                            std::uint8_t* buffer, picf::BufferConversion& result, char* message,
                            std::uint32_t messageCapacity) {
    CopyMessage("", message, messageCapacity);
    picf::MemoryConversionSettings settings;
    try {
        if ((pic == nullptr && picSize != 0) || !TakeSettings(given, settings)) return PIC_HOST_BAD_ARGUMENT;
    } catch (const std::bad_alloc&) {
        return PIC_HOST_OUT_OF_MEMORY;
    }
    static const std::uint8_t kNoBytes[1] = {0};
    const auto* bytes = pic != nullptr ? static_cast<const std::uint8_t*>(pic) : kNoBytes;
    // The conversion's own records come from the C++ heap: running out of
    // memory there is a status too, never an exception through C.
    try {
        picf::ConvertPicIntoBuffer(settings, bytes, picSize, buffer, result);
    } catch (const std::bad_alloc&) {
        result.size = 0;
        result.status = PIC_HOST_OUT_OF_MEMORY;
        result.message[0] = '\0';
    }
    CopyMessage(result.message, message, messageCapacity);
    return result.status;
}

// A buffer of METAFILE_BUFFER_SIZE bytes from the C heap, released with
// std::free; nullptr when there is no memory for it.
std::uint8_t* NewMetafileBuffer() { return static_cast<std::uint8_t*>(std::malloc(picf::METAFILE_BUFFER_SIZE)); }

}  // namespace

extern "C" {

PICFILTER_API PicStatus PICFILTER_CALL ImportPICToCD(const char* outputPath, uint32_t flags, const void* messageModule,
                                                     uint32_t reserved, const char* picPath) {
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

PICFILTER_API int PICFILTER_CALL PicFilterProbe(const void* data, uint32_t size) {
    if (data == nullptr || size < picf::PIC_SIGNATURE_SIZE) return 0;
    return std::memcmp(data, picf::PicSignature, picf::PIC_SIGNATURE_SIZE) == 0 ? 1 : 0;
}

PICFILTER_API PicStatus PICFILTER_CALL PicFilterConvert(const void* pic, uint32_t picSize,
                                                        const PicFilterSettings* settings, void* metafile,
                                                        uint32_t capacity, uint32_t* metafileSize, char* message,
                                                        uint32_t messageCapacity) {
    // Whatever is refused, the outputs given say nothing was made.
    CopyMessage("", message, messageCapacity);
    if (metafileSize != nullptr) *metafileSize = 0;
    if (metafileSize == nullptr || (metafile == nullptr && capacity != 0)) return PIC_HOST_BAD_ARGUMENT;
    picf::BufferConversion result;
    // The caller's buffer receives the metafile whole or not at all: a
    // failure writes nothing to it.
    std::uint8_t* buffer = NewMetafileBuffer();
    if (buffer == nullptr) return PIC_HOST_OUT_OF_MEMORY;
    PicStatus status = ConvertFromMemory(pic, picSize, settings, buffer, result, message, messageCapacity);
    if (status == PIC_STATUS_OK) {
        *metafileSize = result.size;
        if (result.size > capacity) {
            status = PIC_HOST_BUFFER_TOO_SMALL;
        } else if (result.size != 0) {
            std::memcpy(metafile, buffer, result.size);
        }
    }
    std::free(buffer);
    return status;
}

PICFILTER_API PicStatus PICFILTER_CALL PicFilterConvertAlloc(const void* pic, uint32_t picSize,
                                                             const PicFilterSettings* settings, void** metafile,
                                                             uint32_t* metafileSize, char* message,
                                                             uint32_t messageCapacity) {
    CopyMessage("", message, messageCapacity);
    if (metafile != nullptr) *metafile = nullptr;
    if (metafileSize != nullptr) *metafileSize = 0;
    if (metafile == nullptr || metafileSize == nullptr) return PIC_HOST_BAD_ARGUMENT;
    std::uint8_t* buffer = NewMetafileBuffer();
    if (buffer == nullptr) return PIC_HOST_OUT_OF_MEMORY;
    picf::BufferConversion result;
    PicStatus status = ConvertFromMemory(pic, picSize, settings, buffer, result, message, messageCapacity);
    if (status != PIC_STATUS_OK) {
        std::free(buffer);
        return status;
    }
    // The metafile stays where it was written; the buffer only shrinks to it.
    void* fitted = std::realloc(buffer, result.size != 0 ? result.size : 1);
    *metafile = fitted != nullptr ? fitted : buffer;
    *metafileSize = result.size;
    return PIC_STATUS_OK;
}

PICFILTER_API void PICFILTER_CALL PicFilterFree(void* metafile) { std::free(metafile); }

}  // extern "C"
