#include "entry/import.h"

#include "entry/embed.h"
#include "entry/module_state.h"
#include "host/host.h"
#include "pic/interpreter.h"
#include "pic/pic_context.h"

namespace picf {

bool IsShownStatus(Status status) {
    Status package = status & STATUS_PACKAGE_MASK;
    return package == PKG_PICFILTER || package == PKG_WORKSTATION;
}

void StatusText(Status status, const void* messageModule, char (&text)[256]) {
    status = static_cast<Status>(status & 0x7FFF);
    text[0] = '\0';
    std::uint16_t length = HostMessageLookup(messageModule, status, text, 255);
    text[255] = '\0';  // whatever the host wrote, the text ends inside the buffer
    if (length == 0) {
        HostTextFormat(text, sizeof text, "#%d:%d", static_cast<std::int32_t>(status >> 8),
                       static_cast<std::int32_t>(status & 0xFF));
    }
}

Status ReportStatus(Status status, const void* messageModule) {
    status = static_cast<Status>(status & 0x7FFF);
    if (!IsShownStatus(status)) return status;
    char text[256];
    StatusText(status, messageModule, text);
    status = static_cast<Status>(status | STATUS_SHOWN);
    DisplayHook hook = HostHookLookup(HOOK_DISPLAY);
    if (hook != nullptr) hook(text, 0);
    return status;
}

Status ImportPic(const char* outputPath, std::uint32_t flags, const void* messageModule,
                 std::uint32_t /*reserved*/, const char* picPath) {
    ModuleState& module = Module();
    HostFile pic = 0;
    Status status = HostFileOpenRead(picPath, &pic);
    if (status != STATUS_OK) return status;

    std::uint16_t configured = 0;
    status = ReadFontPreferences(module.fontMap, FONT_MAP_SIZE, module.fontTable, FONT_TABLE_SIZE, &configured, 0);
    if (status == STATUS_OK && configured == 0) status = ERR_PIC_NO_FONTS;

    if (status == STATUS_OK) {
        // Only a metafile created by this call is read, closed and deleted
        // by it; a handle left from an earlier import is never touched.
        TempMetafile created{};
        status = CheckPicHeader(pic, module.fontTable, module.fontMap, created);
        // Success without a metafile would leave nothing to embed.
        if (status == STATUS_OK && created.handle == 0) status = PIC_INVALID_SHOWN;
        if (created.handle != 0) {
            module.tempMetafile = created.handle;
            if (status == STATUS_OK) status = EmbedMetafile(outputPath, flags & 1u);
            HostFileClose(created.handle);
            // The name this call created, and nothing else.
            HostFileDelete(created.name);
            module.tempMetafile = 0;
            if (status == STATUS_OK) {
                HostFileClose(pic);
                return STATUS_OK;
            }
        }
    }

    status = ReportStatus(status, messageModule);
    HostFileClose(pic);
    return status;
}

}  // namespace picf
