// A file of the default host: the buffering and position tracking over an
// operating-system file. Each file has a 64 KiB write buffer and a 64 KiB
// read buffer; a read delivers every byte asked for or fails, small writes
// collect in the write buffer, and reads and writes of a buffer's size or
// more go straight to the file. Where the raw file knows its size when it
// is opened (a file only read, or one the host created), the size is kept
// up to date from the writes and answered without asking the system.
#pragma once

#include <cstdint>
#include <memory>

#include "host/host_types.h"

namespace picf {

// The operating-system file underneath a BufferedFile, one implementation
// per platform. Each call counts the system calls it makes.
class RawFile {
public:
    virtual ~RawFile() = default;
    // Writes all count bytes at offset `at`.
    virtual Status WriteAt(const std::uint8_t* data, std::uint32_t count, std::uint32_t at) = 0;
    // Reads up to count bytes at offset `at`, fewer only at the end of the
    // file; returns the number read, or -1 on an error.
    virtual long ReadAt(std::uint8_t* data, std::uint32_t count, std::uint32_t at) = 0;
    virtual Status Size(std::uint32_t* size) = 0;
    // Cuts or extends the file to length bytes.
    virtual Status Truncate(std::uint32_t length) = 0;
    // The size the file had when it was opened, for a file whose size only
    // this host changes while it is open (one it only reads, or one it
    // created); false for any other file, whose size is always asked for.
    virtual bool SizeAtOpen(std::uint32_t* size) {
        (void)size;
        return false;
    }
    // A file that replaces another: makes its bytes durable, releases the
    // operating-system file and moves it over its target. On a failure it
    // is removed. Other files have nothing to commit.
    virtual Status Commit() { return PIC_STATUS_OK; }
    // Releases the operating-system file; false when that failed. A
    // replacing file that was not committed is removed.
    virtual bool Close() = 0;
};

inline constexpr std::uint32_t kFileBufferSize = 65536;

// The identity of a file on its volume: two open files with the same
// identity are one file. Zero where it is not known (a new file).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
};

// The buffers are not cleared: only the bytes that writeLength and
// readLength count mean anything, so a BufferedFile can be reused as it is.
struct BufferedFile {
    std::unique_ptr<RawFile> raw;
    bool writable = false;
    FileIdentity identity;
    std::uint32_t pos = 0;
    bool sizeKnown = false;  // size is the file's size, all written bytes out
    std::uint32_t size = 0;
    std::uint8_t writeBuffer[kFileBufferSize];
    std::uint32_t writeStart = 0;
    std::uint32_t writeLength = 0;
    std::uint8_t readBuffer[kFileBufferSize];
    std::uint32_t readStart = 0;
    std::uint32_t readLength = 0;
};

// Sets f up over a newly opened raw file: position 0, buffers empty, the
// size taken from the raw file where it knows it.
void OpenBufferedFile(BufferedFile& f, std::unique_ptr<RawFile> raw, bool writable, const FileIdentity& identity);

// Writes out the write buffer. Data that could not be written is dropped
// all the same: the failure is reported once.
Status FlushWrites(BufferedFile& f);
// Reads exactly count bytes at the position and moves past them; a read
// that cannot deliver every byte fails and leaves the position alone. A
// read that starts just before what the read buffer holds and runs into
// it reads only the part in front and keeps the rest.
Status BufferedRead(BufferedFile& f, void* buffer, std::uint32_t count);
Status BufferedWrite(BufferedFile& f, const void* buffer, std::uint32_t count);
// The size of the file, counting what is still buffered: the buffered
// bytes are written out first.
Status BufferedSize(BufferedFile& f, std::uint32_t* size);
Status BufferedTruncate(BufferedFile& f, std::uint32_t length);
// Flushes and closes the raw file; the first failure is the result.
Status BufferedClose(BufferedFile& f);

}  // namespace picf
