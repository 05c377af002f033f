// A private directory for one run of the tool: the host's working
// directory while the filter runs, so that its temporary metafile never
// meets another run's and a read-only current directory does no harm.
#pragma once

#include <string>

namespace pic2cgm {

class RunDirectory {
public:
    RunDirectory() = default;
    ~RunDirectory();
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    // Creates the directory, readable and writable by the user only, under
    // $TMPDIR (or the system's temporary directory). False with a reason
    // when it cannot.
    bool Create(std::string& error);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace pic2cgm
