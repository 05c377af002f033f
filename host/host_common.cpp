// Platform-independent part of the host: dispatch through the active
// operations table, the pure services and the settings.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "host/host.h"
#include "host/host_settings.h"

namespace picf {

namespace {
const HostOps* gActiveOps = nullptr;
}

const HostOps& ActiveHostOps() { return gActiveOps != nullptr ? *gActiveOps : DefaultHostOps(); }

const HostOps* InstallHostOps(const HostOps* ops) {
    const HostOps* previous = &ActiveHostOps();
    gActiveOps = ops;
    return previous;
}

// --- Dispatch -----------------------------------------------------------------

Status HostFileOpenRead(const char* path, HostFile* out) { return ActiveHostOps().fileOpenRead(path, out); }
Status HostFileOpen(const char* path, HostFile* out) { return ActiveHostOps().fileOpen(path, out); }
Status HostFileCreate(const char* path, std::uint16_t mode, HostFile* out) {
    return ActiveHostOps().fileCreate(path, mode, out);
}
Status HostFileCreateUnique(const char* path, char* used, std::uint32_t capacity, HostFile* out) {
    return ActiveHostOps().fileCreateUnique(path, used, capacity, out);
}
Status HostFileReplace(const char* path, HostFile* out) { return ActiveHostOps().fileReplace(path, out); }
Status HostFileCommit(HostFile file) { return ActiveHostOps().fileCommit(file); }
Status HostFileClose(HostFile file) { return ActiveHostOps().fileClose(file); }
Status HostFileDelete(const char* path) { return ActiveHostOps().fileDelete(path); }
Status HostFileSeek(HostFile file, std::uint32_t offset) { return ActiveHostOps().fileSeek(file, offset); }
Status HostFileSize(HostFile file, std::uint32_t* size) { return ActiveHostOps().fileSize(file, size); }
Status HostFileRead(HostFile file, void* buffer, std::uint32_t count) {
    return ActiveHostOps().fileRead(file, buffer, count);
}
Status HostFileWrite(HostFile file, const void* buffer, std::uint32_t count) {
    return ActiveHostOps().fileWrite(file, buffer, count);
}
Status HostFileTruncate(HostFile file, std::uint32_t length) {
    return ActiveHostOps().fileTruncate(file, length);
}
Status HostStructWrite(HostFile file, std::uint16_t type, const void* record, std::uint16_t count) {
    return ActiveHostOps().structWrite(file, type, record, count);
}

Status HostMemAlloc(std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    return ActiveHostOps().memAlloc(tag, size, out);
}
void* HostMemLock(HostBlock block) { return ActiveHostOps().memLock(block); }
Status HostMemUnlock(HostBlock block) { return ActiveHostOps().memUnlock(block); }
Status HostMemFree(HostBlock block) { return ActiveHostOps().memFree(block); }

std::uint16_t HostMessageLookup(const void* module, Status id, char* buffer, std::uint16_t limit) {
    return ActiveHostOps().messageLookup(module, id, buffer, limit);
}
DisplayHook HostHookLookup(std::uint16_t hook) { return ActiveHostOps().hookLookup(hook); }

std::uint16_t HostCharsetFlags() { return ActiveHostOps().charsetFlags(); }
Status HostTableRequest(std::uint16_t selector, HostTable* out) {
    return ActiveHostOps().tableRequest(selector, out);
}
Status HostTranslate(const char* source, std::uint32_t length, HostTable table, char* dest,
                     std::uint32_t* inOutLength, std::uint16_t mode, std::uint32_t zero1,
                     std::uint32_t zero2) {
    return ActiveHostOps().translate(source, length, table, dest, inOutLength, mode, zero1, zero2);
}
Status HostTableRelease(HostTable table) { return ActiveHostOps().tableRelease(table); }

Status ReadFontPreferences(std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable,
                           std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t reserved) {
    return ActiveHostOps().readFontPreferences(fontMap, mapCount, fontTable, tableCount, configured,
                                               reserved);
}

HostDC HostGetDC() { return ActiveHostOps().getDC(); }
std::int32_t HostGetDeviceCaps(HostDC dc, std::int32_t index) { return ActiveHostOps().getDeviceCaps(dc, index); }
std::int32_t HostSetMapMode(HostDC dc, std::int32_t mode) { return ActiveHostOps().setMapMode(dc, mode); }
std::int32_t HostDPtoLP(HostDC dc, HostPoint* points, std::int32_t count) {
    return ActiveHostOps().dpToLP(dc, points, count);
}
std::int32_t HostReleaseDC(HostDC dc) { return ActiveHostOps().releaseDC(dc); }

// --- Pure services --------------------------------------------------------------

std::uint32_t HostTextFormat(char* buffer, std::uint32_t capacity, const char* format, ...) {
    if (buffer == nullptr || capacity == 0) return 0;
    std::va_list args;
    va_start(args, format);
    std::uint32_t length = 0;
    auto put = [&](char c) {
        if (length + 1 < capacity) buffer[length++] = c;
    };
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        ++p;
        if (*p == 'd') {
            std::int32_t value = va_arg(args, std::int32_t);
            char digits[12];
            int count = 0;
            // Work in 64 bits so that the most negative value prints too.
            std::int64_t v = value;
            bool negative = v < 0;
            if (negative) v = -v;
            do {
                digits[count++] = static_cast<char>('0' + (v % 10));
                v /= 10;
            } while (v != 0);
            if (negative) put('-');
            while (count > 0) put(digits[--count]);
        } else if (*p == '%') {
            put('%');
        } else if (*p == '\0') {
            break;
        } else {
            // Unsupported conversions are copied as they stand.
            put('%');
            put(*p);
        }
    }
    va_end(args);
    buffer[length] = '\0';
    return length;
}

