// Conversions from memory against their floor, side by side in one run:
//
// - for each of three generated drawings (lines, polygons of 4 to 64
//   points, texts, colours, sub-pictures called under scales and turns)
//   and the large picture, PicFilterConvert into the caller's buffer
//   against a loop that only decodes every digit of the picture data and
//   copies the metafile's bytes;
// - the same conversions, and the floor, on 1, 2, 4, 8 and all the
//   machine's threads at once, each thread with its own copy of the
//   picture and its own buffer: the floor's speed-up is what the machine
//   gives threads that share nothing.
//
// Every conversion's status and size are checked, and each Google
// Benchmark run's last metafile compared byte for byte with the file
// conversion's, so a failing conversion cannot pass for a fast one.
// Google Benchmark's own lines give each rate as one run measured it;
// after them, the ratios come from runs made in pairs (see "Ratios
// measured in pairs" below). `--short` runs everything once and briefly,
// for the smoke test that checks the program runs and converts right.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/thread_runs.h"
#include "entry/convert.h"
#include "host/host.h"
#include "picfilter.h"
#include "testkit/test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture and the metafile every conversion of it must give.
struct Case {
    std::string name;
    Bytes picture;
    Bytes metafile;
};

std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

// Set when a conversion gave another status, size or metafile.
bool& AnyWrong() {
    static bool wrong = false;
    return wrong;
}

// The metafile of the file conversion through the default host; empty
// when it failed.
Bytes FileConversion(const Bytes& picture) {
    picf::testing::ScratchDir dir;
    picf::testing::WriteFileBytes(dir.File("in.pic"), picture);
    Bytes metafile;
    if (picf::ConvertPicFile(picf::DefaultHostContext(), dir.File("in.pic"), metafile) != 0) metafile.clear();
    return metafile;
}

// The floor: decode every digit, copy the metafile's bytes.
void BM_DigitLoop(benchmark::State& state) {
    const Case c = Cases()[static_cast<std::size_t>(state.range(0))];
    Bytes out(65536);
    for (auto _ : state) {
        benchmark::DoNotOptimize(picf::bench::DecodeDigits(c.picture));
        std::memcpy(out.data(), c.metafile.data(), c.metafile.size());
        benchmark::ClobberMemory();
    }
    state.SetLabel(c.name);
    state.SetItemsProcessed(state.iterations());
}

// One conversion into `out`; false when it did not give the case's size.
bool ConvertOnce(const Case& c, Bytes& out) {
    std::uint32_t size = 0;
    PicStatus status = PicFilterConvert(c.picture.data(), static_cast<std::uint32_t>(c.picture.size()), nullptr,
                                        out.data(), static_cast<std::uint32_t>(out.size()), &size, nullptr, 0);
    return status == PIC_STATUS_OK && size == c.metafile.size();
}

// Conversions from memory of one case; on several threads, each with its
// own copy of the picture and its own buffer.
void BM_ConvertFromMemory(benchmark::State& state) {
    const Case& shared = Cases()[static_cast<std::size_t>(state.range(0))];
    const Case c = shared;
    Bytes out(65536);
    bool right = true;
    for (auto _ : state) {
        right = ConvertOnce(c, out) && right;
        benchmark::DoNotOptimize(out.data());
    }
    right = right && std::equal(c.metafile.begin(), c.metafile.end(), out.begin());
    if (!right) {
        AnyWrong() = true;
        state.SkipWithError("a conversion gave another status or metafile");
    }
    state.SetLabel(c.name);
    state.SetItemsProcessed(state.iterations());
}

// --- Ratios measured in pairs ---------------------------------------------
// The speed of one core moves from second to second on a shared machine,
// by a sixth and more between two runs of the same benchmark, and one
// thread alone often runs at another clock than eight. A ratio of two runs
// made minutes apart says as much about the machine as about the code. So
// each ratio below comes from pairs: the two runs of a pair follow each
// other at once, for a tenth of a second each, in turn first and second,
// and the table gives the median of the pairs' ratios.

enum class Work { Convert, Floor };

