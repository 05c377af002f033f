// State that lives as long as the module: the font preferences of the last
// import and the handle of the temporary metafile, the per-conversion state
// of ImportPICToCD, which runs on the module's default host context. All
// zero at load. The import runs under the module's lock, so one import at
// a time uses it; a conversion from memory keeps its own.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace picf {

struct ModuleState {
    std::uint32_t fontMap[FONT_MAP_SIZE];
    FontPreference fontTable[FONT_TABLE_SIZE];
    HostFile tempMetafile;
};

ModuleState& Module();

}  // namespace picf
