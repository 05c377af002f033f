#include "metafile/cgm_bytes.h"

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

bool ReadCgmString(const std::vector<std::uint8_t>& params, std::size_t at, std::string& text, std::size_t* end) {
    CgmStringScan scan = ScanCgmString(params.data(), params.size(), at, &text);
    if (scan.fault != CgmStringFault::None) return false;
    if (end != nullptr) *end = scan.end;
    return true;
}

}  // namespace picf
