/*
 * Builds the reference bytes for a metafile, runs one conversion over a picture on disk, and
 * strips the checked frame from the result. Convert makes a scratch directory and hands it to
 * RunCheckPicHeader, whose metafile bytes can then go to Body, which compares both ends with
 * ExpectedPrologue and kEpilogue as hex text. ContextOver serves tests that need a context filled
 * directly from memory, with no file opened.
 */
#include "tests/support/core_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cgm/cgm_writer.h"
#include "pic/transform.h"
#include "testkit/fault_host.h"

namespace picf::testing {

std::string Hex(const std::uint8_t* data, std::size_t size) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0) s += ' ';
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 0xF];
    }
    return s;
}

std::string Hex(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

namespace {

// The low five bits of the header give the parameter length, counting the count byte but not the
// pad. "TEMPMETA.GMF" has 12 characters, so 0x002D carries 13, and the odd length needs a zero
// byte to end on a word boundary.
void PutString(Cgm& cgm, std::int32_t header, const std::string& s, bool pad) {
    cgm.Word(header).Byte(static_cast<std::uint8_t>(s.size()));
    for (char c : s) cgm.Byte(static_cast<std::uint8_t>(c));
    if (pad) cgm.Byte(0);
}

}  // namespace

Bytes ExpectedPrologue() {
    Cgm c;
    PutString(c, 0x002D, "TEMPMETA.GMF", true);
    c.Words({0x1022, 1});
    PutString(c, 0x105D, "Vellumine Metafile Version 1", true);
    c.Words({0x1062, 0});
    c.Words({0x1082, 16});
    c.Words({0x10A6, 1, 16, 16});
    c.Words({0x10C2, 16});
    c.Words({0x1102, 16});
    c.Words({0x1122, 16});
    // METAFILE ELEMENT LIST: 48 (class, id) pairs.
    const std::vector<std::pair<int, std::vector<int>>> classes = {
        {0, {1, 2, 3, 4, 5}},
        {1, {1, 2, 3, 4, 5, 6, 8, 9}},
        {2, {1, 2, 3, 4, 6}},
        {3, {1, 4, 6}},
        {4, {1, 3, 4, 7, 11, 12, 15, 16, 17, 18, 19}},
        {5, {2, 3, 4, 6, 7, 8, 10, 14, 15, 16, 18, 22, 23, 24}},
        {6, {1}},
        {7, {2}},
    };
    // Length bits of 31 announce the long form, with the real length in the next word: 2 bytes for
    // the pair count plus 48 pairs of 4 bytes make 194. Adding or dropping a pair changes both
    // numbers.
    c.Words({0x117F, 194, 48});
    for (const auto& cls : classes)
        for (int id : cls.second) c.Words({cls.first, id});
    PutString(c, 0x006E, "PrettyPicture", false);
    c.Words({0x2026, 0, 0, 0});
    c.Words({0x2042, 0});
    c.Words({0x2062, 0});
    c.Words({0x2082, 0});
    c.Words({0x20C8, 0, 0, 3200, 2311});
    c.Words({0x0080});
    c.Words({0x3022, 16});
    c.Words({0x3082, 1});
    c.Words({0x30C2, 0});
    c.Words({0x5082, 7});
    c.Words({0x5042, 1});
    c.Words({0x5062, 1});
    c.Words({0x5142, 1});
    c.Words({0x51C2, 1});
    c.Words({0x524C, 1, 1, 0, 0, 0, 0});
    c.Words({0x51E2, 1231});
    c.Words({0x5208, 0, 1231, 1231, 0});
    return c.bytes();
}

Conversion RunCheckPicHeader(const ScratchDir& dir, const Bytes& file, const Fonts& fonts) {
    Conversion result;
    WriteFileBytes(dir.File("in.pic"), file);
    HostFile pic = 0;
    // The bare name resolves against the current directory, so `dir` has to be that directory. If
    // the open fails, the returned status is still 0 and only the EXPECT records the failure.
    Status open = HostFileOpenRead("in.pic", &pic);
    EXPECT_EQ(open, 0);
    if (open != 0) return result;
    TempMetafile metafile{};
    result.status = CheckPicHeader(DefaultHostContext(), pic, fonts.table, fonts.map, metafile);
    HostFileClose(pic);
    // A nonzero handle is what counts as created; it is closed before the file is read back and
    // deleted.
    if (metafile.handle != 0) {
        HostFileClose(metafile.handle);
        result.created = true;
    }
    std::string path = dir.File(TempMetafileName);
    EXPECT_EQ(FileExists(path), result.created) << "the temporary metafile exists exactly when it was created";
    if (FileExists(path)) {
        result.metafile = ReadFileBytes(path);
        HostFileDelete(TempMetafileName);
    }
    return result;
}

Conversion Convert(const Bytes& file, const Fonts& fonts) {
    ScratchDir dir;
    return RunCheckPicHeader(dir, file, fonts);
}

Bytes Body(const Bytes& metafile) {
    static const Bytes kPrologue = ExpectedPrologue();
    // Keeps the offsets below within the buffer. A metafile of exactly prologue plus epilogue
    // passes and gives an empty body.
    if (metafile.size() < kPrologue.size() + kEpilogue.size()) {
        ADD_FAILURE() << "metafile of " << metafile.size() << " bytes has no complete frame";
        return {};
    }
    EXPECT_EQ(Hex(metafile.data(), kPrologue.size()), Hex(kPrologue)) << "prologue";
    EXPECT_EQ(Hex(metafile.data() + metafile.size() - 4, 4), Hex(kEpilogue)) << "epilogue";
    return Bytes(metafile.begin() + static_cast<std::ptrdiff_t>(kPrologue.size()), metafile.end() - 4);
}

PicContext ContextOver(const Bytes& data) {
    PicContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.host = &DefaultHostContext();
    EXPECT_LE(data.size(), PIC_BUFFER_SIZE);
    if (!data.empty()) std::memcpy(ctx.buffer, data.data(), data.size());
    // The size includes the signature, though the buffer starts after it. With the position at the
    // end and no bytes left, the buffered data is all there is: 10 bytes give 20 nibbles.
    ctx.fileSize = static_cast<std::uint32_t>(PIC_SIGNATURE_SIZE + data.size());
    ctx.filePos = ctx.fileSize;
    ctx.bytesLeft = 0;
    ctx.nibbleIndex = 0;
    ctx.nibblesLeft = static_cast<std::uint16_t>(2 * data.size());
    ctx.xDigits = 4;
    ctx.yDigits = 4;
    ctx.subIndexDigits = 1;
    SetIdentity(ctx.pointMatrix);
    SetIdentity(ctx.pendingMatrix);
    // Same value as the character height and orientation vectors in ExpectedPrologue.
    ctx.charWidth = 1231;
    ctx.charHeight = 1231;
    return ctx;
}

}  // namespace picf::testing
