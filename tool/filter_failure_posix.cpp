// The failure lines' access check on POSIX systems.
#include <unistd.h>

#include "tool/filter_failure_platform.h"

namespace pic2cgm {

bool MayAccess(const std::string& path, bool forWriting) {
    return ::access(path.c_str(), forWriting ? W_OK : R_OK) == 0;
}

}  // namespace pic2cgm
