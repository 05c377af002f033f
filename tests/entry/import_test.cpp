// One whole import through ImportPic, the function the library exports as
// ImportPICToCD: what comes back, what is shown, and what the three files
// look like afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "entry/import.h"
#include "entry/module_state.h"
#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "resources/string_table.h"
#include "tests/entry/entry_fixture.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

// The tests write small pictures into a scratch directory, run ImportPic on them and compare the
// status, the shown messages and the output bytes with expected values. A FaultHost declared
// before the call records the host calls and can make a chosen one fail, so a test can count
// creates, closes and deletes and see that no file stays open. The expectations fix an order: open
// the PIC file, read the font preferences, check the signature, build the temporary metafile, and
// only then change the output. The failure tests in both modes depend on that last step coming
// last.
const char kNoFontsText[] = "Keine Metadatei-Schriften konfiguriert; Vorgaben werden verwendet...";
// The two escapes are the UTF-8 bytes of one letter. A hex escape takes in every hex digit that
// follows it, so the literal works unsplit only because the next character, 'l', is not one.
const char kInvalidText[] = "PIC-Datei ung\xC3\xBCltig";
// Starts with the same word 01 00 that a created file starts with, so those two bytes cannot tell
// the modes apart; the letters and the total size do. The length is even, which puts an appended
// record at an even offset.
const std::vector<std::uint8_t> kExisting6 = {0x01, 0x00, 'a', 'b', 'c', 'd'};

class ImportTest : public EntryTest {
protected:
    Status Import(const std::string& out, std::uint32_t flags, const std::string& pic) {
        return ImportPic(out.c_str(), flags, FilterMessageModule(), 0, pic.c_str());
    }
    // Number of times `op` was called with the handle of the PIC file,
    // which is the handle of the first file size query.
    static std::uint32_t CallsOnPicFile(const FaultHost& host, Op op) {
        // The log is in call order, so this relies on the import asking for the size of the PIC
        // file before that of any other file. Without a size query the result is 0, which an
        // expected count of 1 reports as a failure.
        const auto& calls = host.Calls();
        auto first = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.op == Op::FileSize; });
        if (first == calls.end()) return 0;
        return static_cast<std::uint32_t>(std::count_if(
            calls.begin(), calls.end(), [&](const Call& c) { return c.op == op && c.handle == first->handle; }));
    }
    static std::uint32_t ClosesOf(const FaultHost& host, HostFile handle) {
        return static_cast<std::uint32_t>(std::count_if(host.Calls().begin(), host.Calls().end(), [&](const Call& c) {
            return c.op == Op::FileClose && c.handle == handle;
        }));
    }
    // Compares the path text exactly as it was passed to the host, so a relative name must be
    // given here in the same relative form.
    static std::uint32_t CreatesOf(const FaultHost& host, const std::string& path) {
        return static_cast<std::uint32_t>(std::count_if(host.Calls().begin(), host.Calls().end(), [&](const Call& c) {
            return c.op == Op::FileCreate && c.path == path;
        }));
    }
};

TEST_F(ImportTest, SuccessfulImportLeavesOnlyTheOutputFile) {
    std::string pic = WriteFile("a.pic", EndOnlyPicture());
    std::string out = File("out.rt");
    FaultHost host;
    ASSERT_EQ(Import(out, 1, pic), 0);
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_FALSE(TempMetafileExists());
    // Checked while the host object is still alive, straight after the import: every file opened
    // and every block allocated during the call has to be released by its end, not later.
    EXPECT_EQ(host.OpenFiles(), 0u);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    EXPECT_EQ(CallsOnPicFile(host, Op::FileClose), 1u);
    EXPECT_EQ(CreatesOf(host, "PIC2CGM.TMP"), 1u);
    // The single delete is the temporary metafile, which is created once and gone again when the
    // import returns.
    EXPECT_EQ(host.CountOf(Op::FileDelete), 1u);

    std::vector<std::uint8_t> file = ReadFileBytes(out);
    // Leading word of 2 bytes, record header of 18, then the metafile. The length 408 in the
    // record counts the header too, so the empty metafile has 408 - 18 = 390 bytes and the file
    // 410.
    ASSERT_EQ(file.size(), 2 + 18 + kEmptyMetafileSize);
    EXPECT_EQ(file[0], 0x01);
    EXPECT_EQ(file[1], 0x00);
    // length 408: bytes 98 01 00 00
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 2, file.begin() + 8),
              (std::vector<std::uint8_t>{0x93, 0xFF, 0x98, 0x01, 0x00, 0x00}));
    ExpectRecord(file, 2, kEmptyMetafileSize);
    // The metafile starts right behind the header: 2 + 18 = 20.
    ExpectMetafileFrame(file, 20, kEmptyMetafileSize);
}

