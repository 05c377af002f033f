/*
 * Reads and writes the strings and real numbers of a binary metafile as big-endian bytes. A string
 * has either a count byte below 255, or the byte 255 followed by partitions, each led by a word
 * whose top bit says that another follows. Reals are fixed point, split into equal whole and
 * fraction halves, or floating point of 32 or 64 bits. The writers append to the caller's vector,
 * and the scanner reports a fault instead of reading past the end.
 */
#include "metafile/cgm_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace picf {

namespace {

CgmStringScan StringFault(CgmStringFault fault, std::size_t length = 0, std::size_t left = 0) {
    CgmStringScan scan;
    scan.fault = fault;
    scan.length = length;
    scan.left = left;
    return scan;
}

// Appends bytes[at, at + length) to text, when there is a text.
void TakeBytes(const std::uint8_t* bytes, std::size_t at, std::size_t length, std::string* text) {
    if (text != nullptr) text->append(reinterpret_cast<const char*>(bytes + at), length);
}

}  // namespace

// On a fault `text` may already hold the partitions read before it, and `end` is not set by the
// scan. A null `text` only measures the string.
CgmStringScan ScanCgmString(const std::uint8_t* bytes, std::size_t size, std::size_t at, std::string* text) {
    if (text != nullptr) text->clear();
    if (at >= size) return StringFault(CgmStringFault::NoCountByte);
    const std::size_t count = bytes[at++];
    if (count < 255) {
        if (size - at < count) return StringFault(CgmStringFault::CountPastEnd, count);
        TakeBytes(bytes, at, count, text);
        CgmStringScan scan;
        scan.end = at + count;
        return scan;
    }
    bool more = true;
    while (more) {
        // `at` never passes `size`, so the subtraction cannot wrap. Each round consumes at least
        // these two bytes, so even empty partitions cannot loop forever.
        if (size - at < 2) return StringFault(CgmStringFault::NoLengthWord);
        const std::uint16_t word = BigWord(bytes + at);
        at += 2;
        more = (word & 0x8000u) != 0;
        const std::size_t length = word & 0x7FFFu;
        if (size - at < length) return StringFault(CgmStringFault::PartitionPastEnd, length, size - at);
        TakeBytes(bytes, at, length, text);
        at += length;
    }
    CgmStringScan scan;
    scan.end = at;
    return scan;
}

// The caller must have bits / 8 bytes at `p`; no size is checked here.
double RealAt(const std::uint8_t* p, CgmRealFormat format) {
    const unsigned half = format.bits / 2;
    if (format.fixed) {
        const double whole = SignedAt(p, half);
        const double fraction = UnsignedAt(p + half / 8, half);
        // The fraction is unsigned and always adds: with 16-bit halves, -1.25 is stored as -2 and
        // 49152, giving -2 + 0.75.
        return whole + fraction / std::ldexp(1.0, static_cast<int>(half));
    }
    if (format.bits == 32) {
        const std::uint32_t raw = UnsignedAt(p, 32);
        float value = 0;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    const std::uint64_t raw = (std::uint64_t{UnsignedAt(p, 32)} << 32) | UnsignedAt(p + 4, 32);
    double value = 0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

// Every refusal comes before the first push, so `out` is unchanged when this returns false.
bool PushReal(std::vector<std::uint8_t>& out, double value, CgmRealFormat format) {
    if (!std::isfinite(value)) return false;
    const unsigned half = format.bits / 2;
    if (format.fixed) {
        const double scale = std::ldexp(1.0, static_cast<int>(half));
        double whole = std::floor(value);
        double fraction = std::round((value - whole) * scale);
        // Rounding can reach a full unit: with 16-bit halves, 0.999999 gives 65536, which does not
        // fit the field and carries to whole 1, fraction 0.
        if (fraction >= scale) {
            whole += 1;
            fraction = 0;
        }
        // Tested after the carry, so a value rounded up to 32768 is refused for 16-bit halves.
        const double most = std::ldexp(1.0, static_cast<int>(half) - 1);
        if (whole < -most || whole >= most) return false;
        // Goes through a signed integer because converting a negative double straight to an
        // unsigned type is undefined.
        PushBits(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(whole)), half);
        PushBits(out, static_cast<std::uint32_t>(fraction), half);
        return true;
    }
    if (format.bits == 32) {
        if (std::fabs(value) > std::numeric_limits<float>::max()) return false;
        const float narrow = static_cast<float>(value);
        std::uint32_t raw = 0;
        std::memcpy(&raw, &narrow, sizeof raw);
        PushBits(out, raw, 32);
        return true;
    }
    std::uint64_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    PushBits(out, static_cast<std::uint32_t>(raw >> 32), 32);
    PushBits(out, static_cast<std::uint32_t>(raw & 0xFFFFFFFFu), 32);
    return true;
}

void PushCgmString(std::vector<std::uint8_t>& out, const std::string& text) {
    if (text.size() < 255) {
        out.push_back(static_cast<std::uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        return;
    }
    out.push_back(255);
    std::size_t done = 0;
    do {
        // 40000 bytes become a partition of 32767 under the word 0xFFFF, then one of 7233 under
        // 0x1C41.
        const std::size_t chunk = std::min<std::size_t>(text.size() - done, 0x7FFF);
        const bool more = done + chunk < text.size();
        PushWord(out, static_cast<std::int32_t>((more ? 0x8000u : 0u) | chunk));
        out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(done),
                   text.begin() + static_cast<std::ptrdiff_t>(done + chunk));
        done += chunk;
    } while (done < text.size());
}

bool ReadCgmString(const std::vector<std::uint8_t>& params, std::size_t at, std::string& text, std::size_t* end) {
    CgmStringScan scan = ScanCgmString(params.data(), params.size(), at, &text);
    if (scan.fault != CgmStringFault::None) return false;
    if (end != nullptr) *end = scan.end;
    return true;
}

}  // namespace picf
