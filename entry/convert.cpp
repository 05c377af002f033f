#include "entry/convert.h"

#include "entry/import.h"
#include "host/default_host.h"
#include "host/host.h"
#include "host/memory_host.h"
#include "pic/interpreter.h"
#include "pic/pic_context.h"
#include "resources/string_table.h"

namespace picf {

Status ConvertOpenPicture(const HostContext& host, HostFile pic, std::uint32_t* fontMap, FontPreference* fontTable,
                          MetafileUse use, void* context, MetafileUse failed) {
    std::uint16_t configured = 0;
    Status status = ReadFontPreferences(host, fontMap, FONT_MAP_SIZE, fontTable, FONT_TABLE_SIZE, &configured, 0);
    if (status == STATUS_OK && configured == 0) status = ERR_PIC_NO_FONTS;
    if (status != STATUS_OK) return status;

    TempMetafile created{};
    status = CheckPicHeader(host, pic, fontTable, fontMap, created);
    // Success without a metafile would leave nothing to hand on.
    if (status == STATUS_OK && created.handle == 0) status = PIC_INVALID_SHOWN;
    if (created.handle == 0) return status;
    if (status == STATUS_OK) {
        status = use(host, created.handle, context);
    } else if (failed != nullptr) {
        failed(host, created.handle, context);
    }
    HostFileClose(host, created.handle);
    // The name this call created, and nothing else.
    HostFileDelete(host, created.name);
    return status;
}

namespace {

Status ReadBack(const HostContext& host, HostFile metafile, void* context) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
    Status status = HostFileSeek(host, metafile, 0);
    std::uint32_t size = 0;
    if (status == STATUS_OK) status = HostFileSize(host, metafile, &size);
    if (status != STATUS_OK) return status;
    bytes.resize(size);
    std::uint32_t done = 0;
    while (done < size && status == STATUS_OK) {
        std::uint32_t chunk = size - done < 4096 ? size - done : 4096;
        status = HostFileRead(host, metafile, bytes.data() + done, chunk);
        done += chunk;
    }
    return status;
}

// Reads back the metafile a failed conversion left; nothing when that
// fails too.
Status ReadBackFailed(const HostContext& host, HostFile metafile, void* context) {
    Status status = ReadBack(host, metafile, context);
    if (status != STATUS_OK) static_cast<std::vector<std::uint8_t>*>(context)->clear();
    return status;
}

}  // namespace

Status ConvertPicFile(const HostContext& host, const std::string& picPath, std::vector<std::uint8_t>& metafile,
                      bool keepFailed) {
    HostFile pic = 0;
    Status status = HostFileOpenRead(host, picPath.c_str(), &pic);
    if (status != STATUS_OK) return status;
    FontPreference fontTable[FONT_TABLE_SIZE] = {};
    std::uint32_t fontMap[FONT_MAP_SIZE] = {};
    // What is kept of a failure is whole or nothing, as a metafile read back
    // after a failed reading would not be.
    MetafileUse use = keepFailed ? ReadBackFailed : ReadBack;
    status = ConvertOpenPicture(host, pic, fontMap, fontTable, use, &metafile, keepFailed ? ReadBackFailed : nullptr);
    HostFileClose(host, pic);
    return status;
}

void ConvertPicMemory(const MemoryConversionSettings& settings, const std::uint8_t* data, std::size_t size,
                      MemoryConversion& result) {
    MemoryHostState state;
    state.settings.textEncoding = settings.utf8Text ? TextEncoding::Utf8 : TextEncoding::None;
    state.settings.picCodePage = settings.codePage == 850 ? 850 : 437;
    state.hasFontPreferences = settings.hasFontPreferences;
    state.fontPreferences = settings.fontPreferences;
    state.picture = data;
    state.pictureSize = size;
    const HostContext host{&MemoryHostOps(), static_cast<HostState*>(&state)};

    result.metafile.clear();
    result.message[0] = '\0';
    Status status = ConvertPicFile(host, MEMORY_PICTURE_NAME, result.metafile, settings.keepFailedMetafile);
    if (status != STATUS_OK) {
        if (!settings.keepFailedMetafile) result.metafile.clear();
        status = ReportStatus(host, status, FilterMessageModule());
        if ((status & STATUS_SHOWN) != 0) StatusText(host, status, FilterMessageModule(), result.message);
    }
    result.status = status;
}

}  // namespace picf