struct FlagsCase {
    std::uint32_t flags;
    bool creates;
};

// The fixture already derives from the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class ImportFlagsTest : public ImportTest, public ::testing::WithParamInterface<FlagsCase> {};

// Only bit 0 of flags counts: set creates, clear appends.
TEST_P(ImportFlagsTest, BitZeroChoosesCreateOrAppend) {
    std::string pic = WriteFile("a.pic", EndOnlyPicture());
    // The output exists beforehand in both modes, so a create has to replace the six old bytes
    // rather than write over their beginning.
    std::string out = WriteFile("out.rt", kExisting6);
    ASSERT_EQ(Import(out, GetParam().flags, pic), 0);
    std::vector<std::uint8_t> file = ReadFileBytes(out);
    if (GetParam().creates) {
        // 410 bytes, not 416: nothing of the old contents survives a create.
        ASSERT_EQ(file.size(), 2 + 18 + kEmptyMetafileSize);
        EXPECT_EQ(file[0], 0x01);
        ExpectRecord(file, 2, kEmptyMetafileSize);
    } else {
        // Appending adds no second leading word: 6 + 18 + 390 = 414, with the record at 6 and the
        // metafile at 24.
        ASSERT_EQ(file.size(), kExisting6.size() + 18 + kEmptyMetafileSize);
        EXPECT_TRUE(std::equal(kExisting6.begin(), kExisting6.end(), file.begin()));
        ExpectRecord(file, 6, kEmptyMetafileSize);
        ExpectMetafileFrame(file, 24, kEmptyMetafileSize);
    }
}

// The values 2 and 3 differ only in bit 0. 0xFFFFFFFE sets every bit but that one and must still
// append; 0x80000001 adds the top bit and must still create.
INSTANTIATE_TEST_SUITE_P(Flags, ImportFlagsTest,
                         ::testing::Values(FlagsCase{0, false}, FlagsCase{1, true}, FlagsCase{2, false},
                                           FlagsCase{3, true}, FlagsCase{0xFFFFFFFE, false},
                                           FlagsCase{0x80000001, true}));

// Null paths are refused by the host like any path it cannot open.
TEST_F(ImportTest, NullPathsAreRefused) {
    std::string pic = WriteFile("a.pic", EndOnlyPicture());
    FaultHost host;
    EXPECT_EQ(ImportPic(File("out.rt").c_str(), 1, FilterMessageModule(), 0, nullptr), PIC_HOST_BAD_ARGUMENT);
    EXPECT_EQ(ImportPic(nullptr, 1, FilterMessageModule(), 0, pic.c_str()), PIC_HOST_BAD_ARGUMENT);
    // The null output path is tried with bit 0 set and clear, because creating and appending reach
    // the host through different calls.
    EXPECT_EQ(ImportPic(nullptr, 0, FilterMessageModule(), 0, pic.c_str()), PIC_HOST_BAD_ARGUMENT);
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_FALSE(TempMetafileExists());
    EXPECT_EQ(host.OpenFiles(), 0u);
}

