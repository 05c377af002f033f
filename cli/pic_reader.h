// A reader of PIC pictures for what the tool tells about them (identify,
// text, the words of a failure): the 17-byte signature, then a stream of
// 4-bit digits, high nibble first, each instruction an opcode digit and its
// operands. The walk counts the instructions of the picture's main stream
// up to its end instruction and collects its texts; it does not follow
// sub-picture calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pic2cgm {

inline constexpr std::size_t PIC_SIGNATURE_BYTES = 17;

// The opcodes that have a meaning of their own.
inline constexpr unsigned PIC_OP_SUB_PICTURE = 5;
inline constexpr unsigned PIC_OP_END = 6;
inline constexpr unsigned PIC_OP_TEXT = 8;

// What the walk found in a picture.
struct PicSummary {
    bool signature = false;  // the file begins with the 17-byte signature
    bool ended = false;      // the main stream reached its end instruction within the file
    std::string error;       // when not ended: where the data stop ("the data end inside a line at byte 40")
    std::array<std::uint32_t, 16> counts{};  // instructions by opcode, the end among them
    std::vector<std::string> texts;          // each text's bytes as the picture holds them, in order
};

// True when `bytes` begins with the PIC signature.
bool HasPicSignature(const std::vector<std::uint8_t>& bytes);

// Walks the main stream of a picture (see above). Without the signature
// nothing is walked.
PicSummary ReadPicture(const std::vector<std::uint8_t>& bytes);

// The name of an opcode in listings: "move", "line", "polygon", ...;
// "no-op" for 10, 14 and 15.
const char* PicInstructionName(unsigned opcode);

}  // namespace pic2cgm
