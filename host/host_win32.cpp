// The default host on Windows: buffered files over the Win32 file API,
// memory blocks over the C heap, message texts from the string-table
// resource of the module the caller names, code-page translation with the
// Win32 code-page functions, and the screen through the screen's device
// context.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/font_prefs.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "host/host_stats.h"
#include "host/slot_table.h"
#include "host/struct_layout.h"

namespace picf {

namespace {

std::uint64_t gSystemCalls = 0;


// --- Files ----------------------------------------------------------------------

constexpr std::uint32_t kBufferSize = 8192;
constexpr std::uint32_t kMaxOpenFiles = 64;

struct Win32File {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool writable = false;
    std::uint32_t pos = 0;
    std::uint8_t writeBuffer[kBufferSize];
    std::uint32_t writeStart = 0;
    std::uint32_t writeLength = 0;
    std::uint8_t readBuffer[kBufferSize];
    std::uint32_t readStart = 0;
    std::uint32_t readLength = 0;
};

SlotTable<Win32File>& Files() {
    static SlotTable<Win32File> table;
    return table;
}

Status StatusFromError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return HOST_FILE_NOT_FOUND;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return HOST_ACCESS_DENIED;
        case ERROR_TOO_MANY_OPEN_FILES:
            return HOST_TOO_MANY_FILES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return HOST_WRITE_FAILED;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return HOST_OUT_OF_MEMORY;
        default:
            return HOST_IO_ERROR;
    }
}

Status OpenWith(const char* path, DWORD access, DWORD disposition, bool writable, HostFile* out) {
    if (path == nullptr || out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    if (Files().live >= kMaxOpenFiles) return HOST_TOO_MANY_FILES;
    std::string resolved = ResolveHostPath(path);
    if (resolved.empty()) return HOST_FILE_NOT_FOUND;
    ++gSystemCalls;
    HANDLE h = ::CreateFileA(resolved.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return StatusFromError(::GetLastError());
    // Only disk files: a device name (CON, a pipe) could block a read
    // forever, and the filter has no use for one.
    ++gSystemCalls;
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ++gSystemCalls;
        ::CloseHandle(h);
        return HOST_ACCESS_DENIED;
    }
    auto file = std::make_unique<Win32File>();
    file->handle = h;
    file->writable = writable;
    HostFile handle = Files().Add(std::move(file));
    if (handle == 0) {
        ++gSystemCalls;
        ::CloseHandle(h);
        return HOST_TOO_MANY_FILES;
    }
    *out = handle;
    return STATUS_OK;
}

bool PositionAt(Win32File& f, std::uint32_t at) {
    LONG high = 0;
    ++gSystemCalls;
    DWORD low = ::SetFilePointer(f.handle, static_cast<LONG>(at), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR);
}

Status WriteStatus(DWORD error) {
    Status status = StatusFromError(error);
    return status == HOST_IO_ERROR ? HOST_WRITE_FAILED : status;
}

// Writes all count bytes at `at`.
Status WriteAllAt(Win32File& f, const std::uint8_t* data, std::uint32_t count, std::uint32_t at) {
    if (count == 0) return STATUS_OK;
    if (!PositionAt(f, at)) return HOST_SEEK_FAILED;
    std::uint32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        ++gSystemCalls;
        if (!::WriteFile(f.handle, data + done, count - done, &n, nullptr)) return WriteStatus(::GetLastError());
        if (n == 0) return HOST_WRITE_FAILED;
        done += n;
    }
    return STATUS_OK;
}

Status FlushWrites(Win32File& f) {
    Status status = WriteAllAt(f, f.writeBuffer, f.writeLength, f.writeStart);
    // Data that could not be written is dropped: the failure was reported.
    f.writeLength = 0;
    return status;
}

