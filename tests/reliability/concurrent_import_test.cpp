// Imports at the same time: threads of one process calling the exported
// ImportPICToCD, and processes importing in one working directory. Each
// import must come out exactly as if it had run alone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/host_settings.h"
#include "picfilter.h"
#include "resources/string_table.h"
#include "testkit/pic_builder.h"
#include "testkit/test_files.h"

namespace picf::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture of its own for each worker: lines, a colour and a text that
// depend on `seed`, large enough to be written in several pieces.
Bytes WorkerPicture(unsigned seed) {
    PicBuilder pic;
    pic.Colour(seed % 7).CharSize(100 + seed, 150);
    for (unsigned i = 0; i < 400; ++i) pic.Line((seed * 31 + i * 7) % 3200, (seed * 17 + i * 13) % 2311);
    pic.Text(0, 7, "worker " + std::to_string(seed)).End();
    return pic.File();
}

// One import into a fresh output; the output's bytes, or empty with the
// status in `status`.
Bytes ImportOnce(const std::string& pic, const std::string& out, PicStatus& status) {
    std::remove(out.c_str());
    status = ImportPICToCD(out.c_str(), PIC_IMPORT_CREATE, PicFilterMessageModule(), 0, pic.c_str());
    return status == PIC_STATUS_OK ? ReadFileBytes(out) : Bytes();
}

struct Worker {
    std::string pic, out;
    Bytes expected;
};

// The workers' pictures in `dir`, each with the output it gives alone.
std::vector<Worker> PrepareWorkers(const ScratchDir& dir, unsigned count) {
    std::vector<Worker> workers(count);
    for (unsigned w = 0; w < count; ++w) {
        workers[w].pic = dir.File("w" + std::to_string(w) + ".pic");
        workers[w].out = dir.File("w" + std::to_string(w) + ".rt");
        WriteFileBytes(workers[w].pic, WorkerPicture(w));
        PicStatus status = 0;
        workers[w].expected = ImportOnce(workers[w].pic, workers[w].out, status);
        EXPECT_EQ(status, 0);
        EXPECT_GT(workers[w].expected.size(), 20u + 4000u);
    }
    return workers;
}

// Threads share the module: its font preferences, its temporary
// metafile's name and its host tables. Calls are serialised inside it, so
// each one returns the output it gives alone.
TEST(ConcurrentImports, ThreadsOfOneProcessEachGetTheirOwnResult) {
    ScratchDir dir;
    std::vector<Worker> workers = PrepareWorkers(dir, 6);
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (const Worker& worker : workers) {
        threads.emplace_back([&worker, &wrong, &failed] {
            for (int round = 0; round < 40; ++round) {
                PicStatus status = 0;
                Bytes got = ImportOnce(worker.pic, worker.out, status);
                if (status != PIC_STATUS_OK) {
                    ++failed;
                } else if (got != worker.expected) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(FileExists(dir.File("PIC2CGM.TMP")));
}

// Processes importing in one working directory at once: each import's
// temporary metafile is its own (the second finds "PIC2CGM.TMP" taken and
// takes a unique name), so no output holds another's metafile.
TEST(ConcurrentImports, ProcessesInOneWorkingDirectoryNeverShareAMetafile) {
    ScratchDir dir;
    std::vector<Worker> workers = PrepareWorkers(dir, 3);
    std::vector<pid_t> children;
    for (const Worker& worker : workers) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int bad = 0;
            for (int round = 0; round < 150; ++round) {
                PicStatus status = 0;
                if (ImportOnce(worker.pic, worker.out, status) != worker.expected) ++bad;
            }
            _exit(bad > 100 ? 100 : bad);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "imports whose output was not their own, or that failed";
    }
    // Only the pictures and the outputs remain: every temporary metafile,
    // under whichever name, was deleted by the import that made it.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2 * workers.size());
}

}  // namespace
}  // namespace picf::testing
