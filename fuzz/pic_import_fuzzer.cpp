// libFuzzer target over the whole import: the input's first byte chooses
// the host settings, the rest is the PIC picture (see fuzz_import.h).
// Beyond the sanitizers, every input must pass the checks of RunFuzzInput.

#include <cstdio>
#include <cstdlib>

#include "testkit/fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint16_t status = 0;
    std::string problem = picf::fuzzing::RunFuzzInput(data, size, &status);
    if (!problem.empty()) {
        std::fprintf(stderr, "import check failed (status 0x%04X): %s\n", static_cast<unsigned>(status),
                     problem.c_str());
        std::abort();
    }
    return 0;
}
