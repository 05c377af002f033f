// The conversion from memory to memory: it must give exactly what an
// import gives (the metafile, the status, the message) for every picture
// and every setting, keep to its contract at the edges of the API, survive
// every failure of its host as an import does, and run on many threads at
// once with every result as if it had run alone.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "entry/convert.h"
#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "host/memory_host.h"
#include "picfilter.h"
#include "testkit/fault_host.h"
#include "testkit/import_oracle.h"
#include "testkit/pic_builder.h"
#include "testkit/sample_pictures.h"
#include "testkit/test_files.h"

namespace picf::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads from the directory compiled in as PICF_SAMPLES_DIR, so these pictures do not depend on the
// working directory of the tests.
Bytes SampleFile(const char* name) { return ReadFileBytes(std::string(PICF_SAMPLES_DIR) + "/" + name); }

// Signature and `length` random bytes, with an end instruction somewhere
// in most of them: many are invalid, some convert.
Bytes RandomPicture(unsigned seed, std::size_t length) {
    // The standard lays down what mt19937 yields for a seed, and its numbers are used directly, so
    // "random 12" names the same bytes on each platform and a failing picture can be built again
    // from its name.
    std::mt19937 rng(seed);
    Bytes pic = PicSignatureBytes();
    for (std::size_t i = 0; i < length; ++i) pic.push_back(static_cast<std::uint8_t>(rng()));
    // The signature takes the first 17 bytes, so the index runs from 17 to 16 + length and falls
    // among the random bytes, leaving the signature whole. The test on length also keeps the
    // modulo from dividing by zero.
    if (seed % 3 != 0 && length > 4) pic[17 + rng() % length] = 0x66;
    return pic;
}

// The name goes into the failure messages, and the thread test also picks the oversized picture
// out by it, so renaming that entry would bring it back into that test.
struct NamedPicture {
    std::string name;
    Bytes bytes;
};

// Pictures that reach every part of a conversion, its failures included.
std::vector<NamedPicture> Pictures() {
    std::vector<NamedPicture> all = {
        {"chart.pic", SampleFile("chart.pic")},
        {"fan.pic", SampleFile("fan.pic")},
        {"minimal.pic", SampleFile("minimal.pic")},
        {"sales.pic", SampleFile("sales.pic")},
        {"built chart", ChartPicture()},
        {"three chunks", MultiChunkPicture()},
        {"long texts", LongTextPicture()},
        {"self-calling", SelfCallingPicture()},
        {"fan-out", FanOutPicture()},
        {"oversized", OversizedPicture()},
        {"measured", MeasuredPicture(40, 3)},
        {"empty", {}},
        {"signature only", PicSignatureBytes()},
        {"short signature", Bytes(PicSignatureBytes().begin(), PicSignatureBytes().begin() + 9)},
        {"not a picture", Bytes(200, 0x41)},
    };
    // Lengths are spread between 8 and 907 bytes: seed 1 gives 8 + 37 = 45, seed 25 gives 8 + 925
    // % 900 = 33. All are above 4, so the end instruction is planted for the 40 seeds that 3 does
    // not divide.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        all.push_back({"random " + std::to_string(seed), RandomPicture(seed, 8 + (seed * 37) % 900)});
    }
    return all;
}

// The settings both sides are given: the import through the library's
// setting entries, the conversion from memory in its settings record.
struct SettingsCase {
    // Without a value, fontPreferences means that no preferences are given. A value is their whole
    // text, written to a file for the import and passed by pointer and length for the conversion.
    const char* name;
    int textEncoding;
    int codePage;
    std::optional<std::string> fontPreferences;
};

// The last three rows make even a valid picture fail, so the comparison also covers the statuses
// and messages of settings. The table lives as long as the program, which the records built from
// it by MemorySettings rely on.
const SettingsCase kSettings[] = {
    {"defaults", 0, 437, std::nullopt},
    {"UTF-8 from 850", 1, 850, std::nullopt},
    {"UTF-8 from 437, one font", 1, 437, "font 0 Helvetica\n"},
    {"font 1 unmapped", 0, 437, "font 0 Helvetica\nfont 1 Times\nmap 1 19\n"},
    {"no font", 0, 437, "map 0 0\n"},
    {"malformed preferences", 0, 437, "fnot 0 Helvetica\n"},
    {"preferences too large", 0, 437, std::string(FONT_PREFS_SIZE_LIMIT + 1, '#')},
};

// The display hook is a plain function with no argument for a caller's context, so the texts it
// receives go to this one list. It has no lock: only Imported, on the test's own thread, uses it.
std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
}
// The text is copied into a string, so the list does not depend on how long the caller keeps its
// buffer.
void PICF_HOST_CALL RecordShown(const char* text, std::uint32_t) { Shown().push_back(text); }

// What one side made of a picture.
struct Result {
    PicStatus status = 0;
    Bytes metafile;
    std::string message;
};

