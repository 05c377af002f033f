// The rewriting pass from the filter's metafile to the portable form, over
// metafiles that the filter itself writes for a table of pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "metafile/cgm_bytes.h"
#include "metafile/cgm_decoder.h"
#include "metafile/cgm_portable.h"
#include "metafile/code_page.h"
#include "tests/support/chart_picture.h"
#include "tests/support/portable_support.h"

namespace picf::testing {
namespace {

using Points = std::vector<std::pair<unsigned, unsigned>>;

// Letters in steps of 7 through the alphabet: A, H, O, V, C and so on. As 7 and 26 share no
// factor, the pattern repeats only after 26 letters, and 127 is no multiple of 26, so a piece that
// is lost, doubled or swapped when a long text is split changes the joined string.
std::string Letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + (i * 7) % 26));
    return s;
}

// One row of the parameterised suite. The name becomes the last part of the test's name, so it
// must be unique and made of letters and digits. The flag goes to the filter and to the pass
// alike, because both must agree on whether the text is UTF-8 or code page bytes.
struct PictureCase {
    std::string name;
    PicBuilder pic;
    bool utf8 = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PictureCase; without it a failure would print the raw bytes of the parameter.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// Builds the table from which each PortablePass test is run once per picture. A new picture added
// here is therefore checked for framing, element list, colours, widths, text and idempotence
// without further code.
std::vector<PictureCase> Pictures() {
    std::vector<PictureCase> cases;
    {
        PicBuilder p;
        p.Line(100, 200);
        for (unsigned d = 0; d < 8; ++d) p.Colour(d).Move(100 * d, 50).Line(100 * d + 80, 900);
        cases.push_back({"LinesInEveryColour", p.End()});
    }
    {
        PicBuilder p;
        Points big;
        // 256 points in a zigzag: x runs from 0 to 2550 in steps of 10 and y alternates between
        // 100 and 400. This makes an element far longer than the short header form can hold. The
        // call before it includes a figure of a single point.
        for (unsigned i = 0; i < 256; ++i) big.push_back({i * 10, (i % 2) * 300 + 100});
        p.Colour(1).Polygons(false, {{{10, 10}, {500, 10}, {250, 400}}});
        p.Colour(2).Polygons(true, {{{600, 10}, {900, 10}, {900, 300}, {600, 300}}, {{1000, 10}}});
        p.Polygons(true, {big});
        cases.push_back({"PolygonsWithAndWithoutEdges", p.End()});
    }
    {
        PicBuilder p;
        p.CharSize(100, 120);
        unsigned y = 200;
        for (unsigned r = 0; r < 4; ++r) {
            for (unsigned b : {1u, 2u, 3u, 4u, 7u, 8u, 5u, 0u}) {
                p.Move(300 + 200 * r, y).Text(r, b, "Ab" + std::to_string(b));
                // Each text stands 37 further along than the one before, from 200 up to 1347, so
                // no two of the 32 combinations share a position and an exchanged pair would show.
                y = y % 2000 + 37;
            }
        }
        // The empty string is the lower edge for the readers of strings below: its count byte
        // would be 0 with nothing after it.
        p.Text(0, 1, "");
        cases.push_back({"TextInEveryAlignmentAndRotation", p.End()});
    }
    {
        PicBuilder p;
        p.Font(0).Text(0, 7, "zero").Font(1).Text(0, 7, "one").Font(9).Text(0, 7, "nine");
        p.CharSize(40, 5000).Text(0, 4, "tall").Scale(200, 200).Reset().Rotate(90);
        cases.push_back({"FontsSizesAndTransforms", p.End()});
    }
    {
        PicBuilder p;
        p.CharSize(20, 40);
        // The lengths sit on both sides of two limits: 127, the longest piece the portable form
        // writes, and 254, the longest string a plain count byte can give, since the value 255
        // announces the long form. 700 needs six pieces.
        for (std::size_t n : {126u, 127u, 128u, 200u, 254u, 255u, 256u, 300u, 700u}) {
            p.Move(10, 10 + static_cast<unsigned>(n)).Text(0, 7, Letters(n));
        }
        cases.push_back({"LongStrings", p.End()});
    }
    {
        PicBuilder p;
        // Code page 437 bytes that become two-byte UTF-8 characters.
        p.Move(10, 10).Text(0, 7, std::string(100, '\x84')).Text(0, 7, "x" + std::string(90, '\x94'));
        // The only picture here with UTF-8 text. The 100 characters take 200 bytes in the exact
        // metafile and 100 in the portable one, so a split decided on the wrong count would give a
        // different number of elements.
        cases.push_back({"LongTranslatedStrings", p.End(), true});
    }
    {
        PicBuilder p;
        // Code page 437: "Übersee", "Stück", a box-drawing character.
        p.Move(10, 10)
            .Text(0, 7,
                  "\x9A"
                  "bersee")
            .Move(10, 300)
            .Text(0, 7,
                  "St\x81"
                  "ck \xB0");
        cases.push_back({"Umlauts", p.End()});
    }
    cases.push_back({"BarChart", ChartPicture()});
    return cases;
}

// An element reduced to what the portable form must keep: element lists
// and the colour, font and character-set declarations are dropped, colour indices become their value, widths
// their whole VDC, the modes and precisions that announce them lose their
// values, TEXT and its APPEND TEXT pieces become one string in Latin-1,
// and TEXT ALIGNMENT becomes its four words.
struct Kept {
    // Elements are compared by class, id and reduced parameters only; offset and header form are
    // left out because the pass may change both without changing the meaning.
    unsigned elementClass;
    unsigned id;
    Bytes params;
    bool operator==(const Kept&) const = default;
};

// Parses a string without the pass's own reader: the count-byte form or
// the long form's partitions.
std::string StringAt(const Bytes& p, std::size_t at) {
    std::string s;
    // A first byte below 255 is the length itself: 02 48 69 reads as "Hi". The value 255 means
    // that 16-bit partition headers follow instead.
    if (p.at(at) != 255)
        return std::string(p.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                           p.begin() + static_cast<std::ptrdiff_t>(at) + 1 + p[at]);
    ++at;
    for (;;) {
        // The low 15 bits give the partition's length and the top bit says that another follows:
        // FF 01 2C is one last partition of 300 bytes. The checked access makes a header cut off
        // by the end of the parameters throw rather than read past them.
        unsigned w = (p.at(at) << 8) | p.at(at + 1);
        at += 2;
        s.append(p.begin() + static_cast<std::ptrdiff_t>(at),
                 p.begin() + static_cast<std::ptrdiff_t>(at + (w & 0x7FFF)));
        at += w & 0x7FFF;
        if ((w & 0x8000) == 0) return s;
    }
}

// Both numbers have to match, since ids are numbered afresh in each class: {1, 4} and {5, 4} are
// different elements.
bool IsOneOf(const RawElement& e, std::initializer_list<std::pair<unsigned, unsigned>> ids) {
    for (const auto& [elementClass, id] : ids) {
        if (e.elementClass == elementClass && e.id == id) return true;
    }
    return false;
}

// `latin1` turns an exact string into the Latin-1 the portable form holds.
std::vector<Kept> KeptElements(const std::vector<RawElement>& elements,
                               const std::function<std::string(const std::string&)>& latin1) {
    std::vector<Kept> kept;
    for (const RawElement& e : elements) {
        // These are what the pass adds or writes anew, so the two metafiles may differ in them.
        // The other tests check their contents and places; here they would only shift the elements
        // that are compared by position.
        if (IsOneOf(e, {{1, 11}, {2, 7}, {5, 34}, {1, 13}, {1, 14}, {1, 15}, {5, 19}, {5, 20}})) continue;
        Kept k{e.elementClass, e.id, e.params};
        // Only the values go. The elements stay in the list, so one that the pass dropped or moved
        // would still be noticed.
        if (IsOneOf(e, {{1, 8}, {2, 3}, {2, 4}})) k.params.clear();
        // MAXIMUM COLOUR INDEX and the colours of lines, markers, text,
        // fills and edges: the index as a 16-bit value.
        if (IsOneOf(e, {{1, 9}, {5, 4}, {5, 8}, {5, 14}, {5, 23}, {5, 29}}) && e.params.size() == 1) {
            // Brings the one-byte index of the portable form to the two bytes of the exact one:
            // {3} becomes {0, 3}. An index that already has two bytes fails the size test above
            // and is kept as it is.
            k.params = {0, e.params[0]};
        }
        if (IsOneOf(e, {{5, 3}}) && e.params.size() == 4) {
            EXPECT_EQ(e.params[2], 0);
            EXPECT_EQ(e.params[3], 0) << "a scaled line width with a fraction";
            // Four bytes are a fixed-point number, a 16-bit whole part and a 16-bit fraction. With
            // the fraction known to be zero, {0, 1, 0, 0} shrinks to {0, 1}, which compares equal
            // to the integer width of the exact metafile.
            k.params.resize(2);
        }
        if (e.elementClass == 4 && (e.id == 4 || e.id == 6)) {
            // Where the string starts: TEXT has x, y and the final flag before it, two bytes each,
            // while APPEND TEXT has only the flag.
            std::size_t head = e.id == 4 ? 6 : 2;
            std::string s = StringAt(e.params, head);
            Bytes p(e.params.begin(), e.params.begin() + static_cast<std::ptrdiff_t>(head));
            if (e.id == 6) {
                EXPECT_FALSE(kept.empty() || kept.back().id != 4) << "APPEND TEXT without TEXT";
                if (kept.empty()) continue;
                Kept& text = kept.back();
                // The joined text takes over the flag of each piece in turn and so ends with that
                // of the last one. An unsplit TEXT holds a final flag of 1, and the joined one has
                // to end up the same to compare equal.
                text.params[4] = p[0];  // the final flag of the last piece
                text.params[5] = p[1];
                text.params.insert(text.params.end(), s.begin(), s.end());
                continue;
            }
            s = latin1(s);
            // The characters follow the head without their count byte or partition headers,
            // because those differ between the forms even when the text is the same.
            p.insert(p.end(), s.begin(), s.end());
            k.params = p;
        }
        if (e.elementClass == 5 && e.id == 18 && e.params.size() == 12) {
            EXPECT_EQ(e.params[6], 0);
            EXPECT_EQ(e.params[7], 0) << "continuous alignment with a fraction";
            EXPECT_EQ(e.params[10], 0);
            EXPECT_EQ(e.params[11], 0) << "continuous alignment with a fraction";
            // Leaves out the two fractions, bytes 6 to 7 and 10 to 11, and so returns to the
            // 8-byte form: {0, 1, 0, 6, 0, 0, 0, 0, 0xFF, 0x88, 0, 0} becomes {0, 1, 0, 6, 0, 0,
            // 0xFF, 0x88}.
            k.params = {e.params[0], e.params[1], e.params[2], e.params[3],
                        e.params[4], e.params[5], e.params[8], e.params[9]};
        }
        kept.push_back(std::move(k));
    }
    return kept;
}

// Holds one picture in both forms, as bytes and as walked elements. The tests on it only read
// these members, and each gets a fixture of its own, so none depends on another having run.
class PortablePass : public ::testing::TestWithParam<PictureCase> {
protected:
    // The order matters: the filter's output feeds the pass, and only then are both walked. A
    // fatal failure in here keeps GoogleTest from running the test body, so the tests may rely on
    // a converted metafile and on unbroken framing.
    void SetUp() override {
        exact_ = ExactMetafile(GetParam().pic, GetParam().utf8);
        ASSERT_FALSE(exact_.empty()) << "the filter did not convert the picture";
        PortableResult result = MakePortableCgm(exact_, DefaultPalette(), PortableText{437, GetParam().utf8});
        ASSERT_TRUE(result.ok) << result.error;
        portable_ = result.metafile;
        auto walkedExact = WalkElements(exact_);
        auto walkedPortable = WalkElements(portable_);
        ASSERT_TRUE(walkedExact && walkedPortable) << "element framing broken";
        exactElements_ = *walkedExact;
        portableElements_ = *walkedPortable;
    }
    Bytes exact_;
    Bytes portable_;
    std::vector<RawElement> exactElements_;
    std::vector<RawElement> portableElements_;
};

// Reads the result with the decoder, which checks more than the framing that SetUp has already
// walked.
TEST_P(PortablePass, DecodesCleanly) {
    CgmDecodeResult decoded = DecodeCgm(portable_.data(), portable_.size());
    EXPECT_TRUE(decoded.ok) << "at " << decoded.errorOffset << ": " << decoded.error;
}

TEST_P(PortablePass, NoPartitionsNoLongStringsNoShortTextAlignment) {
    for (const RawElement& e : portableElements_) {
        EXPECT_FALSE(e.partitioned) << "partitioned element at " << e.offset;
        if (e.elementClass == 5 && e.id == 18) {
            EXPECT_EQ(e.params.size(), 12u) << "TEXT ALIGNMENT at " << e.offset;
        }
        // 0 stands for "no string after a head". The elements whose only parameter is a string
        // also start at 0, which is why they need the separate flag below.
        std::size_t stringAt = 0;
        if (e.elementClass == 4 && e.id == 4) stringAt = 6;
        if (e.elementClass == 4 && e.id == 6) stringAt = 2;
        bool stringOnly = (e.elementClass == 0 && (e.id == 1 || e.id == 3)) || (e.elementClass == 1 && e.id == 2);
        if (stringAt != 0 || stringOnly) {
            // Guards the read of the count byte: an element with no parameters would otherwise be
            // indexed past its end.
            ASSERT_LT(stringAt, e.params.size());
            unsigned count = e.params[stringAt];
            EXPECT_LE(count, 127u) << "string count byte at " << e.offset;
            // The string must be the last thing in its element. A TEXT of "Hi" has 6 + 1 + 2 = 9
            // parameter bytes; more would mean stray data, fewer a count that runs past the end.
            EXPECT_EQ(e.params.size(), stringAt + 1 + count) << "string does not fill element at " << e.offset;
        }
    }
}

TEST_P(PortablePass, ElementListNamesExactlyTheElementsPresent) {
    std::set<std::pair<unsigned, unsigned>> present;
    const RawElement* list = nullptr;
    for (const RawElement& e : portableElements_) {
        // The list itself is recorded as present too, so it has to name {1, 11} among its pairs.
        present.insert({e.elementClass, e.id});
        if (e.elementClass == 1 && e.id == 11) {
            EXPECT_EQ(list, nullptr) << "two element lists";
            list = &e;
        }
    }
    ASSERT_NE(list, nullptr);
    const Bytes& p = list->params;
    ASSERT_GE(p.size(), 2u);
    unsigned count = (p[0] << 8) | p[1];
    // A 16-bit count comes first, then four bytes per pair, two for the class and two for the id.
    // This has to hold before the loop below, which indexes by the count alone.
    ASSERT_EQ(p.size(), 2 + 4 * count);
    std::set<std::pair<unsigned, unsigned>> named;
    for (unsigned i = 0; i < count; ++i) {
        named.insert({(p[2 + 4 * i] << 8) | p[3 + 4 * i], (p[4 + 4 * i] << 8) | p[5 + 4 * i]});
    }
    // The set swallows repeats, so a pair listed twice leaves fewer entries than the count claims;
    // the comparison with the elements present could not show that by itself.
    EXPECT_EQ(named.size(), count) << "a pair named twice";
    EXPECT_EQ(named, present);
}

TEST_P(PortablePass, DeclaresBackgroundAndColourTableAroundPictureBody) {
    std::size_t body = 0;
    for (std::size_t i = 0; i < portableElements_.size(); ++i) {
        if (portableElements_[i].elementClass == 0 && portableElements_[i].id == 4) body = i;
    }
    // Both neighbours of BEGIN PICTURE BODY are read below. The index is unsigned, so body - 1
    // would wrap if the element were missing or came first.
    ASSERT_GT(body, 0u);
    ASSERT_LT(body + 1, portableElements_.size());
    const RawElement& background = portableElements_[body - 1];
    const RawElement& table = portableElements_[body + 1];
    EXPECT_EQ(background.elementClass, 2u);
    EXPECT_EQ(background.id, 7u);
    EXPECT_EQ(background.params, (Bytes{255, 255, 255}));
    EXPECT_EQ(table.elementClass, 5u);
    EXPECT_EQ(table.id, 34u);
    // The table is one element for the whole palette: the starting index 0 and then red, green and
    // blue for each of the 17 colours, 1 + 51 = 52 bytes.
    Bytes expected = {0};  // the first index, in one byte
    for (const Rgb& c : DefaultPalette()) expected.insert(expected.end(), {c.r, c.g, c.b});
    EXPECT_EQ(table.params, expected);
}

TEST_P(PortablePass, KeepsEverythingElse) {
    const bool utf8 = GetParam().utf8;
    // Only the exact side needs a conversion, by the same choice that SetUp gave to the pass. The
    // portable side is taken as it stands, so text that the pass left unconverted shows up as a
    // difference.
    std::vector<Kept> before = KeptElements(
        exactElements_, [utf8](const std::string& s) { return utf8 ? Utf8ToLatin1(s) : CodePageToLatin1(s, 437); });
    std::vector<Kept> after = KeptElements(portableElements_, [](const std::string& s) { return s; });
    // Fatal, because the loop pairs elements by position; with one missing, every later pair would
    // be reported as changed. The number in the message counts kept elements, not all those of the
    // metafile.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i], after[i]) << "element " << i << " (class " << before[i].elementClass << " id "
                                       << before[i].id << ") changed";
    }
}

