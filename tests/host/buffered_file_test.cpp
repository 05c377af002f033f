// The default host's buffering over a raw file held in memory, which
// records each call and fails on request: reads see earlier writes and
// never stale buffered bytes, small writes collect while large reads and
// writes go straight through, and a failure is reported once and leaves
// the position alone. The same read-after-write cases also run through the
// handles of this platform's default host on real files. The translation
// table is checked with a converter that lacks some characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/buffered_file.h"
#include "host/default_host.h"
#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "host/host_stats.h"
#include "tests/support/core_support.h"

namespace picf::testing {
namespace {

// A file in memory. The log names each call: "write 5@0", "read 8192@0",
// "size", "truncate 4", "close".
class MemoryFile final : public RawFile {
public:
    Bytes data;
    std::vector<std::string> log;
    // Each failure switch stays in force until a test resets it, so one setting can fail several
    // calls in a row. The methods log before they look at the switches, so a failed attempt still
    // shows up in the log.
    Status writeFailure = PIC_STATUS_OK;
    bool readFails = false;
    Status truncateFailure = PIC_STATUS_OK;
    bool closeFails = false;

    Status WriteAt(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t at) override {
        log.push_back("write " + std::to_string(count) + "@" + std::to_string(at));
        if (writeFailure != PIC_STATUS_OK) return writeFailure;
        // A write past the end grows the file, and resize fills a gap before `at` with zeros. A
        // failed write has returned by now, so it stores nothing at all rather than a part.
        if (data.size() < at + count) data.resize(at + count);
        std::copy(bytes, bytes + count, data.begin() + at);
        return PIC_STATUS_OK;
    }
    // Three outcomes are kept apart: -1 for an error, 0 at or past the end, otherwise the bytes
    // copied, which may be fewer than asked. The buffered layer has to turn an error and a short
    // count into different statuses.
    long ReadAt(std::uint8_t* bytes, std::uint32_t count, std::uint32_t at) override {
        log.push_back("read " + std::to_string(count) + "@" + std::to_string(at));
        if (readFails) return -1;
        // Must come before the subtraction below, which would wrap round for a position beyond the
        // end.
        if (at >= data.size()) return 0;
        // Cuts the request at the end of the file: with 10 bytes of data, a read of 10 at 4
        // delivers 6.
        std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(data.size() - at));
        std::copy(data.begin() + at, data.begin() + at + n, bytes);
        return static_cast<long>(n);
    }
    Status Size(std::uint32_t* size) override {
        log.push_back("size");
        *size = static_cast<std::uint32_t>(data.size());
        return PIC_STATUS_OK;
    }
    Status Truncate(std::uint32_t length) override {
        log.push_back("truncate " + std::to_string(length));
        if (truncateFailure != PIC_STATUS_OK) return truncateFailure;
        data.resize(length);
        return PIC_STATUS_OK;
    }
    bool Close() override {
        log.push_back("close");
        return !closeFails;
    }
};

// Test bytes that reveal a wrong offset. Steps of 13 give 256 different values before they repeat,
// and i / 256 then shifts the next run by one, so data misplaced by exactly 256 bytes still
// differs: with seed 1, byte 0 is 1, byte 1 is 14 and byte 256 is 2.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13 + i / 256);
    return b;
}

// Sets up the record by hand instead of through OpenBufferedFile, so the raw file is never asked
// for its size at opening. The record owns the MemoryFile and `raw` only borrows it. Tests read
// the log after BufferedClose, so they rely on the close leaving that object alive.
struct MemoryBufferedFile {
    std::unique_ptr<BufferedFile> file = std::make_unique<BufferedFile>();
    MemoryFile* raw;

    explicit MemoryBufferedFile(Bytes content = {}, bool writable = true) {
        auto memory = std::make_unique<MemoryFile>();
        memory->data = std::move(content);
        // Taken before the move on the next line, which leaves `memory` empty.
        raw = memory.get();
        file->raw = std::move(memory);
        file->writable = writable;
    }
    BufferedFile& operator*() { return *file; }
    // The calls made since the last look.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        // The swap also empties the log, so an empty result next time shows that the operations in
        // between were served by the buffer alone.
        calls.swap(raw->log);
        return calls;
    }
};

