#include "entry/import.h"

#include "entry/convert.h"
#include "entry/embed.h"
#include "entry/module_state.h"
#include "host/host.h"
#include "pic/pic_context.h"
#include "resources/string_table.h"

namespace picf {

namespace {

// The message table's ids are numbers of their own (the resource compiler
// reads the same list): one for each status of the filter's package, in
// the order of the codes, each the status with bit 15 clear.
constexpr std::uint16_t kMessageIds[] = {
#define PIC_MESSAGE(id, text) id,
#include "resources/messages.inc"
#undef PIC_MESSAGE
};
static_assert(sizeof kMessageIds / sizeof kMessageIds[0] == 5);
static_assert(kMessageIds[0] == ERR_PIC_NO_FONTS && kMessageIds[1] == ERR_PIC_NO_COLOURS &&
              kMessageIds[2] == ERR_PIC_METAFILE_BITS && kMessageIds[3] == ERR_PIC_INVALID &&
              kMessageIds[4] == ERR_PIC_VERSION);

}  // namespace

bool IsShownStatus(Status status) {
    Status package = status & PIC_PKG_MASK;
    return package == PKG_PICFILTER || package == PIC_PKG_WORKSTATION;
}

void StatusText(const HostContext& host, Status status, const void* messageModule, char (&text)[256]) {
    status = WithoutShown(status);
    text[0] = '\0';
    std::uint16_t length = HostMessageLookup(host, messageModule, status, text, 255);
    text[255] = '\0';  // whatever the host wrote, the text ends inside the buffer
    if (length == 0) {
        HostTextFormat(text, sizeof text, "#%d:%d", static_cast<std::int32_t>(status >> 8),
                       static_cast<std::int32_t>(status & 0xFF));
    }
}

void FilterStatusText(Status status, char (&text)[256]) {
    StatusText(DefaultHostContext(), status, FilterMessageModule(), text);
}

Status ReportStatus(const HostContext& host, Status status, const void* messageModule) {
    status = WithoutShown(status);
    if (!IsShownStatus(status)) return status;
    char text[256];
    StatusText(host, status, messageModule, text);
    status = WithShown(status);
    DisplayHook hook = HostHookLookup(host, HOOK_DISPLAY);
    if (hook != nullptr) hook(text, 0);
    return status;
}

namespace {

struct EmbedArguments {
    const char* outputPath;
    std::uint32_t createNew;
};

// Embeds the finished metafile, whose handle the module keeps meanwhile.
Status EmbedFinishedMetafile(const HostContext& host, HostFile metafile, void* context) {
    const auto& args = *static_cast<const EmbedArguments*>(context);
    Module().tempMetafile = metafile;
    Status status = EmbedMetafile(host, Module().tempMetafile, args.outputPath, args.createNew);
    Module().tempMetafile = 0;
    return status;
}

}  // namespace

Status ImportPic(const char* outputPath, std::uint32_t flags, const void* messageModule, std::uint32_t /*reserved*/,
                 const char* picPath) {
    ModuleState& module = Module();
    const HostContext& host = DefaultHostContext();
    HostFile pic = 0;
    Status status = HostFileOpenRead(host, picPath, &pic);
    if (status != PIC_STATUS_OK) return status;

    EmbedArguments args{outputPath, flags & 1u};
    status = ConvertOpenPicture(host, pic, module.fontMap, module.fontTable, EmbedFinishedMetafile, &args);
    if (status != PIC_STATUS_OK) status = ReportStatus(host, status, messageModule);
    HostFileClose(host, pic);
    return status;
}

}  // namespace picf
