// convert -r over a folder tree of generated pictures with one job,
// --jobs 2, 4, 8 and every processor, side by side with a safe copy of
// the same files (each read, written beside its target, synced and
// renamed, as the tool writes an output), in one run: seconds, pictures a
// second, and each against one job and against the copy. The best of a
// few runs of each counts.
//
//   batch_jobs_bench [--pictures N] [--runs N] [--short]
//
// --short converts a small tree once of each, for the smoke test, and
// checks that every run wrote the same outputs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testkit/pic_builder.h"
#include "testkit/sample_pictures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A picture of its own for each number, of a size that varies as an
// archive's do: labels, a chart, lines by the hundred.
Bytes GeneratedPicture(unsigned n) {
    switch (n % 4) {
        case 0: return picf::testing::ChartPicture();
        case 1: return picf::testing::MeasuredPicture(100 + (n * 37) % 900, 5);
        case 2: return picf::testing::MultiChunkPicture();
        default: {
            picf::testing::PicBuilder b;
            b.Colour(1 + n % 15).Font(n % 3).CharSize(50, 70).Move(100 + n % 1000, 300);
            b.Text(0, 4, "Drawing " + std::to_string(n));
            for (unsigned i = 0; i < 40; ++i) b.Line((i * 53 + n) & 0x7FF, (i * 29) & 0x7FF);
            return b.End().File();
        }
    }
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `count` pictures in 10 folders of 10 sub-folders under `root`.
void MakeTree(const fs::path& root, unsigned count) {
    for (unsigned n = 0; n < count; ++n) {
        fs::path folder = root / ("f" + std::to_string(n % 10)) / ("g" + std::to_string(n / 10 % 10));
        fs::create_directories(folder);
        WriteFile(folder / ("p" + std::to_string(n) + ".pic"), GeneratedPicture(n));
    }
}

// Runs the tool; false when it did not exit with 0.
bool RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(PIC2CGM_TOOL)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, PIC2CGM_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads `path` whole, writes it beside `target`, syncs it and renames it
// over `target`, then syncs the folder.
bool SafeCopy(const fs::path& path, const fs::path& target) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ok;
}

bool CopyTree(const fs::path& from, const fs::path& to) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        fs::path target = to / file.lexically_relative(from);
        fs::create_directories(target.parent_path());
        if (!SafeCopy(file, target)) return false;
    }
    return true;
}

// Every file under `root` with its bytes.
std::map<std::string, Bytes> Tree(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().lexically_relative(root).string()] =
            Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

struct Row {
    std::string name;
    double seconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    unsigned pictures = 4000;
    unsigned runs = 3;
    bool shortRun = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--short") {
            shortRun = true;
        } else if (a == "--pictures" && i + 1 < argc) {
            pictures = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (a == "--runs" && i + 1 < argc) {
            runs = static_cast<unsigned>(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: batch_jobs_bench [--pictures N] [--runs N] [--short]\n");
            return 2;
        }
    }
    if (shortRun) {
        pictures = 80;
        runs = 1;
    }
    char pattern[] = "/tmp/batch_jobs_bench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path base = pattern;
    MakeTree(base / "in", pictures);

    unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> jobCounts{1, 2, 4, 8, processors};
    std::vector<Row> rows;
    std::map<std::string, Bytes> first;
    bool same = true;
    for (unsigned jobs : jobCounts) {
        Row row{jobs == processors ? "--jobs " + std::to_string(jobs) + " (all)" : "--jobs " + std::to_string(jobs),
                1e30};
        for (unsigned r = 0; r < runs; ++r) {
            // A new folder each run, removed only at the end: removing a
            // run's outputs first would slow the next run's creation of
            // files (the file system looks past recently freed inodes).
            fs::path out = base / ("out-" + std::to_string(jobs) + "-" + std::to_string(r));
            ::sync();
            Clock::time_point start = Clock::now();
            bool ok = RunTool({"convert", "-r", (base / "in").string(), "-d", out.string(), "--jobs",
                               std::to_string(jobs), "--quiet"});
            double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok) {
                std::fprintf(stderr, "batch_jobs: the tool failed with --jobs %u\n", jobs);
                fs::remove_all(base);
                return 1;
            }
            row.seconds = std::min(row.seconds, seconds);
            std::map<std::string, Bytes> tree = Tree(out);
            if (first.empty()) first = tree;
            same = same && tree == first && tree.size() == pictures;
        }
        rows.push_back(row);
    }
    Row copy{"safe copy (read, write beside, sync, rename)", 1e30};
    for (unsigned r = 0; r < runs; ++r) {
        ::sync();
        Clock::time_point start = Clock::now();
        if (!CopyTree(base / "in", base / ("copy-" + std::to_string(r)))) {
            std::fprintf(stderr, "batch_jobs: the safe copy failed\n");
            fs::remove_all(base);
            return 1;
        }
        copy.seconds = std::min(copy.seconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    fs::remove_all(base);

    std::printf("convert -r of %u generated pictures, best of %u runs, %u processors\n", pictures, runs, processors);
    std::printf("%-46s %9s %12s %10s %10s\n", "", "seconds", "pictures/s", "x 1 job", "x copy");
    const double one = rows.front().seconds;
    for (const Row& row : rows) {
        std::printf("%-46s %9.3f %12.0f %10.2f %10.2f\n", row.name.c_str(), row.seconds, pictures / row.seconds,
                    one / row.seconds, copy.seconds / row.seconds);
    }
    std::printf("%-46s %9.3f %12.0f %10.2f %10.2f\n", copy.name.c_str(), copy.seconds, pictures / copy.seconds,
                one / copy.seconds, 1.0);
    if (!same) {
        std::fprintf(stderr, "batch_jobs: the runs did not write the same outputs\n");
        return 1;
    }
    std::printf("batch_jobs: done\n");
    return 0;
}
