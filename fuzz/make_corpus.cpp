// Writes the fuzz target's seed corpus: small pictures that reach every
// instruction, text with and without translation, sub-pictures with the
// table, the bounds, several chunks and broken files, each behind a
// settings byte (see fuzz_import.h).
//
//   make_corpus DIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/sample_pictures.h"
#include "testkit/pic_builder.h"

using picf::testing::PicBuilder;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Settings bits of the first input byte.
constexpr std::uint8_t kTranslate = 0x01;
constexpr std::uint8_t kOneFont = 0x02;
constexpr std::uint8_t kNoFont = 0x04;
// Both font bits together (0x02 | 0x04 = 0x06) are a choice of their own, not one font plus none.
constexpr std::uint8_t kBuiltInFonts = 0x06;
constexpr std::uint8_t kCreate = 0x08;
constexpr std::uint8_t kOddAppend = 0x10;
constexpr std::uint8_t kCodePage850 = 0x20;
constexpr std::uint8_t kUnmappedFont = 0x40;
constexpr std::uint8_t kRaw = 0x80;

// The name is also the output file's name, so a second seed with the same name would overwrite the
// first.
struct Seed {
    std::string name;
    std::uint8_t settings;
    Bytes body;  // picture data, or the whole file with kRaw
};

Bytes Data(const PicBuilder& b) { return b.Data(); }

// The picture data of a whole PIC file.
Bytes PictureData(const Bytes& file) { return Bytes(file.begin() + 17, file.end()); }

// Leaves out the closing End, which main adds except for the seed that tests a picture without
// one.
PicBuilder Drawing() {
    PicBuilder b;
    b.Move(100, 200).Line(300, 400).Line(0xFFFF, 0).Colour(3).Colour(9).Font(1).Font(2).Font(0);
    b.CharSize(40, 60).Reset().Digit(10).Digit(14).Digit(15);
    b.Polygons(false, {{{0, 0}, {10, 0}, {10, 10}}});
    b.Polygons(true, {{{5, 5}}, {{1, 2}, {3, 4}}});
    return b;
}

// Sub-picture table under a polygon, then the sub-pictures.
PicBuilder SubPictures() {
    PicBuilder b;
    // Where the sub-pictures start is known only once they are built, so the table is reserved
    // first and SetTableEntry fills it in later.
    b.ReserveTable();
    b.Scale(0x0200, 0x0100).Sub(0).Rotate(90).Sub(1).Reset().Sub(0).Line(50, 50).End();
    // A table entry is a byte offset, but instructions are made of digits and may stop inside a
    // byte.
    b.AlignToByte();
    b.SetTableEntry(0, b.ByteOffset());
    // Calls sub-picture 1 before its own End, so 1 is reached both directly and two calls deep.
    b.Colour(2).Move(10, 10).Line(20, 30).CharSize(10, 20).Sub(1).End();
    b.AlignToByte();
    b.SetTableEntry(1, b.ByteOffset());
    b.Text(0, 1, "in a sub-picture").Line(5, 5).End();
    return b;
}

PicBuilder SelfCall() {
    PicBuilder b;
    b.ReserveTable();
    b.Sub(0).End();
    b.AlignToByte();
    b.SetTableEntry(0, b.ByteOffset());
    // Calls itself ahead of its End, so simply following the calls would never reach that End.
    b.Line(1, 1).Sub(0).End();
    return b;
}

// Over two chunks: a text right after the first chunk boundary and a
// sub-picture call once the second chunk is loaded.
PicBuilder MultiChunk() {
    PicBuilder b;
    b.ReserveTable();
    // At two digits to a byte this fills up to 1030 bytes (2060 digits); the last line may run
    // past that.
    for (unsigned i = 0; b.DigitCount() < 2 * 1030; ++i) b.Line(i, i * 2);
    // The body of sub-picture 0 comes after the second run of lines, so the call leaves this
    // stretch and has to return to it.
    b.Text(0, 7, "after the boundary").Sub(0);
    for (unsigned i = 0; b.DigitCount() < 2 * 2100; ++i) b.Move(i, 1).Line(i, 2);
    b.End();
    b.AlignToByte();
    b.SetTableEntry(0, b.ByteOffset());
    b.Line(9, 9).Text(1, 2, "sub").End();
    return b;
}

