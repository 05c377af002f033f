// The buffering of the default host's files, the same on every platform.
#include "host/buffered_file.h"

#include <cstring>

namespace picf {

Status FlushWrites(BufferedFile& f) {
    if (f.writeLength == 0) return STATUS_OK;
    Status status = f.raw->WriteAt(f.writeBuffer, f.writeLength, f.writeStart);
    f.writeLength = 0;
    return status;
}

Status BufferedRead(BufferedFile& f, void* buffer, std::uint32_t count) {
    if (f.writeLength != 0) {
        Status status = FlushWrites(f);
        if (status != STATUS_OK) return status;
    }
    if (count > 0xFFFFFFFFu - f.pos) return HOST_READ_PAST_END;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t pos = f.pos;
    std::uint32_t left = count;
    while (left > 0) {
        if (f.readLength != 0 && pos >= f.readStart && pos - f.readStart < f.readLength) {
            std::uint32_t offset = pos - f.readStart;
            std::uint32_t take = f.readLength - offset;
            if (take > left) take = left;
            std::memcpy(out, f.readBuffer + offset, take);
            out += take;
            pos += take;
            left -= take;
            continue;
        }
        if (left >= kFileBufferSize) {
            long n = f.raw->ReadAt(out, left, pos);
            if (n < 0) return HOST_IO_ERROR;
            if (static_cast<std::uint32_t>(n) != left) return HOST_READ_PAST_END;
            pos += left;
            left = 0;
            break;
        }
        long n = f.raw->ReadAt(f.readBuffer, kFileBufferSize, pos);
        if (n < 0) {
            f.readLength = 0;
            return HOST_IO_ERROR;
        }
        f.readStart = pos;
        f.readLength = static_cast<std::uint32_t>(n);
        if (n == 0) return HOST_READ_PAST_END;
    }
    f.pos = pos;
    return STATUS_OK;
}

Status BufferedWrite(BufferedFile& f, const void* buffer, std::uint32_t count) {
    if (!f.writable) return HOST_ACCESS_DENIED;
    if (count == 0) return STATUS_OK;
    if (count > 0xFFFFFFFFu - f.pos) return HOST_WRITE_FAILED;
    f.readLength = 0;  // the read buffer may now be stale
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    if (f.writeLength != 0 && f.pos != f.writeStart + f.writeLength) {
        Status status = FlushWrites(f);
        if (status != STATUS_OK) return status;
    }
    if (f.writeLength == 0) f.writeStart = f.pos;
    if (f.writeLength + count > kFileBufferSize) {
        Status status = FlushWrites(f);
        if (status != STATUS_OK) return status;
        f.writeStart = f.pos;
        if (count >= kFileBufferSize) {
            status = f.raw->WriteAt(data, count, f.pos);
            if (status != STATUS_OK) return status;
            f.pos += count;
            return STATUS_OK;
        }
    }
    std::memcpy(f.writeBuffer + f.writeLength, data, count);
    f.writeLength += count;
    f.pos += count;
    return STATUS_OK;
}

Status BufferedSize(BufferedFile& f, std::uint32_t* size) {
    Status status = FlushWrites(f);
    if (status != STATUS_OK) return status;
    return f.raw->Size(size);
}

Status BufferedTruncate(BufferedFile& f, std::uint32_t length) {
    if (!f.writable) return HOST_ACCESS_DENIED;
    Status status = FlushWrites(f);
    f.readLength = 0;
    Status cut = f.raw->Truncate(length);
    return cut != STATUS_OK ? cut : status;
}

Status BufferedClose(BufferedFile& f) {
    Status status = FlushWrites(f);
    if (!f.raw->Close() && status == STATUS_OK) status = HOST_IO_ERROR;
    return status;
}

}  // namespace picf
