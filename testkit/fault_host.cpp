/*
 * Replaces a host context's operations table with wrappers that log each call, may turn it into a
 * failure and otherwise pass it to the table that was there before. A wrapper calls Begin, which
 * records the call and picks a status to inject, then the inner operation unless a failure stops
 * it, then End, which stores the result and refreshes the live counts. The rules, counters and
 * live handles sit in globals shared by the wrappers, so one FaultHost exists at a time and its
 * calls must not overlap. The constructor installs the table and the destructor puts the old one
 * back.
 */
#include "testkit/fault_host.h"

#include <algorithm>
#include <set>

namespace picf::testing {

namespace {

// Holds the failure rules, their counters and the handles now live. A zero nthCall, nthOf or
// writeFrom switches its rule off, because the counters it is compared with start at 1. The sets
// hold handles rather than totals, so releasing a handle twice lowers a count once.
struct Injection {
    std::uint32_t nthCall = 0;
    Status nthCallStatus = 0;
    Op nthOfOp = Op::Count;
    std::uint32_t nthOf = 0;
    Status nthOfStatus = 0;
    HostFile writeHandle = 0;
    std::uint32_t writeFrom = 0;
    Status writeStatus = 0;
    std::uint32_t perOpCount[static_cast<int>(Op::Count)] = {};
    std::uint32_t writesToHandle = 0;
    std::set<std::uint32_t> files, blocks, tables;
};

// The wrappers are plain functions whose self argument is handed on unchanged to the inner host,
// so they find the recording host and the inner table through these globals.
FaultHost* gHost = nullptr;
const HostOps* gInner = nullptr;
Injection gInjection;

}  // namespace

// The friend that lets the file-local wrappers reach FaultHost's private members. It stays outside
// the unnamed namespace, since the friend declaration in the header names
// picf::testing::FaultHostAccess.
struct FaultHostAccess {
    static FaultHost& Host() { return *gHost; }
    static std::vector<Call>& Calls() { return gHost->calls_; }
    static void SetInjected() { gHost->injected_ = true; }
    // Copies the set sizes into the host's counters. End runs it after each operation, so the
    // getters are current once a wrapper returns.
    static void Recount() {
        gHost->openFiles_ = static_cast<std::uint32_t>(gInjection.files.size());
        gHost->liveBlocks_ = static_cast<std::uint32_t>(gInjection.blocks.size());
        gHost->liveTables_ = static_cast<std::uint32_t>(gInjection.tables.size());
    }
};

namespace {

// Records the call and decides whether it fails; returns the status to
// inject, or 0 to let it through.
Status Begin(Op op, std::uint32_t handle = 0, std::uint32_t size = 0, std::uint16_t tag = 0,
             const char* path = nullptr) {
    // A null path is stored as an empty string, because building a std::string from a null pointer
    // is undefined. The result stays 0 until End fills it in.
    Call call{op, handle, size, tag, path != nullptr ? std::string(path) : std::string(), 0};
    auto& calls = FaultHostAccess::Calls();
    calls.push_back(call);
    // The call is already in the list, so the first one has index 1. ClearCalls restarts this
    // numbering but not the per-operation counters: after five reads and a ClearCalls, the next
    // read has index 1 and ofOp 6.
    std::uint32_t index = static_cast<std::uint32_t>(calls.size());
    std::uint32_t ofOp = ++gInjection.perOpCount[static_cast<int>(op)];
    Status inject = 0;
    // The rules are tested in turn and a later match replaces the status of an earlier one. With
    // FailNthOf(Op::FileRead, 2), the sequence open, read, read fails at the third call, where
    // index is 3 and ofOp is 2.
    if (gInjection.nthCall != 0 && index == gInjection.nthCall) inject = gInjection.nthCallStatus;
    if (gInjection.nthOf != 0 && op == gInjection.nthOfOp && ofOp == gInjection.nthOf) inject = gInjection.nthOfStatus;
    if (op == Op::FileWrite && gInjection.writeFrom != 0 && handle == gInjection.writeHandle) {
        // Only writes to the chosen handle raise this counter, and structure writes do not. With
        // writeFrom 2 the first write passes at 1, the second fails at 2, and later ones fail too
        // because the test is >=.
        if (++gInjection.writesToHandle >= gInjection.writeFrom) inject = gInjection.writeStatus;
    }
    // Nothing clears this flag again, so it tells whether any failure was injected during the life
    // of the host.
    if (inject != 0) FaultHostAccess::SetInjected();
    return inject;
}

// Completes the newest record, so no other recorded call may start between a Begin and its End, or
// the result would land in the wrong entry. It returns its argument to let wrappers finish with
// return End(s).
Status End(Status result) {
    FaultHostAccess::Calls().back().result = result;
    FaultHostAccess::Recount();
    return result;
}

// The pattern for operations that create something: an injected failure skips the inner host and
// zeroes the output, so nothing is created and the caller holds no stale handle. On success the
// new handle joins the live set before End recounts.
Status FOpenRead(void* self, const char* path, HostFile* out) {
    if (Status s = Begin(Op::FileOpenRead, 0, 0, 0, path)) {
        if (out) *out = 0;
        return End(s);
    }
    Status s = gInner->fileOpenRead(self, path, out);
    if (s == 0) gInjection.files.insert(*out);
    return End(s);
}
Status FOpen(void* self, const char* path, HostFile* out) {
    if (Status s = Begin(Op::FileOpen, 0, 0, 0, path)) {
        if (out) *out = 0;
        return End(s);
    }
    Status s = gInner->fileOpen(self, path, out);
    if (s == 0) gInjection.files.insert(*out);
    return End(s);
}
Status FCreate(void* self, const char* path, std::uint16_t mode, HostFile* out) {
    // The record has no field for the creation mode, so it is kept in size.
    if (Status s = Begin(Op::FileCreate, 0, mode, 0, path)) {
        if (out) *out = 0;
        return End(s);
    }
    Status s = gInner->fileCreate(self, path, mode, out);
    if (s == 0) gInjection.files.insert(*out);
    return End(s);
}
Status FCreateUnique(void* self, const char* path, char* used, std::uint32_t capacity, HostFile* out) {
    // Here size holds the capacity of the name buffer. An injected failure leaves that buffer as
    // it was and clears just the handle.
    if (Status s = Begin(Op::FileCreateUnique, 0, capacity, 0, path)) {
        if (out) *out = 0;
        return End(s);
    }
    Status s = gInner->fileCreateUnique(self, path, used, capacity, out);
    if (s == 0) gInjection.files.insert(*out);
    return End(s);
}
Status FReplace(void* self, const char* path, HostFile* out) {
    if (Status s = Begin(Op::FileReplace, 0, 0, 0, path)) {
        if (out) *out = 0;
        return End(s);
    }
    Status s = gInner->fileReplace(self, path, out);
    if (s == 0) gInjection.files.insert(*out);
    return End(s);
}
// A failing commit closes the file without moving it over its target.
Status FCommit(void* self, HostFile h) {
    Status inject = Begin(Op::FileCommit, h);
    Status s = inject != 0 ? gInner->fileClose(self, h) : gInner->fileCommit(self, h);
    // The handle is dropped whatever the inner commit returns, so a commit that fails by itself
    // also counts as the end of the open file.
    gInjection.files.erase(h);
    return End(inject != 0 ? inject : s);
}
// A failing close still releases the file, as an operating system does.
Status FClose(void* self, HostFile h) {
    Status inject = Begin(Op::FileClose, h);
    Status s = gInner->fileClose(self, h);
    if (s == 0 || gInjection.files.count(h) != 0) gInjection.files.erase(h);
    return End(inject != 0 ? inject : s);
}
Status FDelete(void* self, const char* path) {
    if (Status s = Begin(Op::FileDelete, 0, 0, 0, path)) return End(s);
    return End(gInner->fileDelete(self, path));
}
Status FSeek(void* self, HostFile h, std::uint32_t offset) {
    if (Status s = Begin(Op::FileSeek, h, offset)) return End(s);
    return End(gInner->fileSeek(self, h, offset));
}
Status FSize(void* self, HostFile h, std::uint32_t* size) {
    if (Status s = Begin(Op::FileSize, h)) return End(s);
    return End(gInner->fileSize(self, h, size));
}
Status FRead(void* self, HostFile h, void* buffer, std::uint32_t count) {
    // An injected failure returns before the inner read, so the buffer and the file position stay
    // as they were.
    if (Status s = Begin(Op::FileRead, h, count)) return End(s);
    return End(gInner->fileRead(self, h, buffer, count));
}
Status FWrite(void* self, HostFile h, const void* buffer, std::uint32_t count) {
    if (Status s = Begin(Op::FileWrite, h, count)) return End(s);
    return End(gInner->fileWrite(self, h, buffer, count));
}
Status FTruncate(void* self, HostFile h, std::uint32_t length) {
    if (Status s = Begin(Op::FileTruncate, h, length)) return End(s);
    return End(gInner->fileTruncate(self, h, length));
}
Status FStructWrite(void* self, HostFile h, std::uint16_t type, const void* record, std::uint16_t count) {
    // The structure type goes into tag and the byte count into size. The operation is logged as
    // StructWrite, so a rule set for Op::FileWrite does not match it.
    if (Status s = Begin(Op::StructWrite, h, count, type)) return End(s);
    return End(gInner->structWrite(self, h, type, record, count));
}
Status FMemAlloc(void* self, std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    if (Status s = Begin(Op::MemAlloc, 0, size, tag)) {
        if (out) *out = 0;
        return End(s);
    }
    Status s = gInner->memAlloc(self, tag, size, out);
    if (s == 0) gInjection.blocks.insert(*out);
    return End(s);
}
void* FMemLock(void* self, HostBlock b) {
    // A lock has no status to return, so a null pointer is the failure. The log then shows
    // PIC_HOST_OUT_OF_MEMORY whatever status the rule carried, while a null from the inner host is
    // logged as PIC_HOST_BAD_HANDLE.
    if (Begin(Op::MemLock, b) != 0) {
        End(PIC_HOST_OUT_OF_MEMORY);
        return nullptr;
    }
    void* p = gInner->memLock(self, b);
    End(p != nullptr ? 0 : PIC_HOST_BAD_HANDLE);
    return p;
}
Status FMemUnlock(void* self, HostBlock b) {
    Status inject = Begin(Op::MemUnlock, b);
    // The inner unlock runs even when a failure is injected, so the block does not stay locked
    // because of the test.
    Status s = gInner->memUnlock(self, b);
    return End(inject != 0 ? inject : s);
}
// A failing free still releases the block.
Status FMemFree(void* self, HostBlock b) {
    Status inject = Begin(Op::MemFree, b);
    Status s = gInner->memFree(self, b);
    gInjection.blocks.erase(b);
    return End(inject != 0 ? inject : s);
}
std::uint16_t FMessageLookup(void* self, const void* module, Status id, char* buffer, std::uint16_t limit) {
    if (Begin(Op::MessageLookup, 0, limit, id) != 0) {
        // Terminates the buffer so that a caller who ignores the zero length still reads an empty
        // string. With a limit of 0 there is no room even for the terminator.
        if (buffer != nullptr && limit > 0) buffer[0] = '\0';
        End(PIC_HOST_IO_ERROR);
        return 0;
    }
    std::uint16_t n = gInner->messageLookup(self, module, id, buffer, limit);
    // The lookup returns a length and no status, so a call that was let through is logged as 0
    // even if n is 0.
    End(0);
    return n;
}
DisplayHook FHookLookup(void* self, std::uint16_t hook) {
    if (Begin(Op::HookLookup, 0, 0, hook) != 0) {
        End(PIC_HOST_IO_ERROR);
        return nullptr;
    }
    DisplayHook h = gInner->hookLookup(self, hook);
    End(0);
    return h;
}
std::uint16_t FCharsetFlags(void* self) {
    if (Begin(Op::CharsetFlags) != 0) {
        End(PIC_HOST_IO_ERROR);
        return 0;
    }
    std::uint16_t f = gInner->charsetFlags(self);
    End(0);
    return f;
}
Status FTableRequest(void* self, std::uint16_t selector, HostTable* out) {
    if (Status s = Begin(Op::TableRequest, 0, 0, selector)) {
        if (out) *out = 0;
        return End(s);
    }
    Status s = gInner->tableRequest(self, selector, out);
    if (s == 0) gInjection.tables.insert(*out);
    return End(s);
}
Status FTranslate(void* self, const char* source, std::uint32_t length, HostTable table, char* dest,
                  std::uint32_t* inOut, std::uint16_t mode, std::uint32_t z1, std::uint32_t z2) {
    if (Status s = Begin(Op::Translate, table, length, mode)) {
        // Zeroing the length tells the caller that no translated bytes were produced; dest is not
        // touched.
        if (inOut) *inOut = 0;
        return End(s);
    }
    return End(gInner->translate(self, source, length, table, dest, inOut, mode, z1, z2));
}
Status FTableRelease(void* self, HostTable table) {
    Status inject = Begin(Op::TableRelease, table);
    Status s = gInner->tableRelease(self, table);
    gInjection.tables.erase(table);
    return End(inject != 0 ? inject : s);
}
Status FReadFontPreferences(void* self, std::uint32_t* map, std::uint16_t mapCount, FontPreference* table,
                            std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t reserved) {
    // Both array sizes are logged, the table's in size and the map's in tag.
    if (Status s = Begin(Op::ReadFontPreferences, 0, tableCount, mapCount)) return End(s);
    return End(gInner->readFontPreferences(self, map, mapCount, table, tableCount, configured, reserved));
}
// Device contexts have no live set, so OpenFiles, LiveBlocks and LiveTables do not reflect them.
HostDC FGetDC(void* self) {
    if (Begin(Op::GetDC) != 0) {
        End(PIC_HOST_IO_ERROR);
        return 0;
    }
    HostDC dc = gInner->getDC(self);
    End(0);
    return dc;
}
std::int32_t FGetDeviceCaps(void* self, HostDC dc, std::int32_t index) {
    // The signed index is stored as unsigned, so a value of -1 would appear in the log as
    // 4294967295.
    if (Begin(Op::GetDeviceCaps, dc, static_cast<std::uint32_t>(index)) != 0) {
        End(PIC_HOST_IO_ERROR);
        return 0;
    }
    std::int32_t v = gInner->getDeviceCaps(self, dc, index);
    End(0);
    return v;
}
std::int32_t FSetMapMode(void* self, HostDC dc, std::int32_t mode) {
    if (Begin(Op::SetMapMode, dc, static_cast<std::uint32_t>(mode)) != 0) {
        End(PIC_HOST_IO_ERROR);
        return 0;
    }
    std::int32_t v = gInner->setMapMode(self, dc, mode);
    End(0);
    return v;
}
std::int32_t FDPtoLP(void* self, HostDC dc, HostPoint* points, std::int32_t count) {
    if (Begin(Op::DPtoLP, dc, static_cast<std::uint32_t>(count)) != 0) {
        End(PIC_HOST_IO_ERROR);
        return 0;
    }
    std::int32_t v = gInner->dpToLP(self, dc, points, count);
    End(0);
    return v;
}
std::int32_t FReleaseDC(void* self, HostDC dc) {
    if (Begin(Op::ReleaseDC, dc) != 0) {
        End(PIC_HOST_IO_ERROR);
        return 0;
    }
    std::int32_t v = gInner->releaseDC(self, dc);
    End(0);
    return v;
}

// Designated initialisers must follow the member order of HostOps, and a member left out would be
// a null pointer. The table has static storage, so the context can point at it for as long as a
// FaultHost is installed.
const HostOps kFaultOps = {
    .fileOpenRead = FOpenRead,
    .fileOpen = FOpen,
    .fileCreate = FCreate,
    .fileCreateUnique = FCreateUnique,
    .fileReplace = FReplace,
    .fileCommit = FCommit,
    .fileClose = FClose,
    .fileDelete = FDelete,
    .fileSeek = FSeek,
    .fileSize = FSize,
    .fileRead = FRead,
    .fileWrite = FWrite,
    .fileTruncate = FTruncate,
    .structWrite = FStructWrite,
    .memAlloc = FMemAlloc,
    .memLock = FMemLock,
    .memUnlock = FMemUnlock,
    .memFree = FMemFree,
    .messageLookup = FMessageLookup,
    .hookLookup = FHookLookup,
    .charsetFlags = FCharsetFlags,
    .tableRequest = FTableRequest,
    .translate = FTranslate,
    .tableRelease = FTableRelease,
    .readFontPreferences = FReadFontPreferences,
    .getDC = FGetDC,
    .getDeviceCaps = FGetDeviceCaps,
    .setMapMode = FSetMapMode,
    .dpToLP = FDPtoLP,
    .releaseDC = FReleaseDC,
};

}  // namespace

const char* OpName(Op op) {
    // Indexed by the value of Op, so a new operation needs its name at the same position here.
    // Op::Count and anything above it fall outside the array and give "?".
    static const char* const kNames[] = {"file open for reading",
                                         "file open",
                                         "file create",
                                         "unique file create",
                                         "file replace",
                                         "file commit",
                                         "file close",
                                         "file delete",
                                         "file seek",
                                         "file size",
                                         "file read",
                                         "file write",
                                         "file truncate",
                                         "structure write",
                                         "memory allocate",
                                         "memory lock",
                                         "memory unlock",
                                         "memory free",
                                         "message lookup",
                                         "hook lookup",
                                         "character-set flags",
                                         "translation table request",
                                         "character-set translation",
                                         "translation table release",
                                         "ReadFontPreferences",
                                         "GetDC",
                                         "GetDeviceCaps",
                                         "SetMapMode",
                                         "DPtoLP",
                                         "ReleaseDC"};
    auto i = static_cast<std::size_t>(op);
    return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

FaultHost::FaultHost() : FaultHost(DefaultHostContext()) {}

FaultHost::FaultHost(HostContext& context) : context_(&context) {
    gHost = this;
    // Starts from fresh rules, counters and live sets, so nothing carries over from an earlier
    // host.
    gInjection = Injection{};
    // The old table must be saved before context.ops is overwritten, or the wrappers would forward
    // to themselves without end.
    gInner = context.ops;
    previous_ = context.ops;
    context.ops = &kFaultOps;
}

FaultHost::~FaultHost() {
    // The context is written here, so it must outlive this object. After this the wrappers have no
    // host or inner table and must not be called through a saved pointer.
    context_->ops = previous_;
    gHost = nullptr;
    gInner = nullptr;
}

// n is compared with the position in the call list, so calls already listed count: with three
// recorded, n = 4 hits the next one. ClearCalls starts the numbering again.
void FaultHost::FailNthCall(std::uint32_t n, Status status) {
    gInjection.nthCall = n;
    gInjection.nthCallStatus = status;
}

// Counts from the installation of the host and not from this call: after two reads, n = 3 fails
// the next read. One such rule exists at a time, and a new one replaces it.
void FaultHost::FailNthOf(Op op, std::uint32_t n, Status status) {
    gInjection.nthOfOp = op;
    gInjection.nthOf = n;
    gInjection.nthOfStatus = status;
}

void FaultHost::FailWritesTo(HostFile handle, std::uint32_t fromNth, Status status) {
    gInjection.writeHandle = handle;
    gInjection.writeFrom = fromNth;
    gInjection.writeStatus = status;
    // Unlike the other two rules, this one starts counting when it is set, so fromNth = 1 fails
    // the very next write to the handle.
    gInjection.writesToHandle = 0;
}

// Counts the recorded list, so failed calls are included and ClearCalls brings the number back to
// 0.
std::uint32_t FaultHost::CountOf(Op op) const {
    return static_cast<std::uint32_t>(
        std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.op == op; }));
}

}  // namespace picf::testing
