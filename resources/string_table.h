// The module's string table: the filter's message texts by id.
#pragma once

#include <cstdint>

namespace picf {

struct ModuleString {
    std::uint16_t id;
    const char* text;
};

// Handle of the module that carries the filter's string table.
const void* FilterMessageModule();

// The string table of the filter's module, `count` entries.
const ModuleString* FilterStringTable(std::uint16_t* count);

// Copies the text of `id` under `module` into buffer (at most limit - 1
// characters, zero-terminated) and returns its length; 0 when the module
// has no such text or is not a module with a string table.
std::uint16_t LookupModuleString(const void* module, std::uint16_t id, char* buffer, std::uint16_t limit);

}  // namespace picf
