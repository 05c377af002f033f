// How a status becomes a message: which packages are shown, the text or
// its numbered fallback, and bit 15 on the way out.
#include <gtest/gtest.h>

#include <cstring>

#include "entry/import.h"
#include "host/host_settings.h"
#include "resources/string_table.h"
#include "tests/entry/entry_fixture.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

const char kNoFonts[] = "Keine Metadatei-Schriften konfiguriert; Vorgaben werden verwendet...";
const char kNoColours[] = "Keine Metadatei-Farben konfiguriert; Vorgaben werden verwendet...";
const char kMetafileBits[] = "Fehler beim Laden der Metadatei-Bits";
const char kInvalid[] = "PIC-Datei ung\xC3\xBCltig";
const char kVersion[] = "PIC-Dateiversion nicht unterst\xC3\xBCtzt";

struct ReportCase {
    Status in;
    bool withTexts;  // the filter's own module, or one without texts
    Status out;
    const char* shown;  // nullptr: nothing shown
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.in << (c.withTexts ? " with texts" : " without texts");
}

class ReportStatusTest : public EntryTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportStatusTest, ReturnsAndShows) {
    const ReportCase& c = GetParam();
    const char otherModule = 0;
    const void* module = c.withTexts ? FilterMessageModule() : &otherModule;
    EXPECT_EQ(ReportStatus(DefaultHostContext(), c.in, module), c.out);
    if (c.shown == nullptr) {
        EXPECT_TRUE(ShownMessages().empty());
    } else {
        EXPECT_EQ(ShownMessages(), std::vector<std::string>{c.shown});
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ReportStatusTest,
                         ::testing::Values(
                             // The five texts of the table, each under its own status.
                             ReportCase{0x1D01, true, 0x9D01, kNoFonts}, ReportCase{0x1D02, true, 0x9D02, kNoColours},
                             ReportCase{0x1D03, true, 0x9D03, kMetafileBits},
                             ReportCase{0x1D04, true, 0x9D04, kInvalid}, ReportCase{0x1D05, true, 0x9D05, kVersion},
                             // Already marked as shown: the bit is cleared for the lookup and set again.
                             ReportCase{0x9D04, true, 0x9D04, kInvalid},
                             // Bit 14 stays in the value, so the lookup finds no text and the
                             // fallback carries it in its first number.
                             ReportCase{0x5D04, true, 0xDD04, "#93:4"}, ReportCase{0x5D04, false, 0xDD04, "#93:4"},
                             // A module without the texts.
                             ReportCase{0x1D04, false, 0x9D04, "#29:4"}, ReportCase{0x1D01, false, 0x9D01, "#29:1"},
                             // Ids the table does not hold.
                             ReportCase{0x1D00, true, 0x9D00, "#29:0"}, ReportCase{0x1DFF, true, 0x9DFF, "#29:255"},
                             // The workstation library's package has no texts in the module.
                             ReportCase{0x1E05, true, 0x9E05, "#30:5"}, ReportCase{0x9E01, true, 0x9E01, "#30:1"},
                             // Other packages come back with bit 15 clear, unshown.
                             ReportCase{0x0105, true, 0x0105, nullptr}, ReportCase{0x8105, true, 0x0105, nullptr},
                             ReportCase{0x0107, true, 0x0107, nullptr}, ReportCase{0x3F04, true, 0x3F04, nullptr},
                             ReportCase{0x5E05, true, 0x5E05 | 0x8000, "#94:5"},
                             ReportCase{0x0000, true, 0x0000, nullptr}, ReportCase{0x1C04, true, 0x1C04, nullptr},
                             ReportCase{0xDF04, true, 0x5F04, nullptr}));

TEST_F(EntryTest, ReportStatusWithoutDisplayHookStillMarksTheStatusShown) {
    CurrentHostSettings().displayHook = nullptr;
    EXPECT_EQ(ReportStatus(DefaultHostContext(), 0x1D04, FilterMessageModule()), 0x9D04);
    EXPECT_EQ(ReportStatus(DefaultHostContext(), 0x1E02, FilterMessageModule()), 0x9E02);
    EXPECT_EQ(ReportStatus(DefaultHostContext(), 0x0104, FilterMessageModule()), 0x0104);
}

TEST_F(EntryTest, ReportStatusAsksForTheDisplayHookAndTheTextOnlyForShownPackages) {
    FaultHost host;
    ReportStatus(DefaultHostContext(), 0x0104, FilterMessageModule());
    EXPECT_EQ(host.CallCount(), 0u);
    ReportStatus(DefaultHostContext(), 0x1D04, FilterMessageModule());
    ASSERT_EQ(host.CallCount(), 2u);
    EXPECT_EQ(host.Calls()[0].op, Op::MessageLookup);
    EXPECT_EQ(host.Calls()[0].tag, 0x1D04);  // the status with bit 15 clear
    EXPECT_EQ(host.Calls()[0].size, 255u);   // the lookup's limit
    EXPECT_EQ(host.Calls()[1].op, Op::HookLookup);
    EXPECT_EQ(host.Calls()[1].tag, 3);
}

// The host's message lookup honours its limit and always terminates.
TEST(StringTableTest, LookupCopiesAtMostLimitMinusOneBytes) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LookupModuleString(FilterMessageModule(), 0x1D04, buffer, 5), 4);
    EXPECT_STREQ(buffer, "PIC-");
    EXPECT_EQ(LookupModuleString(FilterMessageModule(), 0x1D06, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LookupModuleString(nullptr, 0x1D04, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace picf::testing