using Calls = std::vector<std::string>;

// --- Reads see earlier writes, on the record and through the host -------------

// The file under a case: seek, read and write, nothing else.
class FileUnderTest {
public:
    virtual ~FileUnderTest() = default;
    virtual Status Seek(std::uint32_t at) = 0;
    virtual Status Read(std::uint8_t* out, std::uint32_t count) = 0;
    virtual Status Write(const std::uint8_t* bytes, std::uint32_t count) = 0;
};

// Works on the record directly. A seek is just an assignment to `pos`: it flushes nothing and
// cannot fail, so the following read or write has to notice by itself that the position has moved.
class RecordFile final : public FileUnderTest {
public:
    explicit RecordFile(Bytes content) : f_(std::move(content)) {}
    Status Seek(std::uint32_t at) override {
        (*f_).pos = at;
        return PIC_STATUS_OK;
    }
    Status Read(std::uint8_t* out, std::uint32_t count) override { return BufferedRead(*f_, out, count); }
    Status Write(const std::uint8_t* bytes, std::uint32_t count) override { return BufferedWrite(*f_, bytes, count); }

private:
    MemoryBufferedFile f_;
};

class HostHandleFile final : public FileUnderTest {
public:
    explicit HostHandleFile(const Bytes& content) {
        WriteFileBytes(dir_.File("f"), content);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor. The bare name has to resolve inside dir_, which as a
        // member is ready before this body runs.
        EXPECT_EQ(HostFileOpen("f", &handle_), PIC_STATUS_OK);
    }
    // The destructor's body runs before the members are destroyed, so the handle is closed while
    // the directory still exists. A failure to write out pending bytes at the close would show
    // here.
    ~HostHandleFile() override { EXPECT_EQ(HostFileClose(handle_), PIC_STATUS_OK); }
    Status Seek(std::uint32_t at) override { return HostFileSeek(handle_, at); }
    Status Read(std::uint8_t* out, std::uint32_t count) override { return HostFileRead(handle_, out, count); }
    Status Write(const std::uint8_t* bytes, std::uint32_t count) override {
        return HostFileWrite(handle_, bytes, count);
    }

private:
    ScratchDir dir_;
    HostFile handle_ = 0;
};

struct Step {
    enum Kind { Seek, Read, Write } kind;
    std::uint32_t at;     // where the step starts
    std::uint32_t count;  // bytes read or written
};

// A read step must end within the file as the earlier steps have left it, since the runner expects
// success and indexes its model without a check. For example, a file of 9000 bytes grows to 9500
// by a write of 500 at its end, and a read of 1500 at 8000 then stops exactly at 9500.
struct ReadAfterWriteCase {
    const char* name;
    std::uint32_t fileSize;
    std::vector<Step> steps;
};

// The counts are plain numbers, not derived from kFileBufferSize. If that constant grew beyond
// 12000, the direct cases would become buffered ones and still pass, without testing the direct
// path.
const ReadAfterWriteCase kReadAfterWrite[] = {
    {"a read straight after a buffered write", 100, {{Step::Write, 10, 20}, {Step::Read, 0, 100}}},
    {"an overwrite inside what the read buffer holds",
     20000,
     {{Step::Read, 0, 16}, {Step::Write, 4, 8}, {Step::Read, 0, 16}, {Step::Read, 16, 9000}}},
    {"a write at the end, then a read across the old end",
     9000,
     {{Step::Read, 8990, 10}, {Step::Write, 9000, 500}, {Step::Read, 8000, 1500}}},
    {"two separate pending writes", 300, {{Step::Write, 200, 10}, {Step::Write, 50, 10}, {Step::Read, 0, 300}}},
    {"a large direct write over the read buffer",
     30000,
     {{Step::Read, 100, 10}, {Step::Write, 0, 12000}, {Step::Read, 90, 40}, {Step::Read, 11990, 20}}},
    {"a small write after a large direct read",
     30000,
     {{Step::Read, 0, 10000}, {Step::Write, 5000, 3}, {Step::Read, 4990, 20}}},
};

