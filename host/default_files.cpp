// The default host's table of open files: handles over BufferedFile, in
// the HostState of each call.
#include <memory>
#include <string>
#include <vector>

#include "host/buffered_file.h"
#include "host/default_host.h"
#include "host/slot_table.h"
#include "host/struct_layout.h"

namespace picf {

namespace {

// Closed files kept for the next ones, with their buffers as they are: an
// import opens three files, and each would otherwise cost 128 KiB of
// fresh memory.
constexpr std::size_t kSpareFiles = 4;

std::unique_ptr<BufferedFile> TakeSpare(HostState& state) {
    auto& spares = state.spareFiles;
    if (spares.empty()) return std::unique_ptr<BufferedFile>(new BufferedFile);  // buffers left uncleared
    std::unique_ptr<BufferedFile> f = std::move(spares.back());
    spares.pop_back();
    return f;
}

// Takes a closed file out of the table and keeps it as a spare.
void RemoveFile(HostState& state, HostFile handle) {
    std::unique_ptr<BufferedFile> f = std::move(state.files.slots[(handle & 0xFFFF) - 1].item);
    state.files.Remove(handle);
    f->raw.reset();
    if (state.spareFiles.size() < kSpareFiles) state.spareFiles.push_back(std::move(f));
}

}  // namespace

std::uint32_t OpenFileCount(const HostState& state) { return state.files.live; }

bool IsOpenForReading(const HostState& state, const FileIdentity& identity) {
    if (identity.volume == 0 && identity.file == 0) return false;
    for (const auto& slot : state.files.slots) {
        const BufferedFile* f = slot.item.get();
        if (f != nullptr && !f->writable && f->identity.volume == identity.volume && f->identity.file == identity.file)
            return true;
    }
    return false;
}

Status AddOpenFile(HostState& state, std::unique_ptr<RawFile> raw, bool writable, const FileIdentity& identity,
                   HostFile* out) {
    // A full table closes the raw file while this call still owns it.
    if (state.files.Full()) {
        raw->Close();
        return PIC_HOST_TOO_MANY_FILES;
    }
    std::unique_ptr<BufferedFile> file = TakeSpare(state);
    OpenBufferedFile(*file, std::move(raw), writable, identity);
    *out = state.files.Add(std::move(file));
    return PIC_STATUS_OK;
}

Status DefaultFileClose(void* self, HostFile handle) {
    BufferedFile* f = StateOf(self).files.Find(handle);
    if (f == nullptr) return PIC_HOST_BAD_HANDLE;
    Status status = BufferedClose(*f);
    RemoveFile(StateOf(self), handle);
    return status;
}

Status DefaultFileCommit(void* self, HostFile handle) {
    BufferedFile* f = StateOf(self).files.Find(handle);
    if (f == nullptr) return PIC_HOST_BAD_HANDLE;
    Status status = FlushWrites(*f);
    if (status == PIC_STATUS_OK) status = f->raw->Commit();
    Status closed = BufferedClose(*f);
    RemoveFile(StateOf(self), handle);
    return status != PIC_STATUS_OK ? status : closed;
}

Status DefaultFileSeek(void* self, HostFile handle, std::uint32_t offset) {
    BufferedFile* f = StateOf(self).files.Find(handle);
    if (f == nullptr) return PIC_HOST_BAD_HANDLE;
    f->pos = offset;
    return PIC_STATUS_OK;
}

Status DefaultFileSize(void* self, HostFile handle, std::uint32_t* size) {
    BufferedFile* f = StateOf(self).files.Find(handle);
    if (f == nullptr || size == nullptr) return PIC_HOST_BAD_HANDLE;
    return BufferedSize(*f, size);
}

Status DefaultFileRead(void* self, HostFile handle, void* buffer, std::uint32_t count) {
    BufferedFile* f = StateOf(self).files.Find(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return PIC_HOST_BAD_HANDLE;
    return BufferedRead(*f, buffer, count);
}

Status DefaultFileWrite(void* self, HostFile handle, const void* buffer, std::uint32_t count) {
    BufferedFile* f = StateOf(self).files.Find(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return PIC_HOST_BAD_HANDLE;
    return BufferedWrite(*f, buffer, count);
}

Status DefaultFileTruncate(void* self, HostFile handle, std::uint32_t length) {
    BufferedFile* f = StateOf(self).files.Find(handle);
    if (f == nullptr) return PIC_HOST_BAD_HANDLE;
    return BufferedTruncate(*f, length);
}

std::string UniqueSuffix(std::uint64_t seed) {
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += kAlphabet[x % 36];
        x /= 36;
    }
    return suffix;
}

namespace {
// Where the last name of a path begins.
std::size_t LastNameStart(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}
}  // namespace

std::string UniqueVariant(const std::string& path, const std::string& suffix) {
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < LastNameStart(path)) dot = path.size();
    return path.substr(0, dot) + "-" + suffix + path.substr(dot);
}

std::string ReplacementName(const std::string& target, const std::string& suffix) {
    std::size_t start = LastNameStart(target);
    return target.substr(0, start) + "." + target.substr(start) + "." + suffix;
}

Status DefaultStructWrite(void* self, HostFile handle, std::uint16_t type, const void* record, std::uint16_t count) {
    std::uint8_t bytes[18 * 4];
    if (count > 4) return PIC_HOST_BAD_ARGUMENT;
    std::size_t n = SerializeStruct(type, record, count, bytes, sizeof bytes);
    if (n == 0) return PIC_HOST_BAD_ARGUMENT;
    return DefaultFileWrite(self, handle, bytes, static_cast<std::uint32_t>(n));
}

}  // namespace picf