// Units of `work` on `c` a second, on `threads` threads at once for about
// `seconds`; each thread has its own copy of the picture and its own
// buffer. A conversion that gives another status or size sets AnyWrong.
double RunFor(Work work, const Case& shared, int threads, double seconds) {
    std::atomic<bool> wrong{false};
    const auto prepare = [&](int) {
        return [&work, &wrong, c = shared, out = Bytes(65536), sink = std::uint32_t{0}]() mutable {
            if (work == Work::Convert) {
                if (!ConvertOnce(c, out)) wrong = true;
            } else {
                sink += picf::bench::DecodeDigits(c.picture);
                std::memcpy(out.data(), c.metafile.data(), c.metafile.size());
            }
            benchmark::DoNotOptimize(sink);
            benchmark::DoNotOptimize(out.data());
        };
    };
    const auto duration =
        std::chrono::duration_cast<picf::bench::Clock::duration>(std::chrono::duration<double>(seconds));
    const picf::bench::ThreadRun run = picf::bench::RunOnThreads(threads, duration, prepare, [](int, const auto&) {});
    if (wrong) AnyWrong() = true;
    return run.perSecond;
}

struct Side {
    Work work;
    int threads;
};

// The median over `rounds` pairs of rate(a) / rate(b).
double PairedRatio(const Case& c, Side a, Side b, int rounds, double seconds) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        double rateA = 0;
        double rateB = 0;
        if (r % 2 == 0) {
            rateA = RunFor(a.work, c, a.threads, seconds);
            rateB = RunFor(b.work, c, b.threads, seconds);
        } else {
            rateB = RunFor(b.work, c, b.threads, seconds);
            rateA = RunFor(a.work, c, a.threads, seconds);
        }
        ratios.push_back(rateB > 0 ? rateA / rateB : 0.0);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

std::vector<int> ThreadCounts() {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts = {2, 4, 8};
    if (all != 1 && all != 2 && all != 4 && all != 8) counts.push_back(all);
    std::sort(counts.begin(), counts.end());
    return counts;
}

void PrintPairedRatios(int rounds, double seconds) {
    std::printf("\nRatios, each the median of %d pairs of runs of %.2f s:\n", rounds, seconds);
    std::printf("\n%-34s %18s\n", "picture", "convert / floor");
    for (const Case& c : Cases()) {
        const double ratio = PairedRatio(c, {Work::Floor, 1}, {Work::Convert, 1}, rounds, seconds);
        std::printf("%-34s %17.2fx\n", c.name.c_str(), ratio);
    }
    // The floor's own speed-up beside the conversion's shows what the
    // machine gives threads that share nothing.
    std::printf("\n%-34s", "speed-up over one thread");
    for (int t : ThreadCounts()) std::printf(" %7d", t);
    std::printf("\n");
    for (const Case& c : Cases()) {
        const std::string picture = c.name.substr(0, c.name.find(" ("));
        for (auto [work, what] : {std::pair{Work::Convert, ", convert"}, {Work::Floor, ", floor"}}) {
            std::printf("%-34s", (picture + what).c_str());
            for (int t : ThreadCounts()) std::printf(" %6.2fx", PairedRatio(c, {work, t}, {work, 1}, rounds, seconds));
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool brief = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) {
            brief = true;
            continue;
        }
        args.push_back(argv[i]);
    }
    static char minTime[] = "--benchmark_min_time=0.002";
    if (brief) args.push_back(minTime);
    int count = static_cast<int>(args.size());

    for (unsigned seed : {1u, 2u, 3u}) {
        Bytes picture = picf::bench::DrawingPicture(seed);
        Cases().push_back({"drawing " + std::to_string(seed) + " (" + std::to_string(picture.size()) + " bytes)",
                           picture, FileConversion(picture)});
    }
    Bytes large = picf::bench::LargePicture();
    Cases().push_back({"large picture (59,765 bytes)", large, FileConversion(large)});
    for (const Case& c : Cases()) {
        if (c.metafile.empty()) {
            std::printf("memory_bench: the file conversion of %s failed\n", c.name.c_str());
            return 1;
        }
    }

    for (std::size_t i = 0; i < Cases().size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        auto* floor = benchmark::RegisterBenchmark("BM_DigitLoop", BM_DigitLoop)->Arg(index);
        auto* convert = benchmark::RegisterBenchmark("BM_ConvertFromMemory", BM_ConvertFromMemory)->Arg(index);
        for (auto* b : {floor, convert}) {
            b->UseRealTime();
            b->Threads(1);
            for (int t : ThreadCounts()) b->Threads(t);
        }
    }
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (brief) {
        PrintPairedRatios(1, 0.005);
    } else {
        PrintPairedRatios(11, 0.1);
    }
    if (AnyWrong()) {
        std::printf("\nmemory_bench: a conversion failed\n");
        return 1;
    }
    std::printf("\nmemory_bench: done\n");
    return 0;
}
