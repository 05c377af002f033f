// A host for tests: wraps the active host's operations table to record
// every call, count open files, live memory blocks and translation tables,
// and make the Nth call (of all operations, or of one kind) fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/default_calls.h"
#include "host/host.h"

namespace picf::testing {

enum class Op : std::uint8_t {
    FileOpenRead,
    FileOpen,
    FileCreate,
    FileCreateUnique,
    FileReplace,
    FileCommit,
    FileClose,
    FileDelete,
    FileSeek,
    FileSize,
    FileRead,
    FileWrite,
    FileTruncate,
    StructWrite,
    MemAlloc,
    MemLock,
    MemUnlock,
    MemFree,
    MessageLookup,
    HookLookup,
    CharsetFlags,
    TableRequest,
    Translate,
    TableRelease,
    ReadFontPreferences,
    GetDC,
    GetDeviceCaps,
    SetMapMode,
    DPtoLP,
    ReleaseDC,
    Count
};

const char* OpName(Op op);

struct Call {
    Op op;
    std::uint32_t handle;  // file, block or table handle where the operation takes one
    std::uint32_t size;    // byte count, allocation size or seek offset
    std::uint16_t tag;     // memory tag, selector or structure type
    std::string path;      // path of open, create and delete
    Status result;         // what the caller got
};

// Installs itself over the table of a host context (the module's default
// context unless one is given) when it is made and restores that table
// when it goes away. One at a time.
class FaultHost {
public:
    FaultHost();
    explicit FaultHost(HostContext& context);
    ~FaultHost();
    FaultHost(const FaultHost&) = delete;
    FaultHost& operator=(const FaultHost&) = delete;

    // Makes the nth call (1-based) of any operation fail; 0 disables.
    void FailNthCall(std::uint32_t n, Status status = PIC_HOST_IO_ERROR);
    // Makes the nth call (1-based) of one operation fail; 0 disables.
    void FailNthOf(Op op, std::uint32_t n, Status status = PIC_HOST_IO_ERROR);
    // Makes every file write to `handle` from the nth on fail.
    void FailWritesTo(HostFile handle, std::uint32_t fromNth, Status status = PIC_HOST_WRITE_FAILED);

    const std::vector<Call>& Calls() const { return calls_; }
    std::uint32_t CallCount() const { return static_cast<std::uint32_t>(calls_.size()); }
    std::uint32_t CountOf(Op op) const;
    void ClearCalls() { calls_.clear(); }

    // Live objects created through this host and not yet released.
    std::uint32_t OpenFiles() const { return openFiles_; }
    std::uint32_t LiveBlocks() const { return liveBlocks_; }
    std::uint32_t LiveTables() const { return liveTables_; }
    // Whether the injected failure has happened.
    bool Injected() const { return injected_; }

    // The operation that would fail is reported through this status; the
    // failure of a lock is a null pointer, of a lookup an empty result.
    struct State;

private:
    std::vector<Call> calls_;
    std::uint32_t openFiles_ = 0;
    std::uint32_t liveBlocks_ = 0;
    std::uint32_t liveTables_ = 0;
    bool injected_ = false;
    HostContext* context_ = nullptr;
    const HostOps* previous_ = nullptr;
    friend struct FaultHostAccess;
};

}  // namespace picf::testing