// Reads up to count bytes at `at`; returns the number read or -1.
long ReadSomeAt(Win32File& f, std::uint8_t* data, std::uint32_t count, std::uint32_t at) {
    if (!PositionAt(f, at)) return -1;
    std::uint32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        ++gSystemCalls;
        if (!::ReadFile(f.handle, data + done, count - done, &n, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (n == 0) break;  // end of file
        done += n;
    }
    return static_cast<long>(done);
}

Status W32FileOpenRead(const char* path, HostFile* out) {
    return OpenWith(path, GENERIC_READ, OPEN_EXISTING, false, out);
}
Status W32FileOpen(const char* path, HostFile* out) {
    return OpenWith(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, true, out);
}
Status W32FileCreate(const char* path, std::uint16_t /*mode*/, HostFile* out) {
    return OpenWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, true, out);
}

Status W32FileClose(HostFile handle) {
    Win32File* f = Files().Find(handle);
    if (f == nullptr) return HOST_BAD_HANDLE;
    Status status = FlushWrites(*f);
    ++gSystemCalls;
    if (!::CloseHandle(f->handle) && status == STATUS_OK) status = HOST_IO_ERROR;
    Files().Remove(handle);
    return status;
}

Status W32FileDelete(const char* path) {
    if (path == nullptr) return HOST_BAD_ARGUMENT;
    std::string resolved = ResolveHostPath(path);
    ++gSystemCalls;
    if (!::DeleteFileA(resolved.c_str())) return StatusFromError(::GetLastError());
    return STATUS_OK;
}

Status W32FileSeek(HostFile handle, std::uint32_t offset) {
    Win32File* f = Files().Find(handle);
    if (f == nullptr) return HOST_BAD_HANDLE;
    f->pos = offset;
    return STATUS_OK;
}

