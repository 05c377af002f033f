// The workstation library's font preferences: the built-in defaults and
// the preferences file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/font_prefs.h"
#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "tests/support/core_support.h"

namespace picf::testing {
namespace {

// Checks how font preferences fill a map, a table of records and a count, whether from text, from
// the built-in defaults or from a file named in the host settings. Each test starts from a Prefs
// filled with junk: 77 in the first two map entries, 0xEE in every record byte, 999 as count. A
// zero or a cleared record seen afterwards must therefore have been written by the call under
// test. In a record, byte 1 is the configured flag and the NUL-terminated name starts at byte 2,
// so Name is meaningful only for a record that has been filled in.
struct Prefs {
    std::uint32_t map[FONT_MAP_SIZE] = {77, 77};
    FontPreference table[FONT_TABLE_SIZE];
    std::uint16_t count = 999;
    Prefs() { std::memset(table, 0xEE, sizeof table); }
    std::string Name(int i) const { return reinterpret_cast<const char*>(table[i].bytes + 2); }
    bool Configured(int i) const { return table[i].bytes[1] != 0; }
};

// Parses `text`; *stderrText receives whatever the parse printed.
Status Parse(const std::string& text, Prefs& p, std::string* stderrText = nullptr) {
    ::testing::internal::CaptureStderr();
    // The parse has to sit between the two capture calls: googletest allows one stderr capture at
    // a time, and fetching the text ends it.
    Status s = ParseFontPreferences(text, p.map, FONT_MAP_SIZE, p.table, FONT_TABLE_SIZE, &p.count);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (stderrText != nullptr) *stderrText = err;
    return s;
}

TEST(FontPreferences, DefaultsWithoutAFile) {
    Prefs p;
    ASSERT_EQ(LoadFontPreferences("", p.map, FONT_MAP_SIZE, p.table, FONT_TABLE_SIZE, &p.count), 0);
    EXPECT_EQ(p.count, 2);
    EXPECT_TRUE(p.Configured(0));
    EXPECT_TRUE(p.Configured(1));
    EXPECT_EQ(p.Name(0), "Helvetica");
    EXPECT_EQ(p.Name(1), "Times");
    // The junk fill reads as configured, so this holds only if the defaults also clear the records
    // they don't use.
    for (int i = 2; i < FONT_TABLE_SIZE; ++i) EXPECT_FALSE(p.Configured(i)) << i;
    EXPECT_EQ(p.map[0], 0u);
    EXPECT_EQ(p.map[1], 1u);
}

TEST(FontPreferences, ParsesFontsMapsAndComments) {
    Prefs p;
    // Covers a trailing comment, whose preceding blanks are not part of the name, a name with a
    // space in it, an indented line, tabs as separators and a CRLF ending.
    const std::string text =
        "# metafile fonts\n"
        "\n"
        "font 3 Courier New   # monospaced\n"
        "  font 19 Symbol\n"
        "map 0 19\n"
        "map\t1\t3\r\n";
    ASSERT_EQ(Parse(text, p), 0);
    // The count is the number of fonts configured, not the highest index plus one, which would be
    // 20 here.
    EXPECT_EQ(p.count, 2);
    EXPECT_TRUE(p.Configured(3));
    EXPECT_TRUE(p.Configured(19));
    EXPECT_FALSE(p.Configured(0));
    EXPECT_FALSE(p.Configured(1));
    EXPECT_EQ(p.Name(3), "Courier New");
    EXPECT_EQ(p.Name(19), "Symbol");
    EXPECT_EQ(p.map[0], 19u);
    EXPECT_EQ(p.map[1], 3u);
}

TEST(FontPreferences, AMapPastTheTableIsKeptForTheFilterToRefuse) {
    Prefs p;
    // Only the target of a map line may lie out of range: 25 is stored as given, though a font
    // line for index 20 is refused as malformed.
    ASSERT_EQ(Parse("font 0 A\nmap 1 25\n", p), 0);
    EXPECT_EQ(p.map[1], 25u);
    EXPECT_EQ(p.count, 1);
}

TEST(FontPreferences, NoFontLinesGiveCountZero) {
    for (const char* text : {"", "# nothing\n", "map 0 1\n"}) {
        Prefs p;
        ASSERT_EQ(Parse(text, p), 0) << text;
        EXPECT_EQ(p.count, 0) << text;
        for (int i = 0; i < FONT_TABLE_SIZE; ++i) EXPECT_FALSE(p.Configured(i)) << text;
    }
}

// A malformed line, wherever it stands, fails the whole file with the
// workstation library's status, configures nothing and prints nothing:
// the status is all the host is told.
TEST(FontPreferences, AMalformedLineFailsWithItsStatusAndPrintsNothing) {
    // The faults include an index outside the table, a missing name or target, an unknown keyword,
    // and 99999999999, which exceeds the 4294967295 a 32-bit map entry can hold.
    const char* const cases[] = {
        "font 20 Big\n",
        "font -1 X\n",
        "font x X\n",
        "font 2\n",
        "# ok\nfont 1 Times\nmap 2 0\n",  // after a good line
        "map 0\n",
        "map 0 99999999999\n",
        "\n\nfonts 1 Times\n",
        "font 1 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",  // longer than the record holds
    };
    for (const char* text : cases) {
        Prefs p;
        std::string err;
        Status s = Parse(text, p, &err);
        EXPECT_EQ(s, PIC_WS_PREFS_MALFORMED) << text;
        EXPECT_EQ(s & PIC_PKG_MASK, PIC_PKG_WORKSTATION) << text;
        // Holds even for the case whose font 1 line was good before the bad map line.
        EXPECT_EQ(p.count, 0) << text;
        EXPECT_EQ(err, "") << text;
    }
}

TEST(FontPreferences, TheLongestNameFitsTheRecord) {
    Prefs p;
    const std::string name(31, 'N');
    ASSERT_EQ(Parse("font 5 " + name + "\n", p), 0);
    EXPECT_EQ(p.Name(5), name);
    // The name starts at byte 2, so 31 characters fill bytes 2 to 32 and the terminator lands on
    // byte 33.
    EXPECT_EQ(p.table[5].bytes[33], 0);
}

TEST(FontPreferences, TheHostReadsTheFileItIsGivenAfresh) {
    ScratchDir dir;
    WriteFileBytes(dir.File("fonts.txt"), {'f', 'o', 'n', 't', ' ', '4', ' ', 'M', 'o', 'n', 'o', '\n'});
    HostSettings& s = CurrentHostSettings();
    // The settings object outlives the test, so the path is put back at the end; a fatal ASSERT
    // after this point would return early and skip that.
    const std::string previous = s.fontPreferencesPath;
    s.fontPreferencesPath = "fonts.txt";  // relative to the working directory
    Prefs p;
    EXPECT_EQ(ReadFontPreferences(p.map, FONT_MAP_SIZE, p.table, FONT_TABLE_SIZE, &p.count, 0), 0);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.Name(4), "Mono");
    EXPECT_FALSE(p.Configured(0));  // the earlier contents are gone

