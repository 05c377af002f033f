// The pic2cgm tool end to end as a user reads it: what render leaves out
// of a preview, failure lines that name the file at fault, identify, text
// and the summary of a run over several inputs. Each test runs the built
// tool in a scratch directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/pic_builder.h"
#include "testkit/test_files.h"

namespace picf {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::FileExists;
using testing::PicBuilder;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string Text(const std::string& path) {
    Bytes b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

Bytes Sample(const std::string& name) { return ReadFileBytes(std::string(PIC2CGM_SAMPLES_DIR) + "/" + name); }
Bytes Fixture(const std::string& name) { return ReadFileBytes(std::string(PIC2CGM_CLI_FIXTURES_DIR) + "/" + name); }

class ToolReport : public ::testing::Test {
protected:
    // Runs the tool in the scratch directory; `redirect` replaces the
    // default redirection of standard output (e.g. ">/dev/full"), `input`
    // that of standard input; `before` runs in the same shell first
    // ("ulimit -f 1;").
    ToolRun Tool(const std::vector<std::string>& args, const std::string& redirect = "",
                 const std::string& input = "</dev/null", const std::string& before = "") {
        std::string command = "cd " + Quote(dir_.Path().string()) + " && " + before + " " + Quote(PIC2CGM_TOOL);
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
    void Put(const std::string& name, const Bytes& bytes) const { WriteFileBytes(Path(name), bytes); }
    Bytes Get(const std::string& name) const { return ReadFileBytes(Path(name)); }
    bool Has(const std::string& name) const { return FileExists(Path(name)); }

    testing::ScratchDir dir_;
};

// --- render: what the preview leaves out ----------------------------------------

TEST_F(ToolReport, RenderNamesWhatThePreviewLeavesOutAndExits3) {
    Put("odd.cgm", Fixture("not-drawable.cgm"));
    ToolRun run = Tool({"render", "odd.cgm"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.err, "pic2cgm: odd.cgm: not drawn: 2 GENERALIZED DRAWING PRIMITIVE, 1 CELL ARRAY\n");
    EXPECT_EQ(run.out, "odd.svg\n");
    EXPECT_NE(Text(Path("odd.svg")).find("<polyline points=\"0,0 100,100\""), std::string::npos);

    // Through standard input and output the same, with the preview on
    // standard output.
    ToolRun piped = Tool({"render", "-", "-o", "-"}, "", "<" + Quote(Path("odd.cgm")));
    EXPECT_EQ(piped.exitCode, 3);
    EXPECT_EQ(piped.err, "pic2cgm: standard input: not drawn: 2 GENERALIZED DRAWING PRIMITIVE, 1 CELL ARRAY\n");
    EXPECT_EQ(piped.out.rfind("<?xml", 0), 0u) << piped.out.substr(0, 40);

    // Everything drawn: no line, exit 0.
    Put("c.pic", Sample("chart.pic"));
    ASSERT_EQ(Tool({"convert", "c.pic"}).exitCode, 0);
    ToolRun whole = Tool({"render", "c.cgm"});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
}

TEST_F(ToolReport, ExitStatus3IsInTheHelp) {
    ToolRun help = Tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("3 drawn with\nomissions"), std::string::npos) << help.out;
}


// --- failure lines: the file at fault, in words, then the status ------------------

TEST_F(ToolReport, FailureLinesNameTheFileAtFault) {
    Put("chart.pic", Sample("chart.pic"));
    Put("junk.bin", {'j', 'u', 'n', 'k'});
    fs::create_directory(Path("dir"));
    struct Case {
        std::vector<std::string> args;
        const char* before;
        const char* line;
    } cases[] = {
        {{"import", "--append", "new.rt", "chart.pic"}, "",
         "pic2cgm: new.rt: cannot append: no such file (status 0x0101)\n"},
        {{"import", "--append", "dir", "chart.pic"}, "", "pic2cgm: dir: is a directory (status 0x0102)\n"},
        {{"import", "--create", "x.rt", "dir"}, "", "pic2cgm: dir: is a directory (status 0x0102)\n"},
        {{"convert", "dir"}, "", "pic2cgm: dir: is a directory (status 0x0102)\n"},
        {{"import", "--create", "x.rt", "junk.bin"}, "", "pic2cgm: junk.bin: not a PIC picture (status 0x0103)\n"},
        {{"convert", "junk.bin"}, "", "pic2cgm: junk.bin: not a PIC picture (status 0x0103)\n"},
        {{"import", "--create", "x.rt", "missing.pic"}, "", "pic2cgm: missing.pic: no such file (status 0x0101)\n"},
        // A file size limit of 512 bytes: the filter's writes fail.
        {{"import", "--create", "x.rt", "chart.pic"}, "ulimit -f 1;", "pic2cgm: x.rt: disk full (status 0x0104)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        ToolRun run = Tool(c.args, "", "</dev/null", c.before);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.line);
        EXPECT_FALSE(Has("new.rt"));
        EXPECT_FALSE(Has("x.rt"));
    }
}

TEST_F(ToolReport, AFailedWriteOnStandardOutputFailsTheRun) {
    Put("chart.pic", Sample("chart.pic"));
    ASSERT_EQ(Tool({"convert", "--exact", "chart.pic"}).exitCode, 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "chart.cgm"},
                                                 {"--help"},
                                                 {"--version"},
                                                 {"convert", "chart.pic", "-o", "-"},
                                                 {"render", "chart.cgm", "-o", "-"}}) {
        SCOPED_TRACE(args[0]);
        ToolRun run = Tool(args, ">/dev/full");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "pic2cgm: standard output: write failed: No space left on device\n");
    }
}

}  // namespace
}  // namespace picf