Status W32FileSize(HostFile handle, std::uint32_t* size) {
    Win32File* f = Files().Find(handle);
    if (f == nullptr || size == nullptr) return HOST_BAD_HANDLE;
    Status status = FlushWrites(*f);
    if (status != STATUS_OK) return status;
    DWORD high = 0;
    ++gSystemCalls;
    DWORD low = ::GetFileSize(f->handle, &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return StatusFromError(::GetLastError());
    if (high != 0) return HOST_IO_ERROR;  // beyond what a 32-bit size can say
    *size = low;
    return STATUS_OK;
}

Status W32FileRead(HostFile handle, void* buffer, std::uint32_t count) {
    Win32File* f = Files().Find(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return HOST_BAD_HANDLE;
    if (f->writeLength != 0) {
        Status status = FlushWrites(*f);
        if (status != STATUS_OK) return status;
    }
    if (count > 0xFFFFFFFFu - f->pos) return HOST_READ_PAST_END;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t pos = f->pos;
    std::uint32_t left = count;
    while (left > 0) {
        if (f->readLength != 0 && pos >= f->readStart && pos - f->readStart < f->readLength) {
            std::uint32_t offset = pos - f->readStart;
            std::uint32_t take = f->readLength - offset;
            if (take > left) take = left;
            std::memcpy(out, f->readBuffer + offset, take);
            out += take;
            pos += take;
            left -= take;
            continue;
        }
        if (left >= kBufferSize) {
            long n = ReadSomeAt(*f, out, left, pos);
            if (n < 0) return HOST_IO_ERROR;
            if (static_cast<std::uint32_t>(n) != left) return HOST_READ_PAST_END;
            pos += left;
            left = 0;
            break;
        }
        long n = ReadSomeAt(*f, f->readBuffer, kBufferSize, pos);
        if (n < 0) {
            f->readLength = 0;
            return HOST_IO_ERROR;
        }
        f->readStart = pos;
        f->readLength = static_cast<std::uint32_t>(n);
        if (n == 0) return HOST_READ_PAST_END;
    }
    // A read that cannot deliver every byte has failed above and leaves
    // the position where it was.
    f->pos = pos;
    return STATUS_OK;
}

Status W32FileWrite(HostFile handle, const void* buffer, std::uint32_t count) {
    Win32File* f = Files().Find(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return HOST_BAD_HANDLE;
    if (!f->writable) return HOST_ACCESS_DENIED;
    if (count == 0) return STATUS_OK;
    if (count > 0xFFFFFFFFu - f->pos) return HOST_WRITE_FAILED;
    f->readLength = 0;  // the read buffer may now be stale
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    if (f->writeLength != 0 && f->pos != f->writeStart + f->writeLength) {
        Status status = FlushWrites(*f);
        if (status != STATUS_OK) return status;
    }
    if (f->writeLength == 0) f->writeStart = f->pos;
    if (f->writeLength + count > kBufferSize) {
        Status status = FlushWrites(*f);
        if (status != STATUS_OK) return status;
        f->writeStart = f->pos;
        if (count >= kBufferSize) {
            status = WriteAllAt(*f, data, count, f->pos);
            if (status != STATUS_OK) return status;
            f->pos += count;
            return STATUS_OK;
        }
    }
    std::memcpy(f->writeBuffer + f->writeLength, data, count);
    f->writeLength += count;
    f->pos += count;
    return STATUS_OK;
}

Status W32FileTruncate(HostFile handle, std::uint32_t length) {
    Win32File* f = Files().Find(handle);
    if (f == nullptr) return HOST_BAD_HANDLE;
    if (!f->writable) return HOST_ACCESS_DENIED;
    Status status = FlushWrites(*f);
    f->readLength = 0;
    if (!PositionAt(*f, length)) return HOST_SEEK_FAILED;
    ++gSystemCalls;
    if (!::SetEndOfFile(f->handle)) return StatusFromError(::GetLastError());
    return status;
}

Status W32StructWrite(HostFile handle, std::uint16_t type, const void* record, std::uint16_t count) {
    std::uint8_t bytes[18 * 4];
    if (count > 4) return HOST_BAD_ARGUMENT;
    std::size_t n = SerializeStruct(type, record, count, bytes, sizeof bytes);
    if (n == 0) return HOST_BAD_ARGUMENT;
    return W32FileWrite(handle, bytes, static_cast<std::uint32_t>(n));
}

// --- Memory blocks -----------------------------------------------------------------

struct Block {
    void* data = nullptr;
    std::uint32_t size = 0;
    std::uint16_t tag = 0;
    std::uint32_t locks = 0;
    ~Block() { std::free(data); }
};

SlotTable<Block>& Blocks() {
    static SlotTable<Block> table;
    return table;
}

Status W32MemAlloc(std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    if (out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    void* data = std::calloc(1, size == 0 ? 1 : size);
    if (data == nullptr) return HOST_OUT_OF_MEMORY;
    auto block = std::make_unique<Block>();
    block->data = data;
    block->size = size;
    block->tag = tag;
    HostBlock handle = Blocks().Add(std::move(block));
    if (handle == 0) return HOST_OUT_OF_MEMORY;
    *out = handle;
    return STATUS_OK;
}

void* W32MemLock(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr) return nullptr;
    ++b->locks;
    return b->data;
}

Status W32MemUnlock(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr || b->locks == 0) return HOST_BAD_HANDLE;
    --b->locks;
    return STATUS_OK;
}

Status W32MemFree(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr) return HOST_BAD_HANDLE;
    Blocks().Remove(handle);
    return STATUS_OK;
}

// --- Messages and hooks ----------------------------------------------------------------
// The texts are the string-table resource of `module`, stored as UTF-16;
// the caller receives them in the process's 8-bit code page.

// True when `module` is the base address of a module loaded in this
// process; anything else is refused before the resource calls see it.
bool IsLoadedModule(const void* module) {
    if (module == nullptr) return false;
    HMODULE owner = nullptr;
    ++gSystemCalls;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(module), &owner))
        return false;
    return owner == static_cast<HMODULE>(const_cast<void*>(module));
}