    s.fontPreferencesPath = previous;
}

// A file that cannot be used whole gives its status and count 0, and
// nothing is printed.
TEST(FontPreferences, AFileThatCannotBeReadGivesItsStatusAndPrintsNothing) {
    ScratchDir dir;
    // One byte over the limit, and all of it '#', which as text would be just a comment; the size
    // alone makes it fail.
    std::vector<std::uint8_t> large(FONT_PREFS_SIZE_LIMIT + 1, '#');
    WriteFileBytes(dir.File("large.txt"), large);
    const struct {
        const char* path;
        Status status;
    } cases[] = {
        {"absent.txt", PIC_WS_PREFS_UNREADABLE},
        {"large.txt", PIC_WS_PREFS_TOO_LARGE},
    };
    HostSettings& s = CurrentHostSettings();
    const std::string previous = s.fontPreferencesPath;
    for (const auto& c : cases) {
        s.fontPreferencesPath = c.path;
        Prefs p;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ReadFontPreferences(p.map, FONT_MAP_SIZE, p.table, FONT_TABLE_SIZE, &p.count, 0), c.status) << c.path;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.path;
        EXPECT_EQ(p.count, 0) << c.path;
    }
    s.fontPreferencesPath = previous;
}

}  // namespace
}  // namespace picf::testing
