// What the run directory (run_directory.cpp) asks of its platform half
// (run_directory_posix.cpp, run_directory_win32.cpp).
#pragma once

#include <string>

namespace pic2cgm {

// Creates a new directory "pic2cgm-..." under `root`, readable and writable
// by the user only, and sets `path` to it; false with a reason ("cannot
// create a private directory under ROOT...") when it cannot.
bool MakePrivateDirectory(const std::string& root, std::string& path, std::string& error);

// Marks the run directory at `path` as in use for the life of the process
// and removes the run directories under `root` that killed runs left. The
// descriptor that holds the mark, or -1 where there is none.
int ClaimRunDirectory(const std::string& root, const std::string& path);

// Lets go of the mark ClaimRunDirectory gave (-1: none).
void ReleaseRunDirectory(int lock);

}  // namespace pic2cgm