std::uint16_t W32MessageLookup(const void* module, Status id, char* buffer, std::uint16_t limit) {
    if (buffer == nullptr || limit == 0) return 0;
    buffer[0] = '\0';
    if (!IsLoadedModule(module)) return 0;
    HINSTANCE instance = static_cast<HINSTANCE>(const_cast<void*>(module));
    // With a zero buffer size the call hands back a pointer to the text in
    // the resource itself (not zero-terminated) and its length.
    const wchar_t* text = nullptr;
    ++gSystemCalls;
    int length = ::LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) return 0;
    // The longest prefix of whole characters that fits in limit - 1 bytes.
    const int capacity = limit - 1;
    int made = 0;
    for (int chars = length; chars > 0; --chars) {
        ++gSystemCalls;
        int need = ::WideCharToMultiByte(CP_ACP, 0, text, chars, nullptr, 0, nullptr, nullptr);
        if (need <= 0) return 0;
        if (need <= capacity) {
            ++gSystemCalls;
            made = ::WideCharToMultiByte(CP_ACP, 0, text, chars, buffer, capacity, nullptr, nullptr);
            break;
        }
    }
    if (made < 0) made = 0;
    buffer[made] = '\0';
    return static_cast<std::uint16_t>(made);
}

DisplayHook W32HookLookup(std::uint16_t hook) {
    return hook == HOOK_DISPLAY ? CurrentHostSettings().displayHook : nullptr;
}

// --- Character sets -----------------------------------------------------------------------
// The picture's 8-bit code page (437 or 850) becomes UTF-8. The table maps
// each byte to its UTF-8 sequence, built once per request with the Win32
// code-page functions; a byte without a character becomes '?'.

struct Translation {
    std::uint8_t length[256];
    char bytes[256][4];
};

SlotTable<Translation>& Tables() {
    static SlotTable<Translation> table;
    return table;
}

std::uint16_t W32CharsetFlags() {
    return CurrentHostSettings().textEncoding == TextEncoding::Utf8 ? 1 : 0;
}

Status W32TableRequest(std::uint16_t selector, HostTable* out) {
    if (out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    if (selector != 0 || CurrentHostSettings().textEncoding != TextEncoding::Utf8) return HOST_NO_TRANSLATION;
    const UINT codePage = CurrentHostSettings().picCodePage == 850 ? 850 : 437;
    ++gSystemCalls;
    if (!::IsValidCodePage(codePage)) return HOST_NO_TRANSLATION;
    auto table = std::make_unique<Translation>();
    for (int c = 0; c < 256; ++c) {
        const char in = static_cast<char>(c);
        wchar_t wide[2] = {};
        ++gSystemCalls;
        int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, wide, 2);
        int made = 0;
        if (n == 1) {
            ++gSystemCalls;
            made = ::WideCharToMultiByte(CP_UTF8, 0, wide, 1, table->bytes[c], 4, nullptr, nullptr);
        }
        if (made <= 0) {
            table->bytes[c][0] = '?';
            made = 1;
        }
        table->length[c] = static_cast<std::uint8_t>(made);
    }
    HostTable handle = Tables().Add(std::move(table));
    if (handle == 0) return HOST_OUT_OF_MEMORY;
    *out = handle;
    return STATUS_OK;
}

Status W32Translate(const char* source, std::uint32_t length, HostTable handle, char* dest,
                    std::uint32_t* inOutLength, std::uint16_t /*mode*/, std::uint32_t, std::uint32_t) {
    if (inOutLength == nullptr) return HOST_BAD_ARGUMENT;
    Translation* t = Tables().Find(handle);
    std::uint32_t capacity = *inOutLength;
    if (t == nullptr || source == nullptr || dest == nullptr) {
        *inOutLength = 0;
        return HOST_BAD_HANDLE;
    }
    std::uint32_t made = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        auto c = static_cast<std::uint8_t>(source[i]);
        std::uint32_t n = t->length[c];
        if (made + n > capacity) break;  // the capacity is never exceeded
        std::memcpy(dest + made, t->bytes[c], n);
        made += n;
    }
    *inOutLength = made;
    return STATUS_OK;
}