std::uint32_t HostStringLength(const char* text) {
    return text == nullptr ? 0 : static_cast<std::uint32_t>(std::strlen(text));
}

void HostMemCopy(const void* source, void* dest, std::uint32_t count) {
    if (count != 0) std::memmove(dest, source, count);
}

Status HostIntToReal(std::int32_t value, HostReal* out) {
    out->value = static_cast<double>(value);
    return STATUS_OK;
}

Status HostRealToInt(const HostReal* value, std::int32_t* out) {
    double v = value->value;
    if (!std::isfinite(v)) {
        *out = 0;
        return STATUS_OK;
    }
    double rounded = std::round(v);  // ties away from zero
    double wrapped = std::fmod(rounded, 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    auto bits = static_cast<std::uint32_t>(wrapped);
    *out = static_cast<std::int32_t>(bits);
    return STATUS_OK;
}

Status HostRealArith(std::uint16_t code, const HostReal* a, const HostReal* b, HostReal* out) {
    double x = a->value;
    double y = b->value;
    switch (code) {
        case REAL_ADD: out->value = x + y; return STATUS_OK;
        case 1: out->value = x - y; return STATUS_OK;
        case REAL_MULTIPLY: out->value = x * y; return STATUS_OK;
        case REAL_DIVIDE: out->value = x / y; return STATUS_OK;
        default: return HOST_BAD_ARGUMENT;
    }
}

Status HostRealFunc(std::uint16_t code, const HostReal* in, HostReal* out) {
    double x = in->value;
    switch (code) {
        case REAL_NEGATE: out->value = -x; return STATUS_OK;
        case REAL_SINE: out->value = std::sin(x); return STATUS_OK;
        case REAL_COSINE: out->value = std::cos(x); return STATUS_OK;
        default: return HOST_BAD_ARGUMENT;
    }
}

// --- Settings ---------------------------------------------------------------------

HostSettings& CurrentHostSettings() {
    static HostSettings settings;
    return settings;
}

void ResetHostSettings() { CurrentHostSettings() = HostSettings{}; }

namespace {
bool IsAbsolutePath(const char* path) {
    if (path[0] == '/' || path[0] == '\\') return true;
    return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
}
}  // namespace

std::string ResolveHostPath(const char* path) {
    if (path == nullptr) return std::string();
    const std::string& dir = CurrentHostSettings().workingDirectory;
    if (dir.empty() || path[0] == '\0' || IsAbsolutePath(path)) return std::string(path);
    std::string resolved = dir;
    char last = resolved.back();
    if (last != '/' && last != '\\') resolved += '/';
    resolved += path;
    return resolved;
}

}  // namespace picf
