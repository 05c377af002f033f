// What the Windows hosts of picfilter.dll share: failure reports, whole-file
// reads and writes over the Win32 file API, the text conversions between
// UTF-8 and a code page, the filter's message texts as messages.inc keeps
// them, and the lookup of an export by its plain name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace picf::win32test {

using Bytes = std::vector<std::uint8_t>;

inline int gFailures = 0;

inline void Fail(const char* where, const std::string& what) {
    std::printf("FAIL %s: %s\n", where, what.c_str());
    ++gFailures;
}

// The parts appended one to another: text is built by appending, never as
// a literal plus a string.
template <typename... Parts>
std::string Join(const Parts&... parts) {
    std::string text;
    ((text += parts), ...);
    return text;
}

inline std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline bool ReadAll(const std::string& path, Bytes* out) {
    out->clear();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(h, nullptr);
    out->resize(size);
    DWORD got = 0;
    bool ok = size == 0 || (ReadFile(h, out->data(), size, &got, nullptr) && got == size);
    CloseHandle(h);
    return ok;
}

inline bool WriteAll(const std::string& path, const void* data, std::size_t size) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = size == 0 || (WriteFile(h, data, static_cast<DWORD>(size), &done, nullptr) && done == size);
    CloseHandle(h);
    return ok;
}

inline std::wstring Widen(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

inline std::string ToCodePage(const std::wstring& wide, UINT codePage) {
    int n = WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(n - 1));
    return text;
}

// The messages as the filter keeps them, UTF-8.
struct Message {
    std::uint16_t id;
    const char* text;
};
inline constexpr Message kMessages[] = {
#define PIC_MESSAGE(id, text) {id, text},
#include "resources/messages.inc"
#undef PIC_MESSAGE
};

inline const char* MessageText(std::uint16_t id) {
    for (const Message& m : kMessages)
        if (m.id == id) return m.text;
    return "";
}

// The export `name` of `module` as a function pointer of type F; a failure
// when the DLL has no such export.
template <typename F>
void Find(HMODULE module, const char* name, F* out) {
    *out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (*out == nullptr) Fail("exports", Join("no export ", name));
}

}  // namespace picf::win32test
