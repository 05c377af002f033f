// libFuzzer target over reading and drawing a metafile as the tool's
// render command does: the binary encoding at every precision and the
// clear-text encoding, then the preview of every picture. Beyond the
// sanitizers, every input must pass the checks of RunMetafileFuzzInput.

#include <cstdio>
#include <cstdlib>

#include "testkit/fuzz_metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problem = picf::fuzzing::RunMetafileFuzzInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "metafile check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