// Colour indices in one byte: COLOUR INDEX PRECISION 8, and every index
// the metafile holds is one byte long.
TEST_P(PortablePass, WritesColourIndicesInOneByte) {
    unsigned precisions = 0;
    for (const RawElement& e : portableElements_) {
        if (IsOneOf(e, {{1, 8}})) {
            ++precisions;
            // The precision is a 16-bit integer, hence two bytes for the value 8. It has to agree
            // with the one-byte indices checked below, or a reader would take the wrong number of
            // bytes for each colour.
            EXPECT_EQ(e.params, (Bytes{0, 8}));
        }
        if (IsOneOf(e, {{1, 9}, {5, 4}, {5, 14}, {5, 23}})) {
            EXPECT_EQ(e.params.size(), 1u) << "colour index at " << e.offset;
        }
    }
    EXPECT_EQ(precisions, 1u);
}

// Line widths and marker sizes in the scaled mode, which readers that know
// no other read: the filter's width of 1 VDC as the factor 1.0.
TEST_P(PortablePass, WritesLineWidthsScaled) {
    unsigned widths = 0;
    for (const RawElement& e : portableElements_) {
        if (IsOneOf(e, {{2, 3}, {2, 4}})) {
            // Mode 1 is scaled. With mode 0, absolute, a reader would take the width that follows
            // for a length in VDC and not for a factor.
            EXPECT_EQ(e.params, (Bytes{0, 1})) << "mode at " << e.offset;
        }
        if (IsOneOf(e, {{5, 3}})) {
            ++widths;
            EXPECT_EQ(e.params, (Bytes{0, 1, 0, 0})) << "LINE WIDTH at " << e.offset;
        }
    }
    // Exactly one, so that the check inside the loop cannot pass merely because no LINE WIDTH was
    // met.
    EXPECT_EQ(widths, 1u);
}