// Runs the steps against the file and against a plain model of its bytes.
void RunReadAfterWrite(FileUnderTest& file, const ReadAfterWriteCase& c) {
    // Callers must create the file with this same content, Pattern(fileSize, 1), or the first read
    // already differs.
    Bytes model = Pattern(c.fileSize, 1);
    // Counted up for each write, so that old and new bytes can be told apart. In the overwrite
    // case the first new byte at offset 4 is 100, where the file held 1 + 4 * 13 = 53.
    std::uint8_t seed = 100;
    for (const Step& step : c.steps) {
        SCOPED_TRACE(std::to_string(step.kind) + " " + std::to_string(step.count) + "@" + std::to_string(step.at));
        // A failed ASSERT leaves only this function; the loop in the calling test goes on with its
        // next case.
        ASSERT_EQ(file.Seek(step.at), PIC_STATUS_OK);
        if (step.kind == Step::Write) {
            Bytes bytes = Pattern(step.count, seed++);
            ASSERT_EQ(file.Write(bytes.data(), step.count), PIC_STATUS_OK);
            // The model grows just as the file should, so later reads across the old end have
            // something to be compared with.
            if (model.size() < step.at + step.count) model.resize(step.at + step.count);
            std::copy(bytes.begin(), bytes.end(), model.begin() + step.at);
        } else if (step.kind == Step::Read) {
            Bytes got(step.count);
            ASSERT_EQ(file.Read(got.data(), step.count), PIC_STATUS_OK);
            EXPECT_TRUE(Bytes(model.begin() + step.at, model.begin() + step.at + step.count) == got);
        }
    }
}

TEST(BufferedFile, ReadsSeeEveryEarlierWrite) {
    for (const ReadAfterWriteCase& c : kReadAfterWrite) {
        SCOPED_TRACE(c.name);
        RecordFile file(Pattern(c.fileSize, 1));
        RunReadAfterWrite(file, c);
    }
}

TEST(BufferedFile, ReadsSeeEveryEarlierWriteThroughTheDefaultHost) {
    for (const ReadAfterWriteCase& c : kReadAfterWrite) {
        SCOPED_TRACE(c.name);
        HostHandleFile file(Pattern(c.fileSize, 1));
        RunReadAfterWrite(file, c);
    }
    // Each HostHandleFile was destroyed at the end of its round, so no handle may be left open
    // here.
    EXPECT_EQ(DefaultHostStats().openFiles, 0u);
}

// The first read puts ten bytes in the buffer, and the truncate must shorten them too. If it did
// not, the second read of ten would succeed with bytes the file no longer has. That read fails
// without moving the position, which is why the read of four needs no new seek.
TEST(BufferedFile, ATruncateDropsTheBufferedBytesBeyondIt) {
    MemoryBufferedFile f(Pattern(10, 0));
    std::uint8_t buf[10];
    ASSERT_EQ(BufferedRead(*f, buf, 10), PIC_STATUS_OK);
    ASSERT_EQ(BufferedTruncate(*f, 4), PIC_STATUS_OK);
    (*f).pos = 0;
    EXPECT_EQ(BufferedRead(*f, buf, 10), PIC_HOST_READ_PAST_END);
    EXPECT_EQ(BufferedRead(*f, buf, 4), PIC_STATUS_OK);
    std::uint32_t size = 0;
    EXPECT_EQ(BufferedSize(*f, &size), PIC_STATUS_OK);
    EXPECT_EQ(size, 4u);
}

// --- Which calls reach the raw file ------------------------------------------------

std::string At(std::uint32_t count, std::uint32_t at) { return std::to_string(count) + "@" + std::to_string(at); }