// The picture imported by ImportPICToCD into a new rich-text file, with
// the metafile taken out of its record.
Result Imported(const ScratchDir& dir, const Bytes& picture, const SettingsCase& s) {
    // The library's settings outlast a call, so this function sets each of them before the import
    // and puts each back afterwards. Two calls of it must not overlap.
    WriteFileBytes(dir.File("in.pic"), picture);
    // Declared outside the block because its characters are handed to the library below and must
    // live until the import is over.
    std::string prefs;
    if (s.fontPreferences) {
        prefs = dir.File("fonts.prefs");
        WriteFileBytes(prefs, Bytes(s.fontPreferences->begin(), s.fontPreferences->end()));
    }
    PicFilterSetTextEncoding(s.textEncoding);
    PicFilterSetCodePage(s.codePage);
    PicFilterSetFontPreferences(prefs.c_str());
    PicFilterSetDisplayHook(RecordShown);
    Shown().clear();
    // The output is compared against "no file before", so one left by the previous picture has to
    // go first.
    std::remove(dir.File("out.rt").c_str());
    Result r;
    r.status = ImportPICToCD(dir.File("out.rt").c_str(), PIC_IMPORT_CREATE, PicFilterMessageModule(), 0,
                             dir.File("in.pic").c_str());
    // The oracle returns an empty text when the file is as it should be for this status, and takes
    // the metafile out of the record on the way. The check must not leave the function early, or
    // the settings below would stay changed for the next case.
    EXPECT_EQ(
        oracle::CheckOutput(true, std::nullopt, oracle::ReadIfExists(dir.File("out.rt")), r.status == 0, &r.metafile),
        "");
    // The last text shown counts. With none shown the message stays empty, which is what a
    // conversion without a message is expected to leave in its buffer.
    if (!Shown().empty()) r.message = Shown().back();
    PicFilterSetTextEncoding(0);
    PicFilterSetCodePage(437);
    PicFilterSetFontPreferences(nullptr);
    PicFilterSetDisplayHook(nullptr);
    return r;
}

// The record returned points into the text held by `s` and owns nothing, so `s` must outlive each
// conversion that uses it. A temporary SettingsCase would leave a dangling pointer.
PicFilterSettings MemorySettings(const SettingsCase& s) {
    PicFilterSettings settings{};
    // The size is part of the contract: a record that states another size is refused as a bad
    // argument, which RefusesBadArgumentsAndSettings checks.
    settings.size = sizeof settings;
    settings.textEncoding = s.textEncoding;
    settings.codePage = s.codePage;
    if (s.fontPreferences) {
        settings.fontPreferences = s.fontPreferences->data();
        settings.fontPreferencesLength = static_cast<std::uint32_t>(s.fontPreferences->size());
    }
    return settings;
}

// Runs the entry that allocates the metafile itself, and copies the outcome into a Result that can
// be compared with an import's. Passing null for `settings` asks for the defaults. It touches no
// shared state of the test, so the thread test can call it from many threads.
Result Converted(const Bytes& picture, const PicFilterSettings* settings) {
    Result r;
    void* metafile = nullptr;
    std::uint32_t size = 0;
    char message[256];
    // Filled with a visible letter, so that an empty message in the result is one the call ended
    // itself and not zeros that were there before.
    std::memset(message, 'x', sizeof message);
    r.status = PicFilterConvertAlloc(picture.data(), static_cast<std::uint32_t>(picture.size()), settings, &metafile,
                                     &size, message, sizeof message);
    // The block belongs to the library and goes back through PicFilterFree, so its bytes are
    // copied first. After a failure the pointer is null, the metafile stays empty and the free
    // receives null.
    if (metafile != nullptr) {
        r.metafile.assign(static_cast<const std::uint8_t*>(metafile),
                          static_cast<const std::uint8_t*>(metafile) + size);
    }
    PicFilterFree(metafile);
    r.message = message;
    return r;
}

TEST(MemoryConversion, GivesWhatAnImportGivesForEveryPictureAndSetting) {
    ScratchDir dir;
    const std::vector<NamedPicture> pictures = Pictures();
    // Two sides that both failed for each pair would agree as well, so the pairs that converted
    // are counted and a minimum is demanded at the end.
    unsigned converted = 0;
    for (const SettingsCase& s : kSettings) {
        const PicFilterSettings settings = MemorySettings(s);
        for (const NamedPicture& p : pictures) {
            const Result imported = Imported(dir, p.bytes, s);
            const Result memory = Converted(p.bytes, &settings);
            const std::string where = p.name + ", " + s.name;
            EXPECT_EQ(memory.status, imported.status) << where;
            // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both metafiles in the
            // failure report.
            EXPECT_TRUE(memory.metafile == imported.metafile) << where << ": metafiles differ";
            EXPECT_EQ(memory.message, imported.message) << where;
            if (imported.status == 0) ++converted;
        }
    }
    // The table reaches both sides of the outcome.
    EXPECT_GT(converted, 20u);
}