PicBuilder Texts() {
    PicBuilder b;
    b.Move(100, 200).CharSize(100, 120);
    unsigned codes[] = {0, 1, 2, 3, 4, 5, 7, 8, 15};
    unsigned r = 0;
    // The first argument cycles over the nine codes as 0, 1, 2, 3, 4, 0, 1, 2, 3.
    for (unsigned code : codes) b.Text(r++ % 5, code, "AB");
    b.Text(1, 2, "");
    // The single digit shifts the text after it by half a byte.
    b.Digit(10).Text(0, 1, "odd opcode position", 0xF);
    return b.End();
}

PicBuilder TranslatedTexts() {
    PicBuilder b;
    std::string accented;
    // Runs through 0x81 to 0x94 seven times (7 * 20 = 140), all of them outside ASCII.
    for (int i = 0; i < 140; ++i) accented += static_cast<char>(0x81 + (i % 20));
    // The first literal is split before its "e" because a hex escape takes in every hex digit that
    // follows it.
    b.Move(10, 10)
        .Text(0, 7,
              "Gr\x81\xE1"
              "e")
        .Text(0, 7, accented)
        .Text(2, 8, std::string(260, 'x'));
    return b.End();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    Bytes signature = picf::testing::PicSignatureBytes();
    Bytes badSignature = signature;
    // Changes only the last of the 17 bytes, so a comparison that stopped early would miss it.
    badSignature[16] = 0x07;

    std::vector<Seed> seeds = {
        {"end-only", kCreate, Data(PicBuilder().End())},
        {"end-only-append-odd", kOddAppend, Data(PicBuilder().End())},
        {"drawing", kCreate, Data(Drawing().End())},
        {"drawing-one-font-append", kOneFont | kUnmappedFont, Data(Drawing().End())},
        {"drawing-no-end", kCreate, Data(Drawing())},
        {"no-fonts", kNoFont | kCreate, Data(Drawing().End())},
        {"built-in-fonts", kBuiltInFonts, Data(Drawing().End())},
        {"operand-cut", kCreate, Data(PicBuilder().Digit(2).Field(1, 4))},
        {"polygons-max", kCreate,
         Data(PicBuilder()
                  .Polygons(true, std::vector<std::vector<std::pair<unsigned, unsigned>>>(
                                      2, std::vector<std::pair<unsigned, unsigned>>(256, {1, 2})))
                  .End())},
        {"texts", kCreate, Data(Texts())},
        {"texts-translated", kCreate | kTranslate, Data(TranslatedTexts())},
        {"texts-translated-850", kTranslate | kCodePage850, Data(TranslatedTexts())},
        {"text-unterminated", kCreate, Data(PicBuilder().Text(0, 1, "AB").Digit(0).Digit(0))},
        {"subpictures", kCreate, Data(SubPictures())},
        {"subpictures-translated", kTranslate, Data(SubPictures())},
        {"self-call", kCreate, Data(SelfCall())},
        {"oversized", kCreate, PictureData(picf::testing::OversizedPicture())},
        {"multi-chunk", kCreate, Data(MultiChunk())},
        {"raw-empty", kRaw | kCreate, {}},
        {"raw-short", kRaw | kCreate, Bytes(signature.begin(), signature.begin() + 9)},
        {"raw-signature-only", kRaw | kCreate, signature},
        {"raw-bad-signature", kRaw | kCreate, badSignature},
    };

    for (const Seed& seed : seeds) {
        Bytes file;
        // The settings byte is there even when the body is empty: raw-empty becomes the single
        // byte 0x88 (0x80 | 0x08).
        file.push_back(seed.settings);
        file.insert(file.end(), seed.body.begin(), seed.body.end());
        // Binary mode keeps line-end bytes in the data unchanged, and truncation leaves no tail of
        // a longer earlier file.
        std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        // A failed open shows here too, since the stream stays in its failed state through the
        // write.
        if (!out) {
            std::fprintf(stderr, "make_corpus: cannot write %s\n", seed.name.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), dir.string().c_str());
    return 0;
}
