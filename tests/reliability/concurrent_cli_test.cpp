// Two pic2cgm runs started at the same time in one working directory,
// converting different pictures: each gets its own temporary metafile, so
// each produces exactly what it produces when it runs alone, and nothing
// is left in the shared directory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/import_oracle.h"
#include "testkit/sample_pictures.h"
#include "testkit/test_files.h"

namespace picf::testing {
namespace {

// Starts the tool in `cwd` with the given arguments; its output goes to
// `log`. Returns the child's process id.
pid_t Start(const std::string& cwd, const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    std::string tool = PICF_PIC2CGM_PATH;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string LogText(const std::string& path) {
    std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Job {
    std::string name;
    std::vector<std::string> args;
    std::string output;
};

class ConcurrentRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // Two pictures that take a while and give different metafiles.
        pictures_ = {dir_.File("lines.pic"), dir_.File("chunks.pic")};
        WriteFileBytes(pictures_[0], MeasuredPicture(6000, 3));
        WriteFileBytes(pictures_[1], MultiChunkPicture());
    }

    std::vector<Job> ImportJobs() const {
        return {{"import lines", {"import", "--create", "lines.rtf", "lines.pic"}, dir_.File("lines.rtf")},
                {"import chunks", {"import", "--create", "chunks.rtf", "chunks.pic"}, dir_.File("chunks.rtf")}};
    }
    std::vector<Job> ConvertJobs() const {
        return {{"convert lines", {"convert", "--exact", "lines.pic", "-o", "lines.cgm"}, dir_.File("lines.cgm")},
                {"convert chunks", {"convert", "--exact", "chunks.pic", "-o", "chunks.cgm"}, dir_.File("chunks.cgm")}};
    }

    // Runs each job alone and returns what it wrote.
    std::vector<oracle::Bytes> Alone(const std::vector<Job>& jobs) {
        std::vector<oracle::Bytes> outputs;
        for (const Job& job : jobs) {
            std::filesystem::remove(job.output);
            EXPECT_EQ(Wait(Start(dir_.Path().string(), job.args, dir_.File("alone.log"))), 0) << job.name;
            outputs.push_back(ReadFileBytes(job.output));
        }
        return outputs;
    }

    // Starts both jobs at once, `rounds` times, and compares their outputs
    // with what they wrote alone.
    void Together(const std::vector<Job>& jobs, const std::vector<oracle::Bytes>& expected, int rounds) {
        for (int round = 0; round < rounds; ++round) {
            for (const Job& job : jobs) std::filesystem::remove(job.output);
            std::vector<pid_t> pids;
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                pids.push_back(
                    Start(dir_.Path().string(), jobs[i].args, dir_.File("run" + std::to_string(i) + ".log")));
            }
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                EXPECT_EQ(Wait(pids[i]), 0) << jobs[i].name << ", round " << round << ": "
                                            << LogText(dir_.File("run" + std::to_string(i) + ".log"));
            }
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                EXPECT_EQ(ReadFileBytes(jobs[i].output), expected[i]) << jobs[i].name << ", round " << round;
            }
            EXPECT_FALSE(FileExists(dir_.File("PIC2CGM.TMP"))) << "round " << round;
            if (HasFailure()) return;
        }
    }

    ScratchDir dir_;
    std::vector<std::string> pictures_;
};

TEST_F(ConcurrentRuns, ImportsIntoTheSameDirectoryKeepTheirOwnMetafiles) {
    std::vector<Job> jobs = ImportJobs();
    std::vector<oracle::Bytes> alone = Alone(jobs);
    ASSERT_EQ(alone.size(), 2u);
    for (std::size_t i = 0; i < alone.size(); ++i) {
        ASSERT_EQ(oracle::CheckOutput(true, std::nullopt, alone[i], true), "") << jobs[i].name;
    }
    ASSERT_NE(alone[0], alone[1]);
    Together(jobs, alone, 20);
}

TEST_F(ConcurrentRuns, ConversionsInTheSameDirectoryKeepTheirOwnMetafiles) {
    std::vector<Job> jobs = ConvertJobs();
    std::vector<oracle::Bytes> alone = Alone(jobs);
    ASSERT_EQ(alone.size(), 2u);
    // 390 + 10 x 6000 + 4 x 3 bytes, as the picture was built.
    EXPECT_EQ(alone[0].size(), 60402u);
    for (std::size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(oracle::CheckMetafile(alone[i]), "") << jobs[i].name;
    Together(jobs, alone, 20);
}

// One import and one conversion of different pictures at once: the
// imported metafile is the one the conversion of that picture writes.
TEST_F(ConcurrentRuns, ImportAndConversionAtOnce) {
    std::vector<Job> jobs = {ImportJobs()[0], ConvertJobs()[1]};
    std::vector<oracle::Bytes> alone = Alone(jobs);
    oracle::Bytes imported;
    ASSERT_EQ(oracle::CheckOutput(true, std::nullopt, alone[0], true, &imported), "");
    std::vector<oracle::Bytes> linesExact = Alone({ConvertJobs()[0]});
    EXPECT_EQ(imported, linesExact[0]);
    Together(jobs, alone, 20);
}

}  // namespace
}  // namespace picf::testing
