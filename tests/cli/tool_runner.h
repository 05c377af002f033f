// Running the built tool from the tool's end-to-end tests: the command in
// a scratch directory through the shell, its exit status and what it
// wrote on standard output and standard error, and the scratch files.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/test_files.h"

namespace picf {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `s` in single quotes for the shell.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// The bytes of a file as text.
inline std::string Text(const std::string& path) {
    std::vector<std::uint8_t> b = testing::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// A scratch directory in which the tool runs.
class ToolFixture : public ::testing::Test {
protected:
    // Runs `tool` with `args` in the scratch directory: `before` runs in
    // the same shell first ("TMPDIR=/x", "ulimit -f 1;"), `redirect`
    // replaces the capture of standard output (">/dev/full"; then `out`
    // stays empty) and `input` gives standard input.
    ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args, const std::string& before,
                    const std::string& redirect, const std::string& input) {
        std::string command = "cd " + Quote(dir_.Path().string()) + " && " + before + " " + Quote(tool);
        for (const std::string& a : args) command += " " + Quote(a);
        command += (redirect.empty() ? " >" + Quote(dir_.File(".stdout")) : " " + redirect) + " 2>" +
                   Quote(dir_.File(".stderr")) + " " + input;
        int status = std::system(command.c_str());
        ToolRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = redirect.empty() ? Text(dir_.File(".stdout")) : std::string();
        run.err = Text(dir_.File(".stderr"));
        return run;
    }
    std::string Path(const std::string& name) const { return dir_.File(name); }
    void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        testing::WriteFileBytes(Path(name), bytes);
    }
    std::vector<std::uint8_t> Get(const std::string& name) const { return testing::ReadFileBytes(Path(name)); }
    bool Has(const std::string& name) const { return testing::FileExists(Path(name)); }

    testing::ScratchDir dir_;
};

}  // namespace picf
