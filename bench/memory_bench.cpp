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
// Every conversion's status and size are checked, and each benchmark's
// last metafile compared byte for byte with the file conversion's, so a
// failing conversion cannot pass for a fast one. After Google Benchmark's
// own lines, a table gives the ratios.
//
// A single run of one benchmark moves with the processor's clock and
// whatever else the machine does at that moment, and a run on one thread
// more than one on many. So every benchmark runs five times, the
// repetitions of all benchmarks shuffled together, and the table takes the
// median of each benchmark's five rates. `--short` runs each benchmark
// once and briefly, for the smoke test that checks the program runs and
// converts right.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_pictures.h"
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

// Every digit of the picture data, high digit first, folded four at a
// time into a sum that the compiler cannot drop.
std::uint32_t DecodeDigits(const Bytes& bytes) {
    std::uint32_t sum = 0;
    std::uint32_t field = 0;
    for (std::size_t i = picf::PIC_SIGNATURE_SIZE; i < bytes.size(); ++i) {
        field = field * 16 + (bytes[i] >> 4);
        field = field * 16 + (bytes[i] & 0x0Fu);
        if ((i & 1u) == 0) {
            sum += field & 0xFFFFu;
            field = 0;
        }
    }
    return sum;
}

// The floor: decode every digit, copy the metafile's bytes.
void BM_DigitLoop(benchmark::State& state) {
    const Case c = Cases()[static_cast<std::size_t>(state.range(0))];
    Bytes out(65536);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeDigits(c.picture));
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

// Keeps every run's rate and prints the ratios after Google Benchmark's
// own lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // One run alone, or the median of the repetitions.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median) continue;
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates_[run.run_name.str()] = it->second.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %12s %12s %10s\n", "picture", "convert /s", "floor /s", "ratio");
        for (std::size_t i = 0; i < Cases().size(); ++i) {
            const double convert = Rate(Name("BM_ConvertFromMemory", i, 1));
            const double floor = Rate(Name("BM_DigitLoop", i, 1));
            std::printf("%-34s %12.0f %12.0f %9.2fx\n", Cases()[i].name.c_str(), convert, floor,
                        convert > 0 ? floor / convert : 0.0);
        }
        // The floor's own speed-up beside the conversion's shows what the
        // machine gives threads that share nothing.
        std::printf("\n%-34s", "threads (per second, speed-up)");
        for (int t : ThreadCounts()) std::printf(" %14d", t);
        std::printf("\n");
        for (std::size_t i = 0; i < Cases().size(); ++i) {
            const std::string picture = Cases()[i].name.substr(0, Cases()[i].name.find(" ("));
            for (auto [function, what] :
                 {std::pair{"BM_ConvertFromMemory", ", convert"}, {"BM_DigitLoop", ", floor"}}) {
                std::printf("%-34s", (picture + what).c_str());
                const double one = Rate(Name(function, i, 1));
                for (int t : ThreadCounts()) {
                    const double rate = Rate(Name(function, i, t));
                    std::printf(" %8.0f %5.2fx", rate, one > 0 ? rate / one : 0.0);
                }
                std::printf("\n");
            }
        }
    }

    static std::vector<int> ThreadCounts() {
        const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<int> counts = {1, 2, 4, 8};
        if (all != 1 && all != 2 && all != 4 && all != 8) counts.push_back(all);
        std::sort(counts.begin(), counts.end());
        return counts;
    }

private:
    static std::string Name(const char* function, std::size_t i, int threads) {
        return std::string(function) + "/" + std::to_string(i) + "/real_time/threads:" + std::to_string(threads);
    }
    double Rate(const std::string& name) const {
        auto it = rates_.find(name);
        return it != rates_.end() ? it->second : 0.0;
    }
    std::map<std::string, double> rates_;
};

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
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (brief) {
        args.push_back(minTime);
    } else {
        // Before the caller's own flags, so that those win.
        args.insert(args.begin() + 1, {repetitions, interleave, aggregatesOnly});
    }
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
            for (int t : RatioReporter::ThreadCounts()) b->Threads(t);
        }
    }
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (AnyWrong()) {
        std::printf("\nmemory_bench: a conversion failed\n");
        return 1;
    }
    std::printf("\nmemory_bench: done\n");
    return 0;
}