// The Latin-1 declaration stands in the metafile exactly when some text
// holds a character above 0x7F: the character sets at the end of the
// descriptor, their indices at the start of the picture body.
TEST_P(PortablePass, DeclaresLatin1ExactlyWhenTextNeedsIt) {
    bool high = false;
    for (const RawElement& e : portableElements_) {
        if (e.elementClass == 4 && (e.id == 4 || e.id == 6)) {
            // The cast matters where char is signed: there 0xE4 would be -28 and never reach 0x80.
            for (char c : StringAt(e.params, e.id == 4 ? 6 : 2)) high = high || static_cast<std::uint8_t>(c) >= 0x80;
        }
    }
    // Collects the element that stands directly before each declaration. One comparison at the end
    // then checks that the declarations are there, that they are in order and that nothing stands
    // between them.
    std::vector<std::pair<unsigned, unsigned>> around;
    for (std::size_t i = 0; i < portableElements_.size(); ++i) {
        const RawElement& e = portableElements_[i];
        if (IsOneOf(e, {{1, 14}})) {
            // Each set is a 16-bit type, a count byte and the designation: type 0 (94 characters)
            // with "B", then type 1 (96 characters) with "A". The index elements below count from
            // 1, so they choose the first and the second entry of this list.
            EXPECT_EQ(e.params, (Bytes{0, 0, 1, 'B', 0, 1, 1, 'A'})) << "ISO 646, then the Latin-1 supplement";
        }
        if (IsOneOf(e, {{1, 15}})) {
            EXPECT_EQ(e.params, (Bytes{0, 1})) << "basic 8-bit";
        }
        if (IsOneOf(e, {{5, 19}})) {
            EXPECT_EQ(e.params, (Bytes{0, 1})) << "G0: the first set";
        }
        if (IsOneOf(e, {{5, 20}})) {
            EXPECT_EQ(e.params, (Bytes{0, 2})) << "G1: the second set";
        }
        if (IsOneOf(e, {{1, 13}, {1, 14}, {1, 15}, {5, 19}, {5, 20}})) {
            const RawElement& before = portableElements_.at(i - 1);
            around.push_back({before.elementClass, before.id});
        }
    }
    using Pairs = std::vector<std::pair<unsigned, unsigned>>;
    // FONT LIST after the element list; the character sets after it; the
    // indices after the COLOUR TABLE.
    const Pairs declared = {{1, 11}, {1, 13}, {1, 14}, {5, 34}, {5, 19}};
    const Pairs undeclared = {{1, 11}};
    // Without a high character only the font list leaves an entry, the element list before it; a
    // character-set element written without need would add another and fail the comparison.
    EXPECT_EQ(around, high ? declared : undeclared);
}

