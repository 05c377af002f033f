// Conversions per second of a large picture (about 60 KiB of polygons and
// text) through the default host, with the host file writes and the
// system calls that one conversion costs, and from memory to memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "entry/import.h"
#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_stats.h"
#include "pic/interpreter.h"
#include "picfilter.h"
#include "resources/string_table.h"
#include "testkit/fault_host.h"
#include "testkit/pic_builder.h"
#include "testkit/test_files.h"

namespace {

// Measures one large picture along three paths: the whole file import, the conversion from an open
// file into a temporary metafile, and the conversion between two memory buffers. The two file
// benchmarks share a scratch picture that must outlive their loops, and take differences of the
// default host's running system call counter. Each benchmark does its setup before its timed loop,
// and the import and memory ones also make a checked trial run there. Host writes are counted in a
// separate import, so that recording them does not slow the timed ones.
std::vector<std::uint8_t> LargePicture() { return picf::bench::LargePicture(); }

// The benchmarks open the picture by its bare name, which resolves only while this object keeps
// its scratch directory, so it has to live as long as the benchmark.
struct PictureFile {
    picf::testing::ScratchDir dir;
    std::vector<std::uint8_t> bytes = LargePicture();
    PictureFile() { picf::testing::WriteFileBytes(dir.File("large.pic"), bytes); }
};

// Host file writes of one import, counted by wrapping the default host.
struct WriteCounts {
    std::uint32_t all = 0;
    std::uint32_t metafile = 0;
};

WriteCounts CountWrites(const char* output) {
    // The import takes no host argument, so the recording host must be in place before it starts.
    picf::testing::FaultHost host;
    picf::ImportPic(output, 1, picf::FilterMessageModule(), 0, "large.pic");
    WriteCounts counts;
    picf::HostFile metafile = 0;  // the first write is the prologue's
    for (const picf::testing::Call& c : host.Calls()) {
        if (c.op != picf::testing::Op::FileWrite) continue;
        // Handle 0 stands for no write seen yet; the first write fixes the handle that later ones
        // are compared with.
        if (metafile == 0) metafile = c.handle;
        ++counts.all;
        if (c.handle == metafile) ++counts.metafile;
    }
    return counts;
}

void BM_ImportLargePicture(benchmark::State& state) {
    PictureFile pic;
    const std::string output = "large.rtf";
    // Besides checking the import, this leaves an output in place, so the counted import and the
    // timed ones all replace an existing file.
    if (picf::ImportPic(output.c_str(), 1, picf::FilterMessageModule(), 0, "large.pic") != 0) {
        state.SkipWithError("the import failed");
        return;
    }
    const WriteCounts writes = CountWrites(output.c_str());
    // Read after the trial and the counting import, so that neither enters the difference.
    const std::uint64_t callsBefore = picf::DefaultHostStats().systemCalls;
    for (auto _ : state) {
        picf::Status status = picf::ImportPic(output.c_str(), 1, picf::FilterMessageModule(), 0, "large.pic");
        benchmark::DoNotOptimize(status);
    }
    const double calls = static_cast<double>(picf::DefaultHostStats().systemCalls - callsBefore);
    state.SetItemsProcessed(state.iterations());
    // The byte rate is of picture data read, 59,765 bytes an iteration, not of metafile written.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pic.bytes.size()));
    state.counters["picBytes"] = static_cast<double>(pic.bytes.size());
    // The output holds 20 bytes ahead of the metafile: 62,686 bytes of file give 62,666 of
    // metafile.
    state.counters["metafileBytes"] =
        static_cast<double>(picf::testing::ReadFileBytes(pic.dir.File(output)).size() - 20);
    // This total includes the metafile's writes, which the next counter shows by themselves.
    state.counters["hostWrites"] = writes.all;
    state.counters["metafileWrites"] = writes.metafile;
    state.counters["systemCalls"] = calls / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ImportLargePicture)->Unit(benchmark::kMicrosecond);

// The conversion alone: signature check, interpreter and metafile.
void BM_ConvertLargePicture(benchmark::State& state) {
    PictureFile pic;
    picf::FontPreference table[picf::FONT_TABLE_SIZE] = {};
    table[0].bytes[1] = 1;
    table[1].bytes[1] = 1;
    std::uint32_t map[picf::FONT_MAP_SIZE] = {0, 1};
    picf::HostFile in = 0;
    if (picf::HostFileOpenRead("large.pic", &in) != 0) {
        state.SkipWithError("cannot open the picture");
        return;
    }
    const std::uint64_t callsBefore = picf::DefaultHostStats().systemCalls;
    for (auto _ : state) {
        // One handle serves every iteration, so it must go back to the start of the picture that
        // the last conversion read.
        picf::HostFileSeek(in, 0);
        picf::TempMetafile metafile{};
        picf::Status status = picf::CheckPicHeader(picf::DefaultHostContext(), in, table, map, metafile);
        if (status != 0) state.SkipWithError("the conversion failed");
        // The temporary metafile is left to the caller, so each iteration closes and deletes its
        // own; both calls count in the time and in systemCalls.
        picf::HostFileClose(metafile.handle);
        picf::HostFileDelete(metafile.name);
    }
    // Taken before the picture is closed, so that the figure covers the loop alone.
    const double calls = static_cast<double>(picf::DefaultHostStats().systemCalls - callsBefore);
    picf::HostFileClose(in);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pic.bytes.size()));
    state.counters["systemCalls"] = calls / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ConvertLargePicture)->Unit(benchmark::kMicrosecond);

// The conversion from memory to memory through PicFilterConvert: no file,
// no temporary metafile, no host settings.
void BM_ConvertLargePictureInMemory(benchmark::State& state) {
    const std::vector<std::uint8_t> pic = LargePicture();
    // Room for the largest metafile an import embeds; this picture's 62,666 bytes fit.
    std::vector<std::uint8_t> metafile(65536);
    std::uint32_t expected = 0;
    if (PicFilterConvert(pic.data(), static_cast<std::uint32_t>(pic.size()), nullptr, metafile.data(),
                         static_cast<std::uint32_t>(metafile.size()), &expected, nullptr, 0) != PIC_STATUS_OK) {
        state.SkipWithError("the conversion failed");
        return;
    }
    for (auto _ : state) {
        std::uint32_t size = 0;
        PicStatus status =
            PicFilterConvert(pic.data(), static_cast<std::uint32_t>(pic.size()), nullptr, metafile.data(),
                             static_cast<std::uint32_t>(metafile.size()), &size, nullptr, 0);
        // Only the status and size are compared, which keeps the check's cost in the timed loop
        // small.
        if (status != PIC_STATUS_OK || size != expected) {
            state.SkipWithError("a conversion failed");
            break;
        }
        benchmark::DoNotOptimize(metafile.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pic.size()));
    state.counters["metafileBytes"] = expected;
}
BENCHMARK(BM_ConvertLargePictureInMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
