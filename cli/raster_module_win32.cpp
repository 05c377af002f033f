// The raster module on Windows: the Windows build draws no PNG or PDF.
#include "cli/raster_module_platform.h"

namespace pic2cgm {

const PicfRasterModule* OpenRasterModule(std::string& why) {
    why = RASTER_NOT_BUILT;
    return nullptr;
}

}  // namespace pic2cgm