TEST_F(ImportTest, ReservedArgumentIsIgnored) {
    std::string pic = WriteFile("a.pic", EndOnlyPicture());
    EXPECT_EQ(ImportPic(File("out.rt").c_str(), 1, FilterMessageModule(), 0xFFFFFFFF, pic.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(File("out.rt")).size(), 2 + 18 + kEmptyMetafileSize);
}

TEST_F(ImportTest, MissingPicFileReturnsTheOpenStatusAndDoesNothingElse) {
    FaultHost host;
    EXPECT_EQ(Import(File("out.rt"), 1, File("missing.pic")), PIC_HOST_FILE_NOT_FOUND);
    EXPECT_EQ(host.CountOf(Op::ReadFontPreferences), 0u);
    // The failed open is the whole conversation with the host: no font preferences are read, no
    // close follows, and no memory is requested.
    ASSERT_EQ(host.CallCount(), 1u);
    EXPECT_EQ(host.Calls()[0].op, Op::FileOpenRead);
    EXPECT_TRUE(ShownMessages().empty());
    // An empty directory rules out both an output file and a leftover metafile in one check.
    EXPECT_TRUE(std::filesystem::is_empty(scratch_->Path()));
}

// The open's status comes back exactly as the host gave it, bit 15 and a
// shown package included, and nothing is shown.
TEST_F(ImportTest, FailingPicOpenStatusIsReturnedUnchanged) {
    std::string pic = WriteFile("a.pic", EndOnlyPicture());
    // The third status looks just like one the import has already shown itself. It must still pass
    // through without a message, so bit 15 in a host status cannot be taken as proof that
    // something was displayed.
    for (Status injected :
         {Status{PIC_HOST_ACCESS_DENIED}, Status{0x1E05}, Status{PIC_STATUS_SHOWN | PIC_ERR_INVALID}}) {
        // A new host for each status, so that the first open is again the one that fails and the
        // call count starts from zero.
        FaultHost host;
        host.FailNthOf(Op::FileOpenRead, 1, injected);
        EXPECT_EQ(Import(File("out.rt"), 1, pic), injected);
        EXPECT_EQ(host.CallCount(), 1u);
    }
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_FALSE(FileExists(File("out.rt")));
}

// The parameter is true for create and false for append. Tests call PrepareOutput before the
// import and ExpectOutputUntouched after it; both read the same parameter, so they agree on what
// the untouched state is.
class ImportModeTest : public ImportTest, public ::testing::WithParamInterface<bool> {
protected:
    // The output as it stands before the import: absent in create mode,
    // six bytes in append mode.
    std::string PrepareOutput() {
        std::string out = File("out.rt");
        if (!GetParam()) WriteFileBytes(out, kExisting6);
        return out;
    }
    void ExpectOutputUntouched(const std::string& out) {
        if (GetParam()) {
            EXPECT_FALSE(FileExists(out));
        } else {
            EXPECT_EQ(ReadFileBytes(out), kExisting6);
        }
    }
    std::uint32_t Flags() const { return GetParam() ? 1 : 0; }
};

TEST_P(ImportModeTest, NoConfiguredFontStopsBeforeTheConversion) {
    // The file can be read but holds only a comment line, so reading succeeds and yields no font.
    // That is a different failure from a preferences file that is missing or malformed.
    CurrentHostSettings().fontPreferencesPath = WriteFile("fonts.txt", {'#', ' ', 'n', 'o', 'n', 'e', '\n'});
    std::string pic = WriteFile("a.pic", EndOnlyPicture());
    std::string out = PrepareOutput();
    FaultHost host;
    EXPECT_EQ(Import(out, Flags(), pic), PIC_STATUS_SHOWN | PIC_ERR_NO_FONTS);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{kNoFontsText});
    // Neither the metafile nor the output may have been created or opened for appending at this
    // point.
    EXPECT_EQ(host.CountOf(Op::FileCreate), 0u);
    EXPECT_EQ(host.CountOf(Op::FileOpen), 0u);
    EXPECT_EQ(host.CountOf(Op::FileDelete), 0u);
    EXPECT_EQ(host.CountOf(Op::FileClose), 1u);  // the PIC file
    EXPECT_EQ(host.OpenFiles(), 0u);
    EXPECT_FALSE(TempMetafileExists());
    ExpectOutputUntouched(out);
}

// The shown text follows from the status: without bit 15, 0x9E01 is 0x1E01, whose high byte is 30
// and low byte 1, giving "#30:1".
struct FontPrefsCase {
    const char* name;
    std::vector<std::uint8_t> contents;  // empty: no file at all
    Status status;
    const char* shown;
};

TEST_P(ImportModeTest, FailingFontPreferencesAreReportedWithTheirStatus) {
    const FontPrefsCase cases[] = {
        {"unreadable", {}, 0x9E01, "#30:1"},
        {"malformed", {'f', 'o', 'n', 't', ' ', 'x', '\n'}, 0x9E02, "#30:2"},
    };
    std::string pic = WriteFile("a.pic", EndOnlyPicture());
    for (const FontPrefsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShownMessages().clear();
        std::string prefs = File(std::string(c.name) + ".txt");
        // For the case without contents the path is still set below but names a file that does not
        // exist, which is what makes it unreadable.
        if (!c.contents.empty()) WriteFileBytes(prefs, c.contents);
        CurrentHostSettings().fontPreferencesPath = prefs;
        std::string out = PrepareOutput();
        FaultHost host;
        EXPECT_EQ(Import(out, Flags(), pic), c.status);
        EXPECT_EQ(ShownMessages(), std::vector<std::string>{c.shown});
        EXPECT_EQ(host.CountOf(Op::FileCreate), 0u);
        EXPECT_EQ(host.OpenFiles(), 0u);
        ExpectOutputUntouched(out);
    }
}

