// libFuzzer target over the conversion from memory: the input's first
// byte chooses the settings and the caller's buffer, the rest is the PIC
// picture (see fuzz_convert.h). Beyond the sanitizers, every input must
// pass the checks of RunConvertFuzzInput.

#include <cstdio>
#include <cstdlib>

#include "testkit/fuzz_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint16_t status = 0;
    std::string problem = picf::fuzzing::RunConvertFuzzInput(data, size, &status);
    if (!problem.empty()) {
        std::fprintf(stderr, "conversion check failed (status 0x%04X): %s\n", static_cast<unsigned>(status),
                     problem.c_str());
        std::abort();
    }
    return 0;
}