TEST(MemoryConversion, MessagesAreTheFiltersOwnTexts) {
    struct Case {
        const char* name;
        Bytes picture;
        std::optional<std::string> prefs;
        PicStatus status;
        bool hasMessage;
    };
    // The expected statuses fall into two groups: 0x9D04, 0x9D01 and 0x9E02 come with a text,
    // while 0x0107 and 0x0103 leave the message empty and only the status tells the caller what
    // happened.
    const Case cases[] = {
        {"invalid picture", Bytes(40, 0x00), std::nullopt, 0x9D04, true},
        {"no font", ChartPicture(), "map 0 0\n", 0x9D01, true},
        {"malformed preferences", ChartPicture(), "font x\n", 0x9E02, true},
        {"too large", OversizedPicture(), std::nullopt, 0x0107, false},
        {"short file", Bytes(PicSignatureBytes().begin(), PicSignatureBytes().begin() + 5), std::nullopt, 0x0103,
         false},
    };
    for (const Case& c : cases) {
        SettingsCase s{c.name, 0, 437, c.prefs};
        const PicFilterSettings settings = MemorySettings(s);
        const Result r = Converted(c.picture, &settings);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(r.metafile.empty()) << c.name;
        EXPECT_EQ(!r.message.empty(), c.hasMessage) << c.name << ": \"" << r.message << "\"";
    }
    // The numbered fallback of the workstation library's statuses.
    SettingsCase s{"malformed", 0, 437, "font x\n"};
    const PicFilterSettings settings = MemorySettings(s);
    // These preferences ended with status 0x9E02 in the table above. Its high byte without the top
    // bit is 0x1E, which is 30, and its low byte is 2: the two numbers of the expected text.
    EXPECT_EQ(Converted(ChartPicture(), &settings).message, "#30:2");
}

TEST(MemoryConversion, ProbeTellsAPictureFromOtherBytes) {
    const Bytes signature = PicSignatureBytes();
    Bytes oneOff = ChartPicture();
    // Byte 16 is the last of the 17 signature bytes, so a probe that compared one byte too few
    // would still take this for a picture.
    oneOff[16] ^= 1;
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t size;
        int expected;
    };
    // A size of 0 stands for the full length of the bytes. Only the two signature rows give their
    // own, to set 17 bytes against 16 of the same data. The text row is longer than 17 bytes, so
    // it has to be refused for its content and not its length.
    const Case cases[] = {
        {"a picture", ChartPicture(), 0, 1},
        {"the signature alone", signature, 17, 1},
        {"the signature cut short", signature, 16, 0},
        {"one bit off", oneOff, 0, 0},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!'}, 0, 0},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t size = c.size != 0 ? c.size : static_cast<std::uint32_t>(c.bytes.size());
        // The empty case passes a null pointer with size 0, which the probe must answer with 0
        // without reading anything.
        EXPECT_EQ(PicFilterProbe(c.bytes.empty() ? nullptr : c.bytes.data(), size), c.expected) << c.name;
    }
}

TEST(MemoryConversion, CallerBufferTakesTheMetafileOrSaysWhatItNeeds) {
    const Bytes picture = ChartPicture();
    // The library's own allocation gives the reference bytes and the exact length `n` from which
    // the buffer sizes below are made.
    const Result whole = Converted(picture, nullptr);
    ASSERT_EQ(whole.status, 0);
    const auto n = static_cast<std::uint32_t>(whole.metafile.size());

    // The call is told of `n` bytes only. The eight behind them are a guard that shows a write
    // past the stated size without damaging the heap.
    Bytes exact(n + 8, 0xEE);
    std::uint32_t size = 0;
    EXPECT_EQ(PicFilterConvert(picture.data(), static_cast<std::uint32_t>(picture.size()), nullptr, exact.data(), n,
                               &size, nullptr, 0),
              0);
    EXPECT_EQ(size, n);
    EXPECT_TRUE(std::equal(whole.metafile.begin(), whole.metafile.end(), exact.begin()));
    EXPECT_EQ(exact[n], 0xEE) << "written past the metafile";

    // One byte too few is the nearest case to success. The call must report the full length `n`
    // and leave the buffer alone, so a caller can allocate that much and call again.
    Bytes shortBuffer(n - 1, 0xEE);
    size = 0;
    EXPECT_EQ(PicFilterConvert(picture.data(), static_cast<std::uint32_t>(picture.size()), nullptr, shortBuffer.data(),
                               n - 1, &size, nullptr, 0),
              PIC_HOST_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, n);
    EXPECT_TRUE(std::all_of(shortBuffer.begin(), shortBuffer.end(), [](std::uint8_t b) { return b == 0xEE; }));

    // No buffer at all asks for the size.
    size = 0;
    // A null buffer is a size query only together with a size of 0. Null with a size of 10 is
    // refused as a bad argument in RefusesBadArgumentsAndSettings.
    EXPECT_EQ(PicFilterConvert(picture.data(), static_cast<std::uint32_t>(picture.size()), nullptr, nullptr, 0, &size,
                               nullptr, 0),
              PIC_HOST_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, n);
}