struct BadPictureCase {
    const char* name;
    std::vector<std::uint8_t> file;
    Status status;
    const char* shown;     // nullptr: nothing shown
    bool createsMetafile;  // whether the temporary metafile came into being
};

// Takes the bytes by value, so the caller's picture stays unchanged. The position is not checked
// and must lie inside the vector.
std::vector<std::uint8_t> WithByte(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// The signature has 17 bytes, at 0 to 16, so the first two cases break its two ends. Where it is
// intact the conversion has begun and the metafile exists before the missing end is noticed, hence
// true in the last column. An empty file counts as an invalid picture and shows the text, while 9
// bytes fail in the host's read and stay unshown.
std::vector<BadPictureCase> BadPictures() {
    std::vector<std::uint8_t> sig = PicSignatureBytes();
    return {
        {"first signature byte", WithByte(EndOnlyPicture(), 0, 0x02), 0x9D04, kInvalidText, false},
        {"last signature byte", WithByte(EndOnlyPicture(), 16, 0x07), 0x9D04, kInvalidText, false},
        {"signature only", sig, 0x9D04, kInvalidText, true},
        {"no end instruction", PicBuilder().Line(10, 20).Colour(2).File(), 0x9D04, kInvalidText, true},
        {"data end inside a field", PicBuilder().Line(10, 20).Digit(2).Digit(1).File(), 0x9D04, kInvalidText, true},
        {"empty file", {}, 0x9D04, kInvalidText, false},
        // The signature read cannot deliver 17 bytes: the host's status.
        {"shorter than the signature", std::vector<std::uint8_t>(sig.begin(), sig.begin() + 9), PIC_HOST_READ_PAST_END,
         nullptr, false},
    };
}

TEST_P(ImportModeTest, BadPicturesLeaveTheOutputUntouched) {
    for (const BadPictureCase& c : BadPictures()) {
        SCOPED_TRACE(c.name);
        ShownMessages().clear();
        std::string pic = WriteFile("bad.pic", c.file);
        std::string out = PrepareOutput();
        FaultHost host;
        EXPECT_EQ(Import(out, Flags(), pic), c.status);
        if (c.shown == nullptr) {
            EXPECT_TRUE(ShownMessages().empty());
        } else {
            EXPECT_EQ(ShownMessages(), std::vector<std::string>{c.shown});
        }
        EXPECT_EQ(CreatesOf(host, "PIC2CGM.TMP"), c.createsMetafile ? 1u : 0u);
        // A metafile that came into being must be deleted again, and no delete may be tried when
        // there was none.
        EXPECT_EQ(host.CountOf(Op::FileDelete), c.createsMetafile ? 1u : 0u);
        EXPECT_EQ(host.OpenFiles(), 0u);
        EXPECT_EQ(host.LiveBlocks(), 0u);
        EXPECT_FALSE(TempMetafileExists());
        ExpectOutputUntouched(out);
    }
}

TEST_P(ImportModeTest, MetafileOverTheLimitIsReturnedUnshown) {
    // With the 18 header bytes this metafile would give a record length of 65536. The neighbouring
    // test uses 65516, which gives 65534 and is accepted.
    std::string pic = WriteFile("big.pic", PictureWithMetafileSize(65518));
    std::string out = PrepareOutput();
    FaultHost host;
    EXPECT_EQ(Import(out, Flags(), pic), PIC_HOST_METAFILE_TOO_LARGE);
    EXPECT_TRUE(ShownMessages().empty());
    // The conversion itself has run by now, so its temporary metafile must be removed although the
    // result is refused.
    EXPECT_EQ(host.CountOf(Op::FileDelete), 1u);
    EXPECT_EQ(host.OpenFiles(), 0u);
    EXPECT_FALSE(TempMetafileExists());
    ExpectOutputUntouched(out);
}

TEST_P(ImportModeTest, LargestMetafileIsEmbedded) {
    std::string pic = WriteFile("big.pic", PictureWithMetafileSize(65516));
    std::string out = PrepareOutput();
    ASSERT_EQ(Import(out, Flags(), pic), 0);
    std::vector<std::uint8_t> file = ReadFileBytes(out);
    // The record follows the leading word in a new file and the six existing bytes in an old one.
    std::size_t at = GetParam() ? 2 : kExisting6.size();
    ASSERT_EQ(file.size(), at + 18 + 65516);
    EXPECT_EQ(ReadRecord(file, at).length, 65534u);
    ExpectMetafileFrame(file, at + 18, 65516);
}

// A failure of the output file itself: appending to a file that is not
// there gives the open's status; no file comes into being.
TEST_F(ImportTest, AppendingToAMissingOutputReturnsTheOpenStatus) {
    std::string pic = WriteFile("a.pic", EndOnlyPicture());
    FaultHost host;
    // Flags 2 has bit 0 clear and therefore appends. The PIC file is good, so the failing open is
    // that of the output.
    EXPECT_EQ(Import(File("out.rt"), 2, pic), PIC_HOST_FILE_NOT_FOUND);
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_FALSE(FileExists(File("out.rt")));
    EXPECT_FALSE(TempMetafileExists());
    EXPECT_EQ(host.OpenFiles(), 0u);
}

// The generator replaces the default suffixes for false and true, so a failing test names its
// mode. gtest requires these names to be unique and alphanumeric or underscore.
INSTANTIATE_TEST_SUITE_P(Modes, ImportModeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Create" : "Append"; });

TEST_F(ImportTest, ModuleWithoutTheTextShowsTheNumberedFallback) {
    std::string pic = WriteFile("bad.pic", WithByte(EndOnlyPicture(), 3, 0x01));
    // The address of a plain int stands for a module handle without any message text. It and the
    // null handle must lead to the same fallback, whose numbers come from 0x1D04: high byte 29,
    // low byte 4.
    const int notAModule = 0;
    EXPECT_EQ(ImportPic(File("out.rt").c_str(), 1, &notAModule, 0, pic.c_str()), 0x9D04);
    EXPECT_EQ(ImportPic(File("out.rt").c_str(), 1, nullptr, 0, pic.c_str()), 0x9D04);
    EXPECT_EQ(ShownMessages(), (std::vector<std::string>{"#29:4", "#29:4"}));
}

TEST_F(ImportTest, WithoutDisplayHookTheStatusStillCarriesBitFifteen) {
    // Bit 15 therefore tells the caller that the import has dealt with reporting the error, not
    // that a display took place.
    CurrentHostSettings().displayHook = nullptr;
    std::string pic = WriteFile("bad.pic", WithByte(EndOnlyPicture(), 3, 0x01));
    EXPECT_EQ(Import(File("out.rt"), 1, pic), 0x9D04);
    CurrentHostSettings().fontPreferencesPath = WriteFile("fonts.txt", {'\n'});
    // The picture still has its broken signature, yet the status is the one for missing fonts: the
    // preferences are judged before the signature.
    EXPECT_EQ(Import(File("out.rt"), 1, pic), 0x9D01);
    EXPECT_TRUE(ShownMessages().empty());
}

// The message lookup and the hook lookup are host services too; neither
// failing is a failure of the import.
TEST_F(ImportTest, FailingLookupsStillReturnTheShownStatus) {
    std::string pic = WriteFile("bad.pic", WithByte(EndOnlyPicture(), 3, 0x01));
    {
        FaultHost host;
        // Only the text is lost here, so the numbered form is displayed. In the second block the
        // hook itself is not found and nothing can be displayed, but the status is the same.
        host.FailNthOf(Op::MessageLookup, 1);
        EXPECT_EQ(Import(File("out.rt"), 1, pic), 0x9D04);
        EXPECT_EQ(ShownMessages(), std::vector<std::string>{"#29:4"});
        EXPECT_EQ(host.OpenFiles(), 0u);
    }
    ShownMessages().clear();
    {
        FaultHost host;
        host.FailNthOf(Op::HookLookup, 1);
        EXPECT_EQ(Import(File("out.rt"), 1, pic), 0x9D04);
        EXPECT_TRUE(ShownMessages().empty());
        EXPECT_EQ(host.OpenFiles(), 0u);
    }
}

// A handle that an earlier import left in the module-wide state, and a
// "PIC2CGM.TMP" that this call did not create, are never closed or
// deleted: only what the call itself created is cleaned up.
TEST_F(ImportTest, HandleLeftFromAnEarlierImportIsNeverClosedAgain) {
    std::string leftover = WriteFile("PIC2CGM.TMP", {0x12, 0x34});
    HostFile held = 0;
    ASSERT_EQ(HostFileOpen("PIC2CGM.TMP", &held), 0);
    // Plants the open handle where an import keeps its own, so cleanup that merely looks for a
    // nonzero handle would close this one.
    Module().tempMetafile = held;

    std::string good = WriteFile("good.pic", EndOnlyPicture());
    std::string bad = WriteFile("bad.pic", WithByte(EndOnlyPicture(), 3, 0x01));
    std::string noFonts = WriteFile("fonts.txt", {'\n'});
    struct Run {
        const char* name;
        const std::string* pic;
        bool withoutFonts;
        Op failing;  // Op::Count: none
        Status status;
    };
    // All three runs end before the import creates a metafile of its own, each by a different
    // exit, so any delete or close of the held handle would be wrong.
    const Run before[] = {
        {"bad signature", &bad, false, Op::Count, 0x9D04},
        {"signature buffer not allocated", &good, false, Op::MemAlloc, PIC_HOST_OUT_OF_MEMORY},
        {"no configured font", &good, true, Op::Count, 0x9D01},
    };
    for (const Run& run : before) {
        SCOPED_TRACE(run.name);
        // Set anew on each pass, because the settings outlive the loop body and one run's font
        // file would otherwise decide the next.
        CurrentHostSettings().fontPreferencesPath = run.withoutFonts ? noFonts : std::string();
        FaultHost host;
        if (run.failing != Op::Count) host.FailNthOf(run.failing, 1, run.status);
        EXPECT_EQ(Import(File("out.rt"), 1, *run.pic), run.status);
        EXPECT_EQ(host.CountOf(Op::FileDelete), 0u);
        EXPECT_EQ(ClosesOf(host, held), 0u);
    }
    CurrentHostSettings().fontPreferencesPath.clear();
    // Has to be checked before the successful import below, which creates a metafile under this
    // same name.
    EXPECT_EQ(ReadFileBytes(leftover), (std::vector<std::uint8_t>{0x12, 0x34}));
    EXPECT_FALSE(FileExists(File("out.rt")));

    // The same holds when this call makes its own metafile.
    {
        FaultHost host;
        EXPECT_EQ(Import(File("out.rt"), 1, good), 0);
        EXPECT_EQ(ClosesOf(host, held), 0u);
    }
    // Still open, and still ours.
    std::uint32_t size = 0;
    // A size query that succeeds shows that the handle is still valid, beyond the recorded calls;
    // the test then closes what it opened.
    EXPECT_EQ(HostFileSize(held, &size), 0);
    EXPECT_EQ(HostFileClose(held), 0);
}

// Two imports into one file: the leading word once, then each record
// followed by its metafile, the second record at an even offset.
TEST_F(ImportTest, TwoImportsIntoOneFile) {
    std::string first = WriteFile("a.pic", EndOnlyPicture());
    std::string second = WriteFile("b.pic", PictureWithMetafileSize(1000));
    std::string out = File("out.rt");
    ASSERT_EQ(Import(out, 1, first), 0);
    ASSERT_EQ(Import(out, 0, second), 0);
    std::vector<std::uint8_t> file = ReadFileBytes(out);
    ASSERT_EQ(file.size(), 2 + 18 + kEmptyMetafileSize + 18 + 1000);
    ExpectRecord(file, 2, kEmptyMetafileSize);
    ExpectMetafileFrame(file, 20, kEmptyMetafileSize);
    // 20 + 390 = 410, the end of the first metafile. The second import adds 18 + 1000 bytes and no
    // leading word, so the file ends at 1428.
    std::size_t second_at = 20 + kEmptyMetafileSize;
    EXPECT_EQ(second_at % 2, 0u);
    ExpectRecord(file, second_at, 1000);
    ExpectMetafileFrame(file, second_at + 18, 1000);
    EXPECT_TRUE(ShownMessages().empty());
}

}  // namespace
}  // namespace picf::testing
