#include "entry/convert.h"

#include "host/host.h"
#include "pic/interpreter.h"
#include "pic/pic_context.h"

namespace picf {

Status ConvertOpenPicture(HostFile pic, std::uint32_t* fontMap, FontPreference* fontTable, MetafileUse use,
                          void* context) {
    std::uint16_t configured = 0;
    Status status = ReadFontPreferences(fontMap, FONT_MAP_SIZE, fontTable, FONT_TABLE_SIZE, &configured, 0);
    if (status == STATUS_OK && configured == 0) status = ERR_PIC_NO_FONTS;
    if (status != STATUS_OK) return status;

    TempMetafile created{};
    status = CheckPicHeader(pic, fontTable, fontMap, created);
    // Success without a metafile would leave nothing to hand on.
    if (status == STATUS_OK && created.handle == 0) status = PIC_INVALID_SHOWN;
    if (created.handle == 0) return status;
    if (status == STATUS_OK) status = use(created.handle, context);
    HostFileClose(created.handle);
    // The name this call created, and nothing else.
    HostFileDelete(created.name);
    return status;
}

namespace {

Status ReadBack(HostFile metafile, void* context) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
    Status status = HostFileSeek(metafile, 0);
    std::uint32_t size = 0;
    if (status == STATUS_OK) status = HostFileSize(metafile, &size);
    if (status != STATUS_OK) return status;
    bytes.resize(size);
    std::uint32_t done = 0;
    while (done < size && status == STATUS_OK) {
        std::uint32_t chunk = size - done < 4096 ? size - done : 4096;
        status = HostFileRead(metafile, bytes.data() + done, chunk);
        done += chunk;
    }
    return status;
}

}  // namespace

Status ConvertPicFile(const std::string& picPath, std::vector<std::uint8_t>& metafile) {
    HostFile pic = 0;
    Status status = HostFileOpenRead(picPath.c_str(), &pic);
    if (status != STATUS_OK) return status;
    FontPreference fontTable[FONT_TABLE_SIZE] = {};
    std::uint32_t fontMap[FONT_MAP_SIZE] = {};
    status = ConvertOpenPicture(pic, fontMap, fontTable, ReadBack, &metafile);
    HostFileClose(pic);
    return status;
}

}  // namespace picf