TEST(BufferedFile, SmallWritesCollectAndLargeOnesGoStraightThrough) {
    MemoryBufferedFile f;
    const Bytes small = Pattern(100, 0);
    // Rounded down: a buffer of 8192 bytes would take 81 writes, 8100 bytes, and the 82nd would no
    // longer fit.
    const std::uint32_t fit = kFileBufferSize / 100;  // writes of 100 bytes the buffer holds
    for (std::uint32_t i = 0; i < fit; ++i) ASSERT_EQ(BufferedWrite(*f, small.data(), 100), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{});
    // The next write would pass the buffer's end: the buffer goes out first.
    ASSERT_EQ(BufferedWrite(*f, small.data(), 100), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{"write " + At(fit * 100, 0)});
    const Bytes large = Pattern(kFileBufferSize, 7);
    ASSERT_EQ(BufferedWrite(*f, large.data(), kFileBufferSize), PIC_STATUS_OK);
    // The 100 pending bytes lie in front of the large block and must go out first; the large write
    // then follows directly at fit * 100 + 100.
    EXPECT_EQ(f.Calls(), (Calls{"write " + At(100, fit * 100), "write " + At(kFileBufferSize, fit * 100 + 100)}));
    // A write somewhere else sends the pending one out first.
    const std::uint32_t end = fit * 100 + 100 + kFileBufferSize;
    // These ten bytes stay pending at `end` until the write at 5 forces them out. That second
    // write is pending in its turn.
    ASSERT_EQ(BufferedWrite(*f, small.data(), 10), PIC_STATUS_OK);
    (*f).pos = 5;
    ASSERT_EQ(BufferedWrite(*f, small.data(), 10), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{"write " + At(10, end)});
    std::uint32_t size = 0;
    // Asking for the size sends pending bytes out first, because they may have made the file
    // longer. Only then is the raw file asked.
    ASSERT_EQ(BufferedSize(*f, &size), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), (Calls{"write 10@5", "size"}));
    EXPECT_EQ(size, end + 10);
    EXPECT_EQ(BufferedClose(*f), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{"close"});
}

TEST(BufferedFile, SmallReadsFillTheBufferAndLargeOnesGoStraightThrough) {
    const std::uint32_t b = kFileBufferSize;
    const Bytes content = Pattern(4 * b, 3);
    MemoryBufferedFile f(content);
    Bytes out(2 * b);
    ASSERT_EQ(BufferedRead(*f, out.data(), 10), PIC_STATUS_OK);
    // Together with the ten bytes before, this takes b - 182 bytes, all from the one raw read at
    // 0.
    ASSERT_EQ(BufferedRead(*f, out.data(), b - 192), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{"read " + At(b, 0)});
    // The rest of the buffer (182 bytes) first, then the remainder straight
    // into the caller's memory.
    ASSERT_EQ(BufferedRead(*f, out.data(), b + 818), PIC_STATUS_OK);
    // 182 of the b + 818 bytes come from the buffer, which leaves b + 636 to read from offset b.
    EXPECT_EQ(f.Calls(), Calls{"read " + At(b + 636, b)});
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + b + 818) ==
                Bytes(content.begin() + b - 182, content.begin() + 2 * b + 636));
    // A short read past the buffer refills it at the position.
    ASSERT_EQ(BufferedRead(*f, out.data(), 4), PIC_STATUS_OK);
    // The position is now (b - 182) + (b + 818) = 2b + 636. The direct read left nothing there in
    // the buffer, so four bytes cost a full refill.
    EXPECT_EQ(f.Calls(), Calls{"read " + At(b, 2 * b + 636)});
    // Nothing is written back by a file that was only read.
    EXPECT_EQ(BufferedClose(*f), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{"close"});
}

// A read that starts before the buffered bytes and runs into them reads
// only the bytes in front; what the buffer held stays and serves the rest.
// One that ends before them, or starts too far in front, reads afresh.
TEST(BufferedFile, AReadJustBeforeTheBufferReadsOnlyWhatLiesInFront) {
    const std::uint32_t b = kFileBufferSize;
    const Bytes content = Pattern(3 * b, 5);
    MemoryBufferedFile f(content);
    Bytes out(b);
    (*f).pos = 1000;
    ASSERT_EQ(BufferedRead(*f, out.data(), 10), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{"read " + At(b, 1000)});
    (*f).pos = 900;
    // Bytes 900 to 999 come from the raw file and the other 924, up to 1923, from the buffer
    // filled at 1000.
    ASSERT_EQ(BufferedRead(*f, out.data(), 1024), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{"read 100@900"});
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + 1024) == Bytes(content.begin() + 900, content.begin() + 1924));
    // The buffer now starts at 900 and ends where it ended: b - 100 + 100 bytes.
    (*f).pos = 900 + b - 4;
    // No raw call for the last four of the b bytes from 900 on: putting 100 bytes in front has not
    // cost what lay behind them.
    ASSERT_EQ(BufferedRead(*f, out.data(), 4), PIC_STATUS_OK);
    EXPECT_EQ(f.Calls(), Calls{});
    (*f).pos = 100;
    ASSERT_EQ(BufferedRead(*f, out.data(), 50), PIC_STATUS_OK);  // ends before the buffer
    EXPECT_EQ(f.Calls(), Calls{"read " + At(b, 100)});
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + 50) == Bytes(content.begin() + 100, content.begin() + 150));
}

