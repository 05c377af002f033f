// Private run directories that earlier runs of the tool left behind when
// they were killed (SIGKILL, a crash, a power cut), found and removed by a
// later run. POSIX only: each live run holds a lock on its own directory,
// which the system drops with the process however it ends, so a directory
// nobody holds belongs to a run that no longer exists.
#pragma once

#include <string>

namespace pic2cgm {

// Takes the lock that marks `directory` (a run directory just made) as in
// use for as long as this process lives; the descriptor that holds it, or
// -1 when it cannot be taken (the directory is then only never removed by
// another run before it is old).
int HoldRunDirectory(const std::string& directory);

// Removes, under the temporary root `root`, every run directory that is
// this user's (named "pic2cgm-XXXXXX", mode 0700, owned by the process's
// user), held by no live run, untouched for a minute or more, and holding
// nothing but the files a run makes (the filter's temporary metafiles, the
// copy of standard input, the created rich-text file and its sibling).
// Anything else there is left alone; failures are not reported, since they
// change nothing of this run's.
void RemoveStaleRunDirectories(const std::string& root, const std::string& own);

}  // namespace pic2cgm
