// The one question of the failure lines (filter_failure.cpp) that each
// platform asks its own way: filter_failure_posix.cpp, filter_failure_win32.cpp.
#pragma once

#include <string>

namespace pic2cgm {

// Whether the caller may read the file at `path` or, with `forWriting`,
// write it, as the system decides (access lists and root included).
bool MayAccess(const std::string& path, bool forWriting);

}  // namespace pic2cgm