// A raw file whose size is known when it opens is never asked for it: the
// writes keep the size, and reads ask for no more than the file holds. A
// failed write makes the size unknown again.
TEST(BufferedFile, AKnownSizeIsKeptByTheWritesAndAnsweredWithoutAsking) {
    // Passes the calls on to a MemoryFile that the test keeps, and adds a size known at opening.
    // It does not own that file, so the test can still change its switches and read its log after
    // handing this object over.
    class SizedFile final : public RawFile {
    public:
        explicit SizedFile(MemoryFile* memory) : memory_(memory) {}
        Status WriteAt(const std::uint8_t* d, std::uint32_t c, std::uint32_t at) override {
            return memory_->WriteAt(d, c, at);
        }
        long ReadAt(std::uint8_t* d, std::uint32_t c, std::uint32_t at) override { return memory_->ReadAt(d, c, at); }
        Status Size(std::uint32_t* size) override { return memory_->Size(size); }
        Status Truncate(std::uint32_t length) override { return memory_->Truncate(length); }
        // Reads the data directly instead of calling Size, which would put a "size" entry in the
        // log. Returning true says that the value is valid.
        bool SizeAtOpen(std::uint32_t* size) override {
            *size = static_cast<std::uint32_t>(memory_->data.size());
            return true;
        }
        bool Close() override { return memory_->Close(); }

    private:
        MemoryFile* memory_;
    };
    // Declared before `f` and so destroyed after it, because the SizedFile that `f` owns holds a
    // bare pointer to this object.
    MemoryFile memory;
    memory.data = Pattern(300, 1);
    BufferedFile f;
    OpenBufferedFile(f, std::make_unique<SizedFile>(&memory), true, FileIdentity{});
    Bytes out(300);
    ASSERT_EQ(BufferedRead(f, out.data(), 300), PIC_STATUS_OK);
    // The request is cut to the 300 bytes the file is known to hold. When the size is unknown, a
    // small read asks for a full buffer.
    EXPECT_EQ(memory.log, Calls{"read 300@0"});
    memory.log.clear();
    const Bytes more = Pattern(50, 9);
    ASSERT_EQ(BufferedWrite(f, more.data(), 50), PIC_STATUS_OK);
    std::uint32_t size = 0;
    ASSERT_EQ(BufferedSize(f, &size), PIC_STATUS_OK);
    EXPECT_EQ(size, 350u);
    ASSERT_EQ(BufferedTruncate(f, 120), PIC_STATUS_OK);
    ASSERT_EQ(BufferedSize(f, &size), PIC_STATUS_OK);
    EXPECT_EQ(size, 120u);
    EXPECT_EQ(memory.log, (Calls{"write 50@300", "truncate 120"}));
    memory.log.clear();
    memory.writeFailure = PIC_HOST_WRITE_FAILED;
    // Succeeds although the raw file now fails, because the bytes are only buffered. The size
    // query below is the first call to send them out, and so the one to report the failure.
    ASSERT_EQ(BufferedWrite(f, more.data(), 50), PIC_STATUS_OK);
    EXPECT_EQ(BufferedSize(f, &size), PIC_HOST_WRITE_FAILED);
    memory.writeFailure = PIC_STATUS_OK;
    // The failed write has made the kept size doubtful, so this query goes to the raw file, which
    // still has the 120 bytes left by the truncate.
    ASSERT_EQ(BufferedSize(f, &size), PIC_STATUS_OK);
    EXPECT_EQ(size, 120u);
    EXPECT_EQ(memory.log, (Calls{"write 50@350", "size"}));  // truncate leaves the position
}