Status W32TableRelease(HostTable handle) {
    if (Tables().Find(handle) == nullptr) return HOST_BAD_HANDLE;
    Tables().Remove(handle);
    return STATUS_OK;
}

// --- Workstation library ---------------------------------------------------------------------

Status W32ReadFontPreferences(std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable,
                              std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t) {
    const std::string& path = CurrentHostSettings().fontPreferencesPath;
    return LoadFontPreferences(path.empty() ? path : ResolveHostPath(path.c_str()), fontMap, mapCount,
                               fontTable, tableCount, configured);
}

// --- Screen ------------------------------------------------------------------------------------
// The screen's device context itself. Its handle is kept in a table, so
// the filter sees a small 32-bit handle whatever the width of an HDC.

struct ScreenDC {
    HDC dc = nullptr;
};

SlotTable<ScreenDC>& DCs() {
    static SlotTable<ScreenDC> table;
    return table;
}

HDC FindDC(HostDC handle) {
    ScreenDC* s = DCs().Find(handle);
    return s != nullptr ? s->dc : nullptr;
}

HostDC W32GetDC() {
    ++gSystemCalls;
    HDC dc = ::GetDC(nullptr);
    if (dc == nullptr) return 0;
    auto entry = std::make_unique<ScreenDC>();
    entry->dc = dc;
    HostDC handle = DCs().Add(std::move(entry));
    if (handle == 0) {
        ++gSystemCalls;
        ::ReleaseDC(nullptr, dc);
    }
    return handle;
}

std::int32_t W32GetDeviceCaps(HostDC handle, std::int32_t index) {
    HDC dc = FindDC(handle);
    if (dc == nullptr) return 0;
    ++gSystemCalls;
    return ::GetDeviceCaps(dc, index);
}

std::int32_t W32SetMapMode(HostDC handle, std::int32_t mode) {
    HDC dc = FindDC(handle);
    if (dc == nullptr) return 0;
    ++gSystemCalls;
    return ::SetMapMode(dc, mode);
}

std::int32_t W32DPtoLP(HostDC handle, HostPoint* points, std::int32_t count) {
    HDC dc = FindDC(handle);
    if (dc == nullptr || points == nullptr || count <= 0 || count > 64) return 0;
    POINT converted[64];
    for (std::int32_t i = 0; i < count; ++i) converted[i] = POINT{points[i].x, points[i].y};
    ++gSystemCalls;
    if (!::DPtoLP(dc, converted, count)) return 0;
    for (std::int32_t i = 0; i < count; ++i) points[i] = HostPoint{converted[i].x, converted[i].y};
    return 1;
}

std::int32_t W32ReleaseDC(HostDC handle) {
    HDC dc = FindDC(handle);
    if (dc == nullptr) return 0;
    DCs().Remove(handle);
    ++gSystemCalls;
    return ::ReleaseDC(nullptr, dc);
}

const HostOps kWin32Ops = {
    W32FileOpenRead, W32FileOpen,     W32FileCreate,   W32FileClose,     W32FileDelete,   W32FileSeek,
    W32FileSize,     W32FileRead,     W32FileWrite,    W32FileTruncate,  W32StructWrite,  W32MemAlloc,
    W32MemLock,      W32MemUnlock,    W32MemFree,      W32MessageLookup, W32HookLookup,   W32CharsetFlags,
    W32TableRequest, W32Translate,    W32TableRelease, W32ReadFontPreferences,            W32GetDC,
    W32GetDeviceCaps, W32SetMapMode,  W32DPtoLP,       W32ReleaseDC,
};

}  // namespace

const HostOps& DefaultHostOps() { return kWin32Ops; }

HostStats DefaultHostStats() {
    return HostStats{gSystemCalls, Files().live, Blocks().live, Tables().live};
}

}  // namespace picf