TEST(MemoryConversion, ABufferWithRoomForAnyMetafileTakesItWholeAndAFailureWritesNothing) {
    struct Case {
        const char* name;
        Bytes picture;
        PicStatus status;
    };
    const Case cases[] = {
        {"chart", ChartPicture(), 0},
        {"texts in a sub-picture", TextsInASubPictureCalledTwice(), 0},
        {"past the metafile limit", OversizedPicture(), PIC_HOST_METAFILE_TOO_LARGE},
    };
    for (const Case& c : cases) {
        const Result alone = Converted(c.picture, nullptr);
        ASSERT_EQ(alone.status, c.status) << c.name;
        // The four extra bytes lie beyond the size passed to the call and catch a write past it.
        Bytes room(PIC_METAFILE_BUFFER_SIZE + 4, 0xEE);
        // Starts at 7, so that the 0 expected after a failure must have been stored by the call.
        std::uint32_t size = 7;
        EXPECT_EQ(PicFilterConvert(c.picture.data(), static_cast<std::uint32_t>(c.picture.size()), nullptr, room.data(),
                                   PIC_METAFILE_BUFFER_SIZE, &size, nullptr, 0),
                  c.status)
            << c.name;
        // Here the size is 0, unlike the answer for a buffer that is too small: no larger buffer
        // would help a picture whose metafile passes the limit, so there is no length to report.
        if (c.status != 0) {
            EXPECT_EQ(size, 0u) << c.name;
            EXPECT_TRUE(std::all_of(room.begin(), room.end(), [](std::uint8_t b) { return b == 0xEE; }))
                << c.name << ": a failure wrote to the buffer";
            continue;
        }
        ASSERT_EQ(size, alone.metafile.size()) << c.name;
        EXPECT_TRUE(std::equal(alone.metafile.begin(), alone.metafile.end(), room.begin())) << c.name;
        // The check starts at the metafile's end and not at the end of the stated room, so the
        // call may not use the unused part of the buffer as working space either.
        EXPECT_TRUE(std::all_of(room.begin() + size, room.end(), [](std::uint8_t b) { return b == 0xEE; }))
            << c.name << ": written past the metafile";
    }
}

TEST(MemoryConversion, RefusesBadArgumentsAndSettings) {
    const Bytes picture = ChartPicture();
    const auto n = static_cast<std::uint32_t>(picture.size());
    Bytes out(65536);
    std::uint32_t size = 7;
    char message[8] = "x";
    // The size is set to 7 before each call, so the 0 expected after a refusal cannot be left over
    // from the call before.
    auto convert = [&](const void* pic, std::uint32_t picSize, const PicFilterSettings* s) {
        size = 7;
        return PicFilterConvert(pic, picSize, s, out.data(), static_cast<std::uint32_t>(out.size()), &size, message,
                                sizeof message);
    };
    // Only the size is filled in. Each refused record below is a copy with one field changed, so
    // the refusal can only come from that field.
    PicFilterSettings good{};
    good.size = sizeof good;
    struct Case {
        const char* name;
        PicFilterSettings settings;
    };
    PicFilterSettings wrongSize = good;
    wrongSize.size = sizeof good - 4;
    PicFilterSettings encoding = good;
    encoding.textEncoding = 2;
    PicFilterSettings codePage = good;
    codePage.codePage = 1252;
    PicFilterSettings prefsWithoutText = good;
    // The pointer is still null here, so a length of 5 describes text that does not exist.
    prefsWithoutText.fontPreferencesLength = 5;
    const Case cases[] = {
        {"wrong record size", wrongSize},
        {"text encoding 2", encoding},
        {"code page 1252", codePage},
        {"a length without preferences", prefsWithoutText},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(picture.data(), n, &c.settings), PIC_HOST_BAD_ARGUMENT) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
        EXPECT_STREQ(message, "") << c.name;
    }
    // Null with a length is refused, while null with length 0 is taken further down as an empty
    // picture and ends as an invalid one.
    EXPECT_EQ(convert(nullptr, 10, &good), PIC_HOST_BAD_ARGUMENT);
    // Refused pointers: whatever outputs were given say nothing was made.
    std::strcpy(message, "x");
    EXPECT_EQ(PicFilterConvert(picture.data(), n, &good, out.data(), 10, nullptr, message, sizeof message),
              PIC_HOST_BAD_ARGUMENT);
    EXPECT_STREQ(message, "");
    size = 7;
    std::strcpy(message, "x");
    EXPECT_EQ(PicFilterConvert(picture.data(), n, &good, nullptr, 10, &size, message, sizeof message),
              PIC_HOST_BAD_ARGUMENT);
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(message, "");
    std::uint32_t allocSize = 7;
    EXPECT_EQ(PicFilterConvertAlloc(picture.data(), n, &good, nullptr, &allocSize, nullptr, 0), PIC_HOST_BAD_ARGUMENT);
    EXPECT_EQ(allocSize, 0u);
    // Begins as a valid, non-null address, so the null expected after the refusal must have been
    // stored by the call. A caller can then pass the pointer to PicFilterFree whatever the
    // outcome.
    void* allocated = &allocSize;
    EXPECT_EQ(PicFilterConvertAlloc(picture.data(), n, &good, &allocated, nullptr, nullptr, 0), PIC_HOST_BAD_ARGUMENT);
    EXPECT_EQ(allocated, nullptr);
    // Zeroed settings are the defaults; no picture at all is an empty one.
    EXPECT_EQ(convert(picture.data(), n, &good), 0);
    EXPECT_EQ(convert(nullptr, 0, nullptr), PIC_STATUS_SHOWN | PIC_ERR_INVALID);
    // A message buffer of one byte holds the terminator alone.
    char tiny[1] = {'x'};
    EXPECT_EQ(PicFilterConvert(nullptr, 0, nullptr, out.data(), 10, &size, tiny, 1),
              PIC_STATUS_SHOWN | PIC_ERR_INVALID);
    EXPECT_EQ(tiny[0], '\0');
    PicFilterFree(nullptr);
}

