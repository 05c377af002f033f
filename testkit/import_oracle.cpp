/*
 * Judges what an import left behind, from bytes and statuses passed in, without keeping state
 * between calls. For the output file, the mode and the old contents give the offset of the new
 * record; its header is checked there, and the rest of the file is then decoded as a metafile. A
 * separate part predicts which statuses an import may return when one recorded host call fails.
 * The checks stop at the first problem and return its description.
 */
#include "testkit/import_oracle.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "metafile/cgm_decoder.h"
#include "pic/pic_context.h"

namespace picf::oracle {

namespace {

constexpr std::uint32_t kRecordSize = 18;
// The largest record length allowed below, 65535, less the 18 bytes of the record header.
constexpr std::uint32_t kMetafileLimit = 65517;

const std::uint8_t kMetafileStart[20] = {0x00, 0x2D, 0x0C, 0x54, 0x45, 0x4D, 0x50, 0x4D, 0x45, 0x54,
                                         0x41, 0x2E, 0x47, 0x4D, 0x46, 0x00, 0x10, 0x22, 0x00, 0x01};

// Low byte first: the bytes 93 FF give 0xFF93. The range is not checked here, so callers must make
// sure that both bytes exist.
std::uint16_t Le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    // The bytes are widened to unsigned before the shift, as a high byte moved up 24 places would
    // not fit a signed int.
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(v));
    return text;
}

// One record and its metafile from `at` to the end of the file.
std::string CheckRecordAt(const Bytes& file, std::size_t at, Bytes* metafileOut) {
    // This comes first because the field reads below rely on a full header being present.
    if (file.size() < at + kRecordSize) return "no complete record at offset " + std::to_string(at);
    if (Le16(file, at) != 0xFF93) return "record signature " + Hex(Le16(file, at));
    std::uint32_t length = Le32(file, at + 2);
    std::size_t rest = file.size() - at;
    // The length counts the header and must reach the end of the file, so trailing bytes are an
    // error too. In a created file of 1020 bytes the record at offset 2 must state 1018, which
    // leaves a metafile of 1000.
    if (length != rest) {
        return "record length " + std::to_string(length) + " but " + std::to_string(rest) +
               " bytes follow from the record on";
    }
    if (length > 65535) return "record length " + std::to_string(length) + " above 65535";
    if (Le16(file, at + 6) != 1 || Le16(file, at + 8) != 0) return "record fixed fields not 1 and 0";
    if (Le16(file, at + 10) != 3200 || Le16(file, at + 12) != 2311) return "record extent not 3200 x 2311";
    Bytes metafile(file.begin() + static_cast<std::ptrdiff_t>(at + kRecordSize), file.end());
    std::string problem = CheckMetafile(metafile);
    if (!problem.empty()) return problem;
    // Handed over after all checks have passed; on a problem the caller's bytes stay as they were.
    if (metafileOut != nullptr) *metafileOut = std::move(metafile);
    return {};
}

}  // namespace

std::optional<Bytes> ReadIfExists(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An existing empty file gives an empty vector, not nullopt, so CheckOutput still sees it as a
    // file left behind.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string CheckMetafile(const Bytes& metafile) {
    if (metafile.size() > kMetafileLimit) return "metafile of " + std::to_string(metafile.size()) + " bytes";
    // The size test guards the comparison, which reads 20 bytes of the metafile.
    if (metafile.size() < sizeof kMetafileStart ||
        !std::equal(std::begin(kMetafileStart), std::end(kMetafileStart), metafile.begin())) {
        return "metafile does not begin with the prologue";
    }
    CgmDecodeResult decoded = DecodeCgm(metafile.data(), metafile.size());
    if (!decoded.ok) {
        return "malformed metafile at offset " + std::to_string(decoded.errorOffset) + ": " + decoded.error;
    }
    if (decoded.elements.empty() || decoded.elements.back().elementClass != 0 || decoded.elements.back().id != 2) {
        return "metafile does not end with END METAFILE";
    }
    return {};
}