// A second pass has to replace the element list, background, colour table and declarations, not
// add to them, and must leave one-byte indices and scaled widths alone. Comparing whole metafiles
// catches a doubled element as well as a value converted twice.
TEST_P(PortablePass, IsIdempotent) {
    PortableResult again = MakePortableCgm(portable_, DefaultPalette());
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.metafile, portable_);
}

// The generated name ends in the picture's own, so a single picture can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(FilterPictures, PortablePass, ::testing::ValuesIn(Pictures()),
                         [](const ::testing::TestParamInfo<PictureCase>& param) { return param.param.name; });

// The byte forms, element by element.

std::vector<RawElement> PortableBody(const PicBuilder& pic, bool utf8 = false,
                                     const Palette& palette = DefaultPalette(), std::uint16_t codePage = 437) {
    // Runs a picture through filter, pass and walker and returns just the elements that the
    // picture itself caused. The checks are EXPECT because ASSERT returns without a value and
    // cannot be used in a function that returns one. After a failure the result may be empty, so
    // callers test its size before they index it.
    Bytes exact = ExactMetafile(pic, utf8, codePage);
    EXPECT_FALSE(exact.empty());
    PortableResult result = MakePortableCgm(exact, palette, PortableText{codePage, utf8});
    EXPECT_TRUE(result.ok) << result.error;
    auto elements = WalkElements(result.metafile);
    EXPECT_TRUE(elements.has_value());
    if (!elements) return {};
    // Everything after the fixed attributes of the prologue that follow
    // BEGIN PICTURE BODY (the last is CHARACTER ORIENTATION).
    std::vector<RawElement> body;
    bool inBody = false;
    bool inPrologue = false;
    for (const RawElement& e : *elements) {
        if (e.elementClass == 0 && e.id == 4) {
            inBody = true;
            inPrologue = true;
            continue;
        }
        if (!inBody) continue;
        if (inPrologue) {
            // The first CHARACTER ORIENTATION ends the prologue and is skipped with it. A later
            // one, written for a text, is part of the result.
            inPrologue = !(e.elementClass == 5 && e.id == 16);
            continue;
        }
        if (e.elementClass == 0 && e.id == 5) break;
        body.push_back(e);
    }
    return body;
}