// Font preferences past the 1 MiB limit are refused by their length alone:
// the text lies in memory that may not be read at all, so a conversion
// that read a byte of it, or copied it, would crash. Within the limit, the
// last byte before it is still read.
TEST(MemoryConversion, FontPreferencesOverTheLimitAreRefusedBeforeAByteIsRead) {
    const Bytes picture = ChartPicture();
    const std::size_t span = 4u << 20;
    void* unreadable = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    // The first length is one byte over the limit and the second spans the whole mapping. The last
    // two reach far beyond it and catch arithmetic that goes wrong for large values: in 32 bits,
    // 0xFFFFFFFF plus one for a terminator would wrap to 0.
    const std::uint32_t lengths[] = {(1u << 20) + 1, 4u << 20, 0x40000000u, 0xFFFFFFFFu};
    for (std::uint32_t length : lengths) {
        PicFilterSettings settings{};
        settings.size = sizeof settings;
        settings.fontPreferences = static_cast<const char*>(unreadable);
        settings.fontPreferencesLength = length;
        Result r = Converted(picture, &settings);
        EXPECT_EQ(r.status, PIC_WS_PREFS_TOO_LARGE | PIC_STATUS_SHOWN) << length;
        EXPECT_TRUE(r.metafile.empty()) << length;
    }
    ::munmap(unreadable, span);
    // A text of exactly the limit is read: here a malformed one.
    std::string limit(1u << 20, 'x');
    PicFilterSettings settings{};
    settings.size = sizeof settings;
    settings.fontPreferences = limit.data();
    settings.fontPreferencesLength = static_cast<std::uint32_t>(limit.size());
    // Malformed, and not too large, shows that a text of 1,048,576 bytes passed the length check
    // and was parsed, so the limit itself is still allowed.
    EXPECT_EQ(Converted(picture, &settings).status, PIC_WS_PREFS_MALFORMED | PIC_STATUS_SHOWN);
}

// --- Many conversions at once ---------------------------------------------