std::string CheckOutput(bool createMode, const std::optional<Bytes>& before, const std::optional<Bytes>& after,
                        bool added, Bytes* metafileOut) {
    if (!added) {
        if (createMode) {
            if (after.has_value())
                return "create mode left an output file of " + std::to_string(after->size()) + " bytes";
            return {};
        }
        if (!after.has_value()) return "the existing output file is gone";
        // In append mode the caller must supply the earlier contents, as they are read here
        // without a test.
        if (*after != *before) return "the existing output file was changed";
        return {};
    }
    if (!after.has_value()) return "no output file";
    const Bytes& file = *after;
    if (createMode) {
        if (file.size() < 2 || file[0] != 0x01 || file[1] != 0x00) return "created file lacks the leading word 1";
        return CheckRecordAt(file, 2, metafileOut);
    }
    if (!before.has_value()) return "append mode without an existing output file";
    const Bytes& old = *before;
    // The file must have grown by at least one byte, which also keeps the read of the pad byte
    // below within range.
    if (file.size() <= old.size() || !std::equal(old.begin(), old.end(), file.begin())) {
        return "appending changed what the file held before";
    }
    std::size_t at = old.size();
    // An old file of 3 bytes needs the pad at offset 3 and the record at 4; one of 2 bytes has the
    // record at 2 directly.
    if (at % 2 != 0) {
        if (file[at] != 0x3F) return "no pad byte 0x3F after an odd-length file";
        ++at;
    }
    return CheckRecordAt(file, at, metafileOut);
}

std::string CheckShown(Status status, unsigned hookCalls) {
    bool shown = (status & STATUS_SHOWN) != 0;
    if (shown && hookCalls != 1) {
        return "status " + Hex(status) + " shown " + std::to_string(hookCalls) + " times";
    }
    if (!shown && hookCalls != 0) return "status " + Hex(status) + " unshown but the hook was called";
    return {};
}

Status ReportedStatus(Status failure) {
    // The shown bit is removed first, so the result depends on the package and code alone and not
    // on how the failure was marked.
    Status status = WithoutShown(failure);
    Status package = status & PIC_PKG_MASK;
    return package == PKG_PICFILTER || package == PIC_PKG_WORKSTATION ? WithShown(status) : status;
}

std::vector<Status> ExpectedStatuses(const std::vector<testing::Call>& calls, std::size_t index, HostFile picFile,
                                     Status injected, PicSeeks seeks) {
    using testing::Op;
    const testing::Call& call = calls[index];
    switch (call.op) {
        case Op::FileOpenRead: return {injected};
        case Op::FileOpen:
        case Op::FileCreate:
        case Op::FileCreateUnique:
        case Op::FileReplace:
        case Op::FileCommit:
        case Op::FileSize:
        case Op::FileRead:
        case Op::FileWrite:
        case Op::FileTruncate:
        case Op::StructWrite:
        case Op::ReadFontPreferences: return {ReportedStatus(injected)};
        case Op::FileSeek:
            // Seeks share one operation, so the handle decides: a failed seek in a file other than
            // the picture ends the import with that failure.
            if (call.handle != picFile) return {ReportedStatus(injected)};
            if (seeks == PicSeeks::InPlace) return {PIC_STATUS_OK};
            return {PIC_STATUS_OK, PIC_INVALID_SHOWN, PIC_HOST_READ_PAST_END};
        case Op::MemAlloc:
            if (call.tag == TAG_TEXT) return {PIC_STATUS_OK};
            return {ReportedStatus(injected)};
        case Op::MemLock:
            // The lock of a text block is recognised by the call just before it, the allocation
            // with the text tag. The index test keeps the first call from looking back past the
            // start.
            if (index > 0 && calls[index - 1].op == Op::MemAlloc && calls[index - 1].tag == TAG_TEXT)
                return {PIC_STATUS_OK};
            return {PIC_HOST_OUT_OF_MEMORY};
        default: return {PIC_STATUS_OK};
    }
}

}  // namespace picf::oracle
