#include "resources/string_table.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace picf {

namespace {

const ModuleString kStrings[] = {
#define PIC_MESSAGE(id, text) {id, text},
#include "resources/messages.inc"
#undef PIC_MESSAGE
};

// The module handle is the address of this object.
const char kModuleMarker = 0;

}  // namespace

#if defined(_WIN32)
// On Windows the texts are the string-table resource of the module that
// holds this code: the DLL, or a program linked with the static library.
const void* FilterMessageModule() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&kModuleMarker), &self);
    return self;
}
#else
const void* FilterMessageModule() { return &kModuleMarker; }
#endif

const ModuleString* FilterStringTable(std::uint16_t* count) {
    if (count != nullptr) *count = static_cast<std::uint16_t>(sizeof kStrings / sizeof kStrings[0]);
    return kStrings;
}

std::uint16_t LookupModuleString(const void* module, std::uint16_t id, char* buffer, std::uint16_t limit) {
    if (buffer == nullptr || limit == 0) return 0;
    buffer[0] = '\0';
    if (module != FilterMessageModule()) return 0;
    for (const ModuleString& s : kStrings) {
        if (s.id != id) continue;
        std::size_t n = std::strlen(s.text);
        if (n > static_cast<std::size_t>(limit - 1)) n = limit - 1;
        std::memcpy(buffer, s.text, n);
        buffer[n] = '\0';
        return static_cast<std::uint16_t>(n);
    }
    return 0;
}

}  // namespace picf
