// State that lives as long as the module: the font preferences of the last
// import and the handle of the temporary metafile. All zero at load. The
// import runs under the module's lock, so one import at a time uses it.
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