// --- Failures ------------------------------------------------------------------------

TEST(BufferedFile, AReadThatCannotDeliverEveryByteFailsAndLeavesThePosition) {
    struct Case {
        const char* name;
        std::uint32_t at;
        std::uint32_t count;
        bool rawFails;
        Status expected;
    };
    // The large read ends at 10001, one byte too far. In the 4 GiB case 10 + 0xFFFFFFF6 is exactly
    // 2^32, which becomes 0 in 32 bits; an end computed that way would seem to lie inside the
    // file.
    const Case cases[] = {
        {"small read over the end", 9995, 10, false, PIC_HOST_READ_PAST_END},
        {"small read at the end", 10000, 1, false, PIC_HOST_READ_PAST_END},
        {"large read over the end", 1000, 9001, false, PIC_HOST_READ_PAST_END},
        {"count beyond 4 GiB", 10, 0xFFFFFFFFu - 9, false, PIC_HOST_READ_PAST_END},
        {"small read, raw error", 0, 10, true, PIC_HOST_IO_ERROR},
        {"large read, raw error", 0, 9000, true, PIC_HOST_IO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBufferedFile f(Pattern(10000, 0));
        f.raw->readFails = c.rawFails;
        (*f).pos = c.at;
        // The huge count gets a buffer of one byte, so the read has to be refused before anything
        // is copied out.
        Bytes out(c.count > 20000 ? 1 : c.count);
        EXPECT_EQ(BufferedRead(*f, out.data(), c.count), c.expected);
        EXPECT_EQ((*f).pos, c.at);
        f.raw->readFails = false;
        std::uint8_t one = 0;
        // Reading one byte again shows that the failed attempt left neither a moved position nor
        // wrong bytes in the buffer. The case at 10000 is left out, as there is no byte at the end
        // of the file.
        if (c.at < 10000) {
            EXPECT_EQ(BufferedRead(*f, &one, 1), PIC_STATUS_OK);
            EXPECT_EQ(one, Pattern(10000, 0)[c.at]);
        }
    }
}

TEST(BufferedFile, AFailedWriteIsReportedOnceAndItsBytesAreDropped) {
    // The flush of a pending write fails in each of these; the next call succeeds.
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer. Each
        // receives a file with four bytes pending at offset 10.
        Status (*call)(BufferedFile&);
    };
    const Case cases[] = {
        {"size",
         [](BufferedFile& f) {
             std::uint32_t size = 0;
             return BufferedSize(f, &size);
         }},
        {"read",
         [](BufferedFile& f) {
             std::uint8_t b = 0;
             f.pos = 0;
             return BufferedRead(f, &b, 1);
         }},
        {"write elsewhere",
         [](BufferedFile& f) {
             // Moves away from the pending bytes, which end at 14, so the new byte cannot join
             // them and they have to be flushed first.
             f.pos = 0;
             return BufferedWrite(f, "x", 1);
         }},
        {"close", [](BufferedFile& f) { return BufferedClose(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBufferedFile f(Pattern(10, 0));
        (*f).pos = 10;
        ASSERT_EQ(BufferedWrite(*f, "abcd", 4), PIC_STATUS_OK);
        f.raw->writeFailure = PIC_HOST_WRITE_FAILED;
        EXPECT_EQ(c.call(*f), PIC_HOST_WRITE_FAILED);
        f.raw->writeFailure = PIC_STATUS_OK;
        // The raw file accepts writes again, so this would deliver "abcd" if it were still held,
        // and the file would have 14 bytes instead of 10.
        EXPECT_EQ(FlushWrites(*f), PIC_STATUS_OK);
        EXPECT_EQ(f.raw->data.size(), 10u);  // "abcd" never reached the file
    }
}

TEST(BufferedFile, TruncateAndCloseReportTheFirstFailure) {
    // Each case has three bytes pending when the truncate or close begins.
    struct Case {
        const char* name;
        bool close;  // else a truncate to 0
        Status writeFailure;
        Status truncateFailure;
        bool closeFails;
        Status expected;
        // The raw calls expected, in order. The second appears even when the first fails: a failed
        // flush stops neither the truncate nor the close.
        Calls calls;
    };
    // The two operations rank their failures differently. A truncate prefers its own failure to
    // that of the flush before it, while a close reports the flush's failure even if closing fails
    // as well.
    const Case cases[] = {
        {"the truncate's own failure comes before the flush's",
         false,
         PIC_HOST_WRITE_FAILED,
         PIC_HOST_SEEK_FAILED,
         false,
         PIC_HOST_SEEK_FAILED,
         {"write 3@0", "truncate 0"}},
        {"a failed flush is reported after a good truncate",
         false,
         PIC_HOST_WRITE_FAILED,
         PIC_STATUS_OK,
         false,
         PIC_HOST_WRITE_FAILED,
         {"write 3@0", "truncate 0"}},
        {"a good truncate", false, PIC_STATUS_OK, PIC_STATUS_OK, false, PIC_STATUS_OK, {"write 3@0", "truncate 0"}},
        {"the file is closed even when the flush fails",
         true,
         PIC_HOST_ACCESS_DENIED,
         PIC_STATUS_OK,
         true,
         PIC_HOST_ACCESS_DENIED,
         {"write 3@0", "close"}},
        {"a failed close after a good flush",
         true,
         PIC_STATUS_OK,
         PIC_STATUS_OK,
         true,
         PIC_HOST_IO_ERROR,
         {"write 3@0", "close"}},
        {"a good close", true, PIC_STATUS_OK, PIC_STATUS_OK, false, PIC_STATUS_OK, {"write 3@0", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBufferedFile f;
        ASSERT_EQ(BufferedWrite(*f, "abc", 3), PIC_STATUS_OK);
        f.raw->writeFailure = c.writeFailure;
        f.raw->truncateFailure = c.truncateFailure;
        f.raw->closeFails = c.closeFails;
        EXPECT_EQ(c.close ? BufferedClose(*f) : BufferedTruncate(*f, 0), c.expected);
        EXPECT_EQ(f.Calls(), c.calls);
    }
}

TEST(BufferedFile, RefusedWritesTouchNothing) {
    {
        SCOPED_TRACE("read-only file");
        MemoryBufferedFile f(Pattern(10, 0), false);
        EXPECT_EQ(BufferedWrite(*f, "x", 1), PIC_HOST_ACCESS_DENIED);
        EXPECT_EQ(BufferedTruncate(*f, 0), PIC_HOST_ACCESS_DENIED);
        EXPECT_EQ(f.Calls(), Calls{});
    }
    {
        SCOPED_TRACE("a write that would pass 4 GiB");
        MemoryBufferedFile f;
        (*f).pos = 0xFFFFFFF0u;
        // 0xFFFFFFF0 + 16 is 2^32, which a 32-bit position cannot hold. With 15 bytes the end is
        // 0xFFFFFFFF, the last one possible.
        EXPECT_EQ(BufferedWrite(*f, "0123456789abcdef", 16), PIC_HOST_WRITE_FAILED);
        EXPECT_EQ((*f).pos, 0xFFFFFFF0u);
        EXPECT_EQ(BufferedWrite(*f, "0123456789abcde", 15), PIC_STATUS_OK);
        EXPECT_EQ((*f).pos, 0xFFFFFFFFu);
        // The accepted 15 bytes are still pending. Flushing them here would make MemoryFile grow
        // its data to almost 4 GiB.
        EXPECT_EQ(f.Calls(), Calls{});
    }
}

// --- Translation tables ----------------------------------------------------------------

// Upper-case ASCII becomes lower case, bytes from 0x80 become a three-byte
// sequence, and the digits have no character.
class TestConverter final : public ByteConverter {
public:
    // Returns the number of bytes stored, or -1 when the byte has no character. `out` needs room
    // for three.
    int ToUtf8(std::uint8_t byte, char* out) override {
        if (byte >= '0' && byte <= '9') return -1;
        if (byte >= 0x80) {
            out[0] = '\xE2';
            out[1] = '\x80';
            // Clearing bit 6 turns a byte from 0x80 up into a valid continuation byte between 0x80
            // and 0xBF: 0xC1 becomes 0x81.
            out[2] = static_cast<char>(byte & 0xBF);
            return 3;
        }
        out[0] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
        return 1;
    }
};

// The code page last passed to MakeTestConverter. Set to 0 beforehand, it shows whether the
// function was called at all.
std::uint16_t gRequestedCodePage = 0;

std::unique_ptr<ByteConverter> MakeTestConverter(std::uint16_t codePage) {
    gRequestedCodePage = codePage;
    return std::make_unique<TestConverter>();
}

std::unique_ptr<ByteConverter> MakeNoConverter(std::uint16_t) { return nullptr; }

TEST(TranslationTable, BytesWithoutACharacterBecomeAQuestionMarkAndTheCapacityHolds) {
    HostSettings& s = CurrentHostSettings();
    const HostSettings saved = s;
    s.textEncoding = TextEncoding::Utf8;
    s.picCodePage = 850;
    // Tables are counted against this starting value, so ones that already exist do not disturb
    // the checks.
    const std::uint32_t tablesBefore = DefaultHostStats().liveTables;
    HostTable t = 0;
    ASSERT_EQ(RequestTranslationTable(DefaultHostState(), 0, MakeTestConverter, &t), PIC_STATUS_OK);
    EXPECT_EQ(gRequestedCodePage, 850);
    EXPECT_EQ(DefaultHostStats().liveTables, tablesBefore + 1);
    struct Case {
        std::uint32_t capacity;
        const char* expected;
    };
    // The input is five bytes, A, 0, 7, 0xC1 and z, and gives 1 + 1 + 1 + 3 + 1 = 7 bytes. With a
    // capacity of 5 the output stops after three: the sequence would need six, it is not split,
    // and z is not moved up into the free space.
    const Case cases[] = {
        {16, "61 3F 3F E2 80 81 7A"},
        {7, "61 3F 3F E2 80 81 7A"},
        {6, "61 3F 3F E2 80 81"},
        {5, "61 3F 3F"},
        {1, "61"},
        {0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        char out[16];
        // Goes in as the capacity and comes back as the number of bytes written.
        std::uint32_t length = c.capacity;
        ASSERT_EQ(DefaultTranslate(&DefaultHostState(), "A07\xC1z", 5, t, out, &length, 0, 0, 0), PIC_STATUS_OK);
        EXPECT_EQ(Hex(reinterpret_cast<const std::uint8_t*>(out), length), c.expected);
    }
    EXPECT_EQ(DefaultTableRelease(&DefaultHostState(), t), PIC_STATUS_OK);
    EXPECT_EQ(DefaultTableRelease(&DefaultHostState(), t), PIC_HOST_BAD_HANDLE);
    std::uint32_t length = 4;
    char out[4];
    EXPECT_EQ(DefaultTranslate(&DefaultHostState(), "A", 1, t, out, &length, 0, 0, 0), PIC_HOST_BAD_HANDLE);
    // Was 4 before the call: a bad handle also resets the length, so a caller that ignores the
    // status sees no output.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(RequestTranslationTable(DefaultHostState(), 0, MakeNoConverter, &t), PIC_HOST_NO_TRANSLATION);
    // The failed request overwrites the old handle value with 0.
    EXPECT_EQ(t, 0u);
    s.picCodePage = 437;
    s.textEncoding = TextEncoding::None;
    // Still 850 from the first request, so without this reset the check below could not tell that
    // no converter was made.
    gRequestedCodePage = 0;
    EXPECT_EQ(RequestTranslationTable(DefaultHostState(), 0, MakeTestConverter, &t), PIC_HOST_NO_TRANSLATION);
    EXPECT_EQ(gRequestedCodePage, 0);  // no converter is made when the settings ask for none
    // Neither of the two refused requests may leave a table behind.
    EXPECT_EQ(DefaultHostStats().liveTables, tablesBefore);
    // The settings are shared with the other tests, so the changed encoding and code page are put
    // back.
    s = saved;
}

}  // namespace
}  // namespace picf::testing
