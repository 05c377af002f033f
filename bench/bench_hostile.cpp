// How long the hostile pictures take to be turned away: whole imports
// through the default host of the pictures that run into the nesting
// bound, the instruction budget of sub-pictures and the metafile size
// limit. The fan-outs run the whole instruction budget of sub-pictures
// before the bound stops them, so they are the slowest.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "entry/import.h"
#include "resources/string_table.h"
#include "testkit/sample_pictures.h"
#include "testkit/test_files.h"

namespace {

enum Hostile { kSelfCall, kFanOut4, kFanOut3, kFanOut2, kOversized, kLargest };

std::vector<std::uint8_t> Picture(Hostile which) {
    using namespace picf::testing;
    switch (which) {
        case kSelfCall: return SelfCallingPicture();
        case kFanOut4: return FanOutPicture(4);
        case kFanOut3: return FanOutPicture(3);
        case kFanOut2: return FanOutPicture(2);
        case kOversized: return OversizedPicture(300);
        case kLargest: return MeasuredPicture(6511, 4);
    }
    return {};
}

const char* Name(Hostile which) {
    switch (which) {
        case kSelfCall: return "self-calling sub-picture";
        case kFanOut4: return "16-level fan-out of 4 (instruction budget)";
        case kFanOut3: return "16-level fan-out of 3 (instruction budget)";
        case kFanOut2: return "16-level fan-out of 2 (within the bounds)";
        case kOversized: return "metafile of 80 KB (size limit)";
        case kLargest: return "metafile of 65516 bytes (embedded)";
    }
    return "";
}

void BM_HostilePicture(benchmark::State& state) {
    auto which = static_cast<Hostile>(state.range(0));
    picf::testing::ScratchDir dir;
    const std::string pic = dir.File("hostile.pic");
    const std::string out = dir.File("out.rtf");
    picf::testing::WriteFileBytes(pic, Picture(which));
    picf::Status status = 0;
    for (auto _ : state) {
        status = picf::ImportPic(out.c_str(), 1, picf::FilterMessageModule(), 0, pic.c_str());
        benchmark::DoNotOptimize(status);
    }
    char label[96];
    std::snprintf(label, sizeof label, "%s: status 0x%04X", Name(which), static_cast<unsigned>(status));
    state.SetLabel(label);
}
BENCHMARK(BM_HostilePicture)->DenseRange(kSelfCall, kLargest)->Unit(benchmark::kMillisecond);

}  // namespace
