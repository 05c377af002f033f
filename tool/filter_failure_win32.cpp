// The failure lines' access check on Windows.
#include <io.h>

#include "tool/filter_failure_platform.h"

namespace pic2cgm {

bool MayAccess(const std::string& path, bool forWriting) {
    // 2: write permission, 4: read permission.
    return _access(path.c_str(), forWriting ? 2 : 4) == 0;
}

}  // namespace pic2cgm