// The code given to the picture's text command and the twelve parameter bytes expected for it: two
// 16-bit enumerations, then two fixed-point numbers of four bytes each.
struct AlignmentCase {
    unsigned code;
    Bytes params;
};

TEST(PortableTextAlignment, EightByteFormBecomesTwelveBytesWithWholeParts) {
    const AlignmentCase cases[] = {
        {1, {0, 1, 0, 6, 0, 0, 0, 0, 0xFF, 0x88, 0, 0}},  // fourth word -charHeight
        {2, {0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},       {3, {0, 3, 0, 6, 0, 0, 0, 0, 0, 1, 0, 0}},  // fourth word 1
        {4, {0, 2, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}},       {7, {0, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
        {8, {0, 3, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const AlignmentCase& c : cases) {
        PicBuilder pic;
        // The height of 120 explains the first case: 0xFF88 is -120 as a signed 16-bit whole part,
        // and the fraction after it stays 0. The minus sign belongs to the whole part alone.
        pic.CharSize(100, 120).Move(100, 200).Text(0, c.code, "Hi").End();
        std::vector<RawElement> body = PortableBody(pic);
        ASSERT_GE(body.size(), 4u) << "code " << c.code;
        // CHARACTER HEIGHT, TEXT ALIGNMENT, CHARACTER ORIENTATION, TEXT.
        EXPECT_EQ(body[1].elementClass, 5u);
        EXPECT_EQ(body[1].id, 18u);
        // Twelve bytes fit the short header, whose length field goes up to 30; the value 31 marks
        // the long form.
        EXPECT_FALSE(body[1].longForm);
        EXPECT_EQ(body[1].params, c.params) << "code " << c.code;
    }
}

struct SplitCase {
    std::size_t length;
    std::vector<std::size_t> pieces;
};

TEST(PortableLongText, SplitsIntoTextAndAppendTextOfAtMost127Bytes) {
    const SplitCase cases[] = {
        {127, {127}},         {128, {127, 1}},       {254, {127, 127}},
        {255, {127, 127, 1}}, {300, {127, 127, 46}}, {700, {127, 127, 127, 127, 127, 65}},
    };
    for (const SplitCase& c : cases) {
        std::string text = Letters(c.length);
        PicBuilder pic;
        pic.Move(321, 654).Text(0, 7, text).End();
        std::vector<RawElement> body = PortableBody(pic);
        // Two attribute elements come before the text, so the pieces start at body[2]. A 300-byte
        // string gives 2 + 3 = 5 elements: a TEXT of 127 bytes and APPEND TEXTs of 127 and 46.
        ASSERT_EQ(body.size(), 2 + c.pieces.size()) << "length " << c.length;
        std::string joined;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const RawElement& e = body[2 + i];
            bool last = i + 1 == c.pieces.size();
            SCOPED_TRACE("length " + std::to_string(c.length) + " piece " + std::to_string(i));
            EXPECT_EQ(e.elementClass, 4u);
            EXPECT_EQ(e.id, i == 0 ? 4u : 6u);
            std::size_t head = i == 0 ? 6 : 2;
            if (i == 0) {
                // The position is 321 = 0x0141 and 654 = 0x028E. Only the first piece carries it;
                // an APPEND TEXT continues where the text before it ended.
                EXPECT_EQ(Bytes(e.params.begin(), e.params.begin() + 4), (Bytes{0x01, 0x41, 0x02, 0x8E}));
            }
            EXPECT_EQ(e.params[head - 2], 0);
            // A flag of 0 tells the reader that more of the string follows. If it were 1 too
            // early, the text would be closed before its remaining pieces.
            EXPECT_EQ(e.params[head - 1], last ? 1 : 0) << "final flag";
            ASSERT_EQ(e.params[head], c.pieces[i]);
            ASSERT_EQ(e.params.size(), head + 1 + c.pieces[i]);
            joined.append(e.params.begin() + static_cast<std::ptrdiff_t>(head) + 1, e.params.end());
        }
        // Sizes alone would not reveal pieces in the wrong order or a byte lost at a cut, so the
        // joined pieces are compared with the original.
        EXPECT_EQ(joined, text);
    }
}

TEST(PortableLongText, AppendTextBytes) {
    PicBuilder pic;
    pic.Move(1, 2).Text(0, 7, Letters(128)).End();
    Bytes exact = ExactMetafile(pic);
    PortableResult result = MakePortableCgm(exact, DefaultPalette());
    ASSERT_TRUE(result.ok);
    const Bytes& m = result.metafile;
    // TEXT: long form, 6 + 1 + 127 = 134 parameter bytes, no pad; then
    // APPEND TEXT in the short form: final 1, count 1, one byte.
    std::string letters = Letters(128);
    // The header word 0x409F is class 4 in the top four bits, id 4 in the next seven and length
    // 31, the mark of the long form; 0x0086 is the real length. Position (1, 2), flag 0 and the
    // count 0x7F follow.
    Bytes text = {0x40, 0x9F, 0x00, 0x86, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x7F};
    text.insert(text.end(), letters.begin(), letters.begin() + 127);
    Bytes append = {0x40, 0xC4, 0x00, 0x01, 0x01, static_cast<std::uint8_t>(letters[127])};
    Bytes expected = text;
    expected.insert(expected.end(), append.begin(), append.end());
    // END PICTURE (class 0, id 5) and END METAFILE (class 0, id 2), both without parameters. They
    // make the expected bytes reach the end of the file, so the comparison can be anchored there
    // whatever the length of the prologue.
    expected.insert(expected.end(), {0x00, 0xA0, 0x00, 0x40});
    ASSERT_GE(m.size(), expected.size());
    EXPECT_EQ(Bytes(m.end() - static_cast<std::ptrdiff_t>(expected.size()), m.end()), expected);
}

// The string of a TEXT or APPEND TEXT in the portable form.
std::string TextOf(const RawElement& e) {
    std::size_t head = e.id == 4 ? 6 : 2;
    // Steps over the count byte without reading it. That works only for the portable form, where a
    // string is never in the long form and fills the rest of its element.
    return std::string(e.params.begin() + static_cast<std::ptrdiff_t>(head) + 1, e.params.end());
}

struct Latin1Case {
    const char* name;
    // Literals in the table are broken after a hexadecimal escape wherever a hexadecimal digit
    // follows, because the escape would take in that digit: in "\x9A" "bersee" the b and the e
    // would become part of the number.
    std::string picture;  // the text as the picture holds it
    std::uint16_t codePage;
    std::string latin1;  // the text of the portable form
};

// The text in ISO 8859-1 from code page 437 or 850, whether the metafile
// holds the code page's bytes or the host's UTF-8 of them; what Latin-1
// lacks is '?'.
TEST(PortableText, IsLatin1FromEitherCodePageAndFromUtf8) {
    // Where the pages differ, 0x9B is a cent sign in 437 and an o with stroke in 850, so the two
    // rows with equal input need different results. A character that Latin-1 lacks gives one '?'
    // even where its UTF-8 form has several bytes, as 0xB0 does with three.
    const Latin1Case cases[] = {
        {"umlauts 437",
         "\x9A"
         "bersee St\x81"
         "ck F\x84\x81",
         437,
         "\xDC"
         "bersee St\xFC"
         "ck F\xE4\xFC"},
        {"umlauts 850",
         "\x9A"
         "bersee St\x81"
         "ck F\x84\x81",
         850,
         "\xDC"
         "bersee St\xFC"
         "ck F\xE4\xFC"},
        {"where the pages differ", "\x9B\x9D\xE1", 437, "\xA2\xA5\xDF"},
        {"where the pages differ", "\x9B\x9D\xE1", 850, "\xF8\xD8\xDF"},
        {"missing in Latin-1 (437)", "\xB0\xE0\x9E\xFB", 437, "????"},
        {"missing in Latin-1 (850)", "\xB0\xD5\xF2", 850, "???"},
        {"control characters",
         "a\x01"
         "b\x1F"
         "c\x7F",
         437, "a?b?c?"},
        {"no-break space", "\xFF", 437, "\xA0"},
    };
    for (const Latin1Case& c : cases) {
        // The expected text is the same both times: the encoding of the exact metafile must leave
        // no trace in the portable one.
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? ", UTF-8" : ", code page bytes"));
            PicBuilder pic;
            pic.Move(10, 10).Text(0, 7, c.picture).End();
            std::vector<RawElement> body = PortableBody(pic, utf8, DefaultPalette(), c.codePage);
            ASSERT_EQ(body.size(), 3u);
            EXPECT_EQ(TextOf(body[2]), c.latin1);
        }
    }
}

// A metafile already in Latin-1, as the portable form declares it, keeps
// its text whatever the code page asked for.
TEST(PortableText, KeepsTheTextOfAPortableInput) {
    PicBuilder pic;
    pic.Move(10, 10).Text(0, 7, "F\x84\x81").End();
    Bytes exact = ExactMetafile(pic);
    PortableResult once = MakePortableCgm(exact, DefaultPalette());
    ASSERT_TRUE(once.ok) << once.error;
    // The text now holds 0xE4 and 0xFC. If the pass went by the code page asked for instead of the
    // declaration, 437 would read 0xE4 as a capital sigma and turn it into '?'.
    for (const PortableText& text : {PortableText{437, false}, PortableText{850, false}, PortableText{850, true}}) {
        PortableResult again = MakePortableCgm(once.metafile, DefaultPalette(), text);
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_EQ(again.metafile, once.metafile);
    }
}

TEST(PortableLongText, Latin1TextIsCutAt127Bytes) {
    // 100 characters of code page 437 0x84: 200 bytes of UTF-8 "C3 A4",
    // 100 bytes of Latin-1 0xE4: one TEXT.
    PicBuilder translated;
    translated.Move(5, 5).Text(0, 7, std::string(100, '\x84')).End();
    std::vector<RawElement> body = PortableBody(translated, true);
    // Two attributes and a single TEXT. A cut made on the 200 bytes of UTF-8 would have left four
    // elements here.
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(TextOf(body[2]), std::string(100, '\xE4'));

    // 200 of them: 127 and 73 bytes.
    PicBuilder untranslated;
    untranslated.Move(5, 5).Text(0, 7, std::string(200, '\x84')).End();
    std::vector<RawElement> raw = PortableBody(untranslated, false);
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(TextOf(raw[2]), std::string(127, '\xE4'));
    EXPECT_EQ(TextOf(raw[3]), std::string(73, '\xE4'));
}

TEST(PortableColours, PaletteGivesTableAndBackground) {
    Palette palette = DefaultPalette();
    // Index 0 serves twice, as the background and as the first entry of the table, and 16 is the
    // last index. Changing these two covers both ends of the table.
    palette[0] = {10, 20, 30};
    palette[16] = {200, 100, 50};
    PicBuilder pic;
    pic.Line(10, 10).End();
    Bytes exact = ExactMetafile(pic);
    PortableResult result = MakePortableCgm(exact, palette);
    ASSERT_TRUE(result.ok);
    auto elements = WalkElements(result.metafile);
    ASSERT_TRUE(elements);
    bool sawBackground = false;
    bool sawTable = false;
    for (const RawElement& e : *elements) {
        if (e.elementClass == 2 && e.id == 7) {
            sawBackground = true;
            EXPECT_EQ(e.params, (Bytes{10, 20, 30}));
        }
        if (e.elementClass == 5 && e.id == 34) {
            sawTable = true;
            ASSERT_EQ(e.params.size(), 1u + 3 * 17);
            // The starting index 0 followed by colour 0; the last three bytes below are colour 16,
            // at offsets 49 to 51.
            EXPECT_EQ(Bytes(e.params.begin(), e.params.begin() + 4), (Bytes{0, 10, 20, 30}));
            EXPECT_EQ(Bytes(e.params.end() - 3, e.params.end()), (Bytes{200, 100, 50}));
        }
    }
    // The checks sit inside conditions, so without these flags a metafile lacking both elements
    // would pass.
    EXPECT_TRUE(sawBackground && sawTable);
    // Rewriting the portable file with another palette replaces both.
    PortableResult back = MakePortableCgm(result.metafile, DefaultPalette());
    ASSERT_TRUE(back.ok);
    // Equality with a direct conversion of the exact metafile shows that the first palette leaves
    // nothing behind.
    EXPECT_EQ(back.metafile, MakePortableCgm(exact, DefaultPalette()).metafile);
}

TEST(PortableElementList, ForAPictureOfLines) {
    PicBuilder pic;
    pic.Line(10, 10).End();
    Bytes exact = ExactMetafile(pic);
    PortableResult result = MakePortableCgm(exact, DefaultPalette());
    ASSERT_TRUE(result.ok);
    auto elements = WalkElements(result.metafile);
    ASSERT_TRUE(elements);
    const RawElement* list = nullptr;
    for (const RawElement& e : *elements) {
        if (e.elementClass == 1 && e.id == 11) list = &e;
    }
    ASSERT_NE(list, nullptr);
    // Sorted by class and id: the prologue's elements, the font list,
    // background and colour table, POLYLINE, and the list itself; no
    // POLYGON, TEXT, EDGE VISIBILITY or character sets.
    const unsigned pairs[][2] = {{0, 1}, {0, 2},  {0, 3},  {0, 4},  {0, 5},  {1, 1},  {1, 2}, {1, 3}, {1, 4},
                                 {1, 5}, {1, 6},  {1, 8},  {1, 9},  {1, 11}, {1, 13}, {2, 1}, {2, 2}, {2, 3},
                                 {2, 4}, {2, 6},  {2, 7},  {3, 1},  {3, 4},  {3, 6},  {4, 1}, {5, 2}, {5, 3},
                                 {5, 4}, {5, 10}, {5, 14}, {5, 15}, {5, 16}, {5, 18}, {5, 34}};
    // The count is taken from the table: 34 pairs give {0, 34} and 2 + 4 * 34 = 138 bytes in all,
    // too many for the short header, hence the long form expected at the end.
    Bytes expected = {0, static_cast<std::uint8_t>(std::size(pairs))};
    for (const auto& p : pairs)
        expected.insert(expected.end(), {0, static_cast<std::uint8_t>(p[0]), 0, static_cast<std::uint8_t>(p[1])});
    EXPECT_EQ(list->params, expected);
    EXPECT_TRUE(list->longForm);
}

TEST(PortableInput, MalformedMetafilesAreRefused) {
    PicBuilder pic;
    // A colour change, a line, an edged polygon and a text, so the prefixes below end inside
    // elements of several kinds.
    pic.Colour(2).Line(10, 10).Polygons(true, {{{1, 1}, {5, 5}, {9, 1}}}).Text(0, 7, "ok").End();
    Bytes exact = ExactMetafile(pic);
    ASSERT_FALSE(exact.empty());
    // Every proper prefix lacks END METAFILE or cuts an element.
    for (std::size_t n = 0; n < exact.size(); ++n) {
        PortableResult result = MakePortableCgm(exact.data(), n, DefaultPalette());
        EXPECT_FALSE(result.ok) << "prefix of " << n << " bytes";
        EXPECT_FALSE(result.error.empty());
    }
    // Read as a header, 0xFFFF is class 15 with a long form, and the next word announces a
    // partition of 32767 bytes with more to follow, far beyond the 300 that are there.
    Bytes garbage(300, 0xFF);
    EXPECT_FALSE(MakePortableCgm(garbage, DefaultPalette()).ok);
}

// A colour index the 8-bit form cannot hold fails the pass and says which.
TEST(PortableInput, AColourIndexAbove255IsRefused) {
    PicBuilder pic;
    pic.Colour(2).Line(10, 10).End();
    Bytes exact = ExactMetafile(pic);
    // LINE COLOUR 3, the picture's colour 2: made 300.
    const Bytes lineColour = {0x50, 0x82, 0x00, 0x03};
    // The iterator points at the header of the element within the metafile itself, so the writes
    // below patch it in place; the same position gives the byte offset expected in the message.
    auto at = std::search(exact.begin(), exact.end(), lineColour.begin(), lineColour.end());
    ASSERT_NE(at, exact.end());
    // 0x012C is 300. Its low byte alone would be 44, a valid index, so an index that was merely
    // cut to eight bits would pass unnoticed with a wrong colour.
    at[2] = 0x01;
    at[3] = 0x2C;
    PortableResult result = MakePortableCgm(exact, DefaultPalette());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("LINE COLOUR at byte " + std::to_string(at - exact.begin()) +
                                ": colour index 300 does not fit"),
              std::string::npos)
        << result.error;
    at[3] = 0xFF;  // 511, then 255 fits
    EXPECT_FALSE(MakePortableCgm(exact, DefaultPalette()).ok);
    at[2] = 0x00;
    // 255 is the largest index one byte can hold. It is accepted although the palette ends at 16:
    // the limit tested here is that of the byte, not of the colour table.
    EXPECT_TRUE(MakePortableCgm(exact, DefaultPalette()).ok);
}

}  // namespace
}  // namespace picf::testing