TEST(MemoryConversion, EightThreadsAThousandConversionsEachMatchTheLoneResults) {
    std::vector<NamedPicture> pictures = Pictures();
    // The oversized picture is the slowest by far and adds nothing here.
    pictures.erase(
        std::remove_if(pictures.begin(), pictures.end(), [](const NamedPicture& p) { return p.name == "oversized"; }),
        pictures.end());
    // Kept in a variable of its own because the second settings record points into its font
    // preferences, which the threads read until they are joined.
    const SettingsCase utf8{"UTF-8 from 850", 1, 850, "font 0 Helvetica\nfont 1 Times\n"};
    const PicFilterSettings settings[2] = {MemorySettings(kSettings[0]), MemorySettings(utf8)};
    // The reference results are made before a thread starts and only read afterwards, so the
    // threads can share them without a lock.
    std::vector<Result> alone[2];
    for (int s = 0; s < 2; ++s) {
        for (const NamedPicture& p : pictures) alone[s].push_back(Converted(p.bytes, &settings[s]));
    }

    constexpr unsigned kThreads = 8;
    constexpr unsigned kConversions = 1000;
    // Each thread counts in its own element, and the elements are read only after the joins, so
    // plain integers are enough.
    std::vector<unsigned> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing its own copy while the
        // threads run. The rest is captured by reference and outlives the joins.
        threads.emplace_back([&, t] {
            for (unsigned i = 0; i < kConversions; ++i) {
                // Threads start seven pictures apart, thread 0 at picture 0 and thread 1 at
                // picture 7, so at equal rounds they work on different pictures. The setting
                // depends on t + i, so neighbouring threads also use different records in the same
                // round.
                const std::size_t which = (t * 7 + i) % pictures.size();
                const int s = static_cast<int>((t + i) % 2);
                const Result r = Converted(pictures[which].bytes, &settings[s]);
                const Result& expected = alone[s][which];
                // Mismatches are counted and not reported on the spot, so a fault that strikes
                // often gives one line per thread and not thousands.
                if (r.status != expected.status || r.metafile != expected.metafile || r.message != expected.message)
                    ++mismatches[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0u) << "thread " << t;
}

// --- Every failure of the memory host ---------------------------------------

// One conversion of `picture` on a memory host of its own, with a fault
// host over it set up by `setup`.
struct MemoryRun {
    // The counts without "state" come from the fault host, those with it from the memory host's
    // own tables, so a leak has to escape both to go unseen. RunOnDefaultHost fills in only the
    // status, the metafile and the calls, and the counts stay 0 there.
    Status status = 0;
    Bytes metafile;
    std::vector<Call> calls;
    std::uint32_t openFiles = 0, liveBlocks = 0, liveTables = 0;
    std::uint32_t stateHandles = 0, stateBlocks = 0, stateTables = 0;
    std::vector<std::string> filesLeft;
};

// Every run gets a new MemoryHostState, so nothing a failed run leaves behind can reach the next
// one. The state only points at the picture's bytes, which must stay in place until the conversion
// returns.
template <typename Setup>
MemoryRun RunOnMemoryHost(const Bytes& picture, bool utf8, Setup setup) {
    MemoryHostState state;
    state.settings.textEncoding = utf8 ? TextEncoding::Utf8 : TextEncoding::None;
    state.picture = picture.data();
    state.pictureSize = picture.size();
    HostContext context{&MemoryHostOps(), static_cast<HostState*>(&state)};
    MemoryRun run;
    {
        // The fault host is built over the same context the conversion receives, which is how its
        // calls are logged and made to fail. The log and counts are copied inside the block
        // because the fault host ends with it.
        FaultHost host(context);
        setup(host);
        run.status = ConvertPicFile(context, MEMORY_PICTURE_NAME, run.metafile);
        run.calls = host.Calls();
        run.openFiles = host.OpenFiles();
        run.liveBlocks = host.LiveBlocks();
        run.liveTables = host.LiveTables();
    }
    run.stateHandles = state.handles.live;
    run.stateBlocks = state.blocks.live;
    run.stateTables = state.tables.live;
    for (const auto& f : state.files) {
        // Read-only entries are passed over, so the list names only writable files that a
        // conversion should have deleted.
        if (!f->readOnly) run.filesLeft.push_back(f->name);
    }
    return run;
}

// The same conversion on the default host, over the picture on disk.
template <typename Setup>
MemoryRun RunOnDefaultHost(const ScratchDir& dir, const Bytes& picture, bool utf8, Setup setup) {
    // A metafile an earlier run could not delete would take its name.
    std::remove(dir.File("PIC2CGM.TMP").c_str());
    WriteFileBytes(dir.File("in.pic"), picture);
    // This setting is not tied to the run, so it is put back to None at the end. Otherwise a UTF-8
    // case would change later tests.
    CurrentHostSettings().textEncoding = utf8 ? TextEncoding::Utf8 : TextEncoding::None;
    MemoryRun run;
    {
        FaultHost host;
        setup(host);
        // The bare name is looked up in the working directory, so that must be the scratch
        // directory for the picture written above to be found.
        run.status = ConvertPicFile(DefaultHostContext(), "in.pic", run.metafile);
        run.calls = host.Calls();
    }
    CurrentHostSettings().textEncoding = TextEncoding::None;
    return run;
}

// Keeps only the kind of each call, since handles and paths belong to one host and need not match
// on the other.
std::vector<Op> OpsOf(const std::vector<Call>& calls) {
    std::vector<Op> ops;
    for (const Call& c : calls) ops.push_back(c.op);
    return ops;
}

TEST(MemoryConversion, EveryHostFailureEndsAsOnTheFileHostAndReleasesEverything) {
    struct Case {
        const char* name;
        Bytes picture;
        bool utf8;
    };
    const Case cases[] = {
        {"chart", ChartPicture(), false},
        {"chart in UTF-8", ChartPicture(), true},
        {"three chunks", MultiChunkPicture(), false},
        {"long texts in UTF-8", LongTextPicture(), true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const MemoryRun memory = RunOnMemoryHost(c.picture, c.utf8, [](FaultHost&) {});
        const MemoryRun file = RunOnDefaultHost(dir, c.picture, c.utf8, [](FaultHost&) {});
        ASSERT_EQ(memory.status, 0) << c.name;
        ASSERT_EQ(file.status, 0) << c.name;
        EXPECT_TRUE(memory.metafile == file.metafile) << c.name;
        // The memory host sees every call the file host sees, in order.
        ASSERT_EQ(OpsOf(memory.calls), OpsOf(file.calls)) << c.name;

        // Calls are numbered from 1, so call n is calls[n - 1]. Both hosts made the same sequence
        // of operations without a fault, as asserted above, so the same n fails the same operation
        // on each and the outcomes can be compared.
        for (std::uint32_t n = 1; n <= memory.calls.size(); ++n) {
            const std::string where = std::string(c.name) + ", call " + std::to_string(n) + " (" +
                                      OpName(memory.calls[n - 1].op) + ") failing";
            const MemoryRun m = RunOnMemoryHost(c.picture, c.utf8, [n](FaultHost& h) { h.FailNthCall(n); });
            const MemoryRun f = RunOnDefaultHost(dir, c.picture, c.utf8, [n](FaultHost& h) { h.FailNthCall(n); });
            EXPECT_EQ(m.status, f.status) << where;
            // Compared after failures too: where a failure ends the conversion, both hosts must
            // leave the same bytes in the result.
            EXPECT_TRUE(m.metafile == f.metafile) << where;
            // The counts are unsigned, so one sum of 0 stands for no open file, no live block and
            // no live table.
            EXPECT_EQ(m.openFiles + m.liveBlocks + m.liveTables, 0u) << where;
            EXPECT_EQ(m.stateHandles + m.stateBlocks + m.stateTables, 0u) << where;
            // When the delete itself is the call that fails, the temporary metafile has to remain,
            // so only the other operations are held to an empty list.
            if (memory.calls[n - 1].op != Op::FileDelete) {
                // The streamed text is evaluated only when the check fails, so front() is not
                // called on an empty list.
                EXPECT_TRUE(m.filesLeft.empty()) << where << ": " << m.filesLeft.front() << " left";
            }
        }
    }
}

TEST(MemoryHost, FilesBehaveAsTheFilterExpectsOfAHost) {
    const Bytes picture = ChartPicture();
    MemoryHostState state;
    state.picture = picture.data();
    state.pictureSize = picture.size();
    const HostContext host{&MemoryHostOps(), static_cast<HostState*>(&state)};

    HostFile pic = 0;
    ASSERT_EQ(HostFileOpenRead(host, MEMORY_PICTURE_NAME, &pic), 0);
    std::uint32_t size = 0;
    EXPECT_EQ(HostFileSize(host, pic, &size), 0);
    EXPECT_EQ(size, picture.size());
    std::uint8_t head[17];
    EXPECT_EQ(HostFileRead(host, pic, head, 17), 0);
    // Two bytes remain after this seek and three are asked for. The read must fail as a whole
    // instead of returning the two it could.
    EXPECT_EQ(HostFileSeek(host, pic, size - 2), 0);
    EXPECT_EQ(HostFileRead(host, pic, head, 3), PIC_HOST_READ_PAST_END);
    EXPECT_EQ(HostFileWrite(host, pic, head, 1), PIC_HOST_ACCESS_DENIED);
    // This open also asks for write access, which the picture refuses. A conversion has only
    // borrowed the caller's bytes and must not change or delete them.
    HostFile again = 0;
    EXPECT_EQ(HostFileOpen(host, MEMORY_PICTURE_NAME, &again), PIC_HOST_ACCESS_DENIED);
    EXPECT_EQ(HostFileDelete(host, MEMORY_PICTURE_NAME), PIC_HOST_ACCESS_DENIED);
    EXPECT_EQ(HostFileOpenRead(host, "other.pic", &again), PIC_HOST_FILE_NOT_FOUND);

    // Exclusive creates, and unique names beside a taken one.
    HostFile temp = 0;
    ASSERT_EQ(HostFileCreate(host, "PIC2CGM.TMP", HOST_CREATE_NEW, &temp), 0);
    HostFile second = 0;
    EXPECT_EQ(HostFileCreate(host, "PIC2CGM.TMP", HOST_CREATE_NEW, &second), PIC_HOST_FILE_EXISTS);
    char used[32];
    ASSERT_EQ(HostFileCreateUnique(host, "PIC2CGM.TMP", used, sizeof used, &second), 0);
    EXPECT_STRNE(used, "PIC2CGM.TMP");
    // The unique name keeps the stem of the requested one: "PIC2CGM-" is eight characters,
    // followed by a part that sets it apart. That is also why a name buffer of 8 is refused below,
    // as the stem alone leaves no room for a terminator.
    EXPECT_EQ(std::strncmp(used, "PIC2CGM-", 8), 0) << used;
    EXPECT_EQ(HostFileCreateUnique(host, "PIC2CGM.TMP", used, 8, &again), PIC_HOST_BAD_ARGUMENT);

    // Writes past the end grow the file; reads give them back.
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // The file is still empty, so this position lies past its end. Four bytes written at 6 make a
    // length of 10, and the gap reads back as zeros: back[0] is 0 and back[9] is the last byte
    // written, 4.
    EXPECT_EQ(HostFileSeek(host, temp, 6), 0);
    EXPECT_EQ(HostFileWrite(host, temp, bytes, 4), 0);
    EXPECT_EQ(HostFileSize(host, temp, &size), 0);
    EXPECT_EQ(size, 10u);
    std::uint8_t back[10];
    EXPECT_EQ(HostFileSeek(host, temp, 0), 0);
    EXPECT_EQ(HostFileRead(host, temp, back, 10), 0);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[9], 4);
    EXPECT_EQ(HostFileTruncate(host, temp, 3), 0);
    EXPECT_EQ(HostFileSize(host, temp, &size), 0);
    EXPECT_EQ(size, 3u);

    // A closed handle is refused; a deleted name is free again.
    EXPECT_EQ(HostFileClose(host, temp), 0);
    EXPECT_EQ(HostFileWrite(host, temp, bytes, 1), PIC_HOST_BAD_HANDLE);
    EXPECT_EQ(HostFileDelete(host, "PIC2CGM.TMP"), 0);
    EXPECT_EQ(HostFileDelete(host, "PIC2CGM.TMP"), PIC_HOST_FILE_NOT_FOUND);
    EXPECT_EQ(HostFileCreate(host, "PIC2CGM.TMP", HOST_CREATE_NEW, &temp), 0);
    // A replace is refused even though no file of that name exists here.
    EXPECT_EQ(HostFileReplace(host, "out.rt", &again), PIC_HOST_ACCESS_DENIED);

    // The table of open files has the default host's limit.
    std::vector<HostFile> open;
    Status status = 0;
    // Stops at the first refused open. The bound of 1000 ends the loop on a host without a limit,
    // which would then fail the status check. Files opened earlier in the test still hold places
    // in the table, so the number reached here is not the limit itself.
    while (status == 0 && open.size() < 1000) {
        HostFile h = 0;
        status = HostFileOpenRead(host, MEMORY_PICTURE_NAME, &h);
        if (status == 0) open.push_back(h);
    }
    EXPECT_EQ(status, PIC_HOST_TOO_MANY_FILES);
    EXPECT_LT(open.size(), 1000u);
    // No screen, no hook.
    EXPECT_EQ(HostGetDC(host), 0u);
    EXPECT_EQ(HostHookLookup(host, HOOK_DISPLAY), nullptr);
}

TEST(MemoryHost, TheFirstFileCreatedIsWrittenInTheBufferAndCannotGrowPastIt) {
    // Sixteen bytes, of which the host is told only 12. The last four keep 0xEE and show a write
    // past the capacity.
    Bytes buffer(16, 0xEE);
    MemoryHostState state;
    state.metafileBuffer = buffer.data();
    state.metafileCapacity = 12;
    const HostContext host{&MemoryHostOps(), static_cast<HostState*>(&state)};

    HostFile temp = 0;
    ASSERT_EQ(HostFileCreate(host, "PIC2CGM.TMP", HOST_CREATE_NEW, &temp), 0);
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // A write past the end leaves zeros before it, as a file does.
    EXPECT_EQ(HostFileSeek(host, temp, 2), 0);
    EXPECT_EQ(HostFileWrite(host, temp, bytes, 4), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6), (Bytes{0, 0, 1, 2, 3, 4}));
    std::uint32_t length = 0;
    // The length has to be asked for separately, because the buffer itself does not show where the
    // metafile ends. The write at 2 of four bytes makes it 6.
    EXPECT_TRUE(MemoryBufferLength(state, temp, &length));
    EXPECT_EQ(length, 6u);

    // Past the buffer's room, nothing is written: the disk is full.
    EXPECT_EQ(HostFileSeek(host, temp, 10), 0);
    // Bytes 10 to 13 would need a capacity of 14. The write is refused outright, and the two bytes
    // that would still fit are not stored.
    EXPECT_EQ(HostFileWrite(host, temp, bytes, 4), PIC_HOST_WRITE_FAILED);
    // A truncate can also lengthen a file, so it has to respect the same capacity: 13 is one more
    // than the buffer holds.
    EXPECT_EQ(HostFileTruncate(host, temp, 13), PIC_HOST_WRITE_FAILED);
    EXPECT_EQ(buffer[12], 0xEE);
    EXPECT_EQ(HostFileTruncate(host, temp, 3), 0);
    std::uint32_t size = 0;
    EXPECT_EQ(HostFileSize(host, temp, &size), 0);
    EXPECT_EQ(size, 3u);

    // While it holds the buffer, another file is a vector of its own.
    HostFile other = 0;
    ASSERT_EQ(HostFileCreate(host, "other.tmp", HOST_CREATE_NEW, &other), 0);
    EXPECT_FALSE(MemoryBufferLength(state, other, &length));
    EXPECT_EQ(HostFileWrite(host, other, bytes, 4), 0);
    // The other file's first byte is 1, so a 0 here shows that its write did not land in the
    // caller's buffer.
    EXPECT_EQ(buffer[0], 0);

    // Deleted, it leaves its bytes where they are.
    EXPECT_EQ(HostFileClose(host, temp), 0);
    EXPECT_EQ(HostFileDelete(host, "PIC2CGM.TMP"), 0);
    // A conversion deletes its temporary metafile before it returns, and the caller must still
    // find the result in the buffer afterwards.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{0, 0, 1}));
    // Once the file is closed and deleted, its handle no longer gives a length, so the length must
    // be taken while the file is still open.
    EXPECT_FALSE(MemoryBufferLength(state, temp, &length));
}

}  // namespace
}  // namespace picf::testing
