// One conversion from memory driven by a fuzz input, with every check that
// must hold whatever the bytes. Shared by the libFuzzer target over
// PicFilterConvert and the test that replays its seeds and kept inputs.
//
// Input layout: as the import's (fuzz_import.h), byte 0 the settings and
// the rest the picture, with bits 3-4 choosing the caller's buffer in
// place of the output file:
//   bits 3-4  0: room for any metafile (PIC_METAFILE_BUFFER_SIZE bytes),
//             1: no buffer (a query of the size), 2: 1,024 bytes,
//             3: 65,536 bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace picf::fuzzing {

// The caller's buffer capacity that bits 3-4 of the settings byte choose.
std::uint32_t ConvertCapacity(std::uint8_t settings);

// Converts the input through PicFilterConvert. Returns an empty string
// when every check holds, else what failed: the status is one these bytes
// may give, a buffer too small is told the size it needs, a failure
// writes nothing to the caller's buffer and a success nothing past the
// metafile, the message is there exactly for a status with bit 15 set,
// and a metafile is well-formed and fits one metafile record (the import
// target compares the conversion from memory with the import).
// `statusOut` receives the status.
std::string RunConvertFuzzInput(const std::uint8_t* data, std::size_t size, std::uint16_t* statusOut = nullptr);

}  // namespace picf::fuzzing
