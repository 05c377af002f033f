#include "entry/embed.h"

#include "cgm/cgm_writer.h"
#include "entry/metafile_record.h"
#include "host/host.h"

namespace picf {

namespace {

constexpr std::uint32_t kCopyChunk = 1024;

std::uint16_t Distance(std::int32_t a, std::int32_t b) {
    std::int64_t d = static_cast<std::int64_t>(a) - b;
    if (d < 0) d = -d;
    return static_cast<std::uint16_t>(d & 0xFFFF);
}

// Three quarters of the screen, in hundredths of a millimetre, as the
// screen's device context reports it.
void MeasureDisplay(const HostContext& host, MetafileRecord& record) {
    HostDC dc = HostGetDC(host);
    auto w = static_cast<std::uint16_t>(HostGetDeviceCaps(host, dc, CAPS_HORZRES));
    auto h = static_cast<std::uint16_t>(HostGetDeviceCaps(host, dc, CAPS_VERTRES));
    std::int32_t previous = HostSetMapMode(host, dc, MAPMODE_HIMETRIC);
    HostPoint points[2] = {{0, 0}, {static_cast<std::uint16_t>(w - w / 4), static_cast<std::uint16_t>(h - h / 4)}};
    HostDPtoLP(host, dc, points, 2);
    HostSetMapMode(host, dc, previous);
    record.displayWidth = Distance(points[1].x, points[0].x);
    record.displayHeight = Distance(points[1].y, points[0].y);
    HostReleaseDC(host, dc);
}

// The output file while this call holds it.
struct OutputFile {
    HostFile file;
    bool created;                  // a new file beside the path, moved over it on commit
    std::uint32_t originalLength;  // its length before this call; 0 when created
    std::uint32_t recordOffset;    // where the record goes
};

// Undoes what this call did to the output file: a created file is closed
// unfinished, which removes it and leaves whatever stood at the output
// path as it was; an appended one is cut back to its original length.
// Returns `status`.
Status PutBack(const HostContext& host, Status status, const OutputFile& output) {
    if (!output.created) HostFileTruncate(host, output.file, output.originalLength);
    HostFileClose(host, output.file);
    return status;
}

// Rewinds the temporary metafile and gives its size in `n`; a metafile
// larger than one record can announce gives PIC_HOST_METAFILE_TOO_LARGE.
Status SizeMetafile(const HostContext& host, HostFile temp, std::uint32_t& n) {
    Status status = HostFileSeek(host, temp, 0);
    if (status != PIC_STATUS_OK) return status;
    status = HostFileSize(host, temp, &n);
    if (status != PIC_STATUS_OK) return status;
    if (n > METAFILE_BYTE_LIMIT) return PIC_HOST_METAFILE_TOO_LARGE;
    return PIC_STATUS_OK;
}

// The record ahead of a metafile of `n` bytes, the display size not yet
// measured.
MetafileRecord RecordFor(std::uint32_t n) {
    MetafileRecord record{};
    record.signature = METAFILE_RECORD_SIGNATURE;
    record.length = n + METAFILE_RECORD_SIZE;
    record.fixedOne = 1;
    record.fixedZero = 0;
    record.extentX = METAFILE_EXTENT_X;
    record.extentY = METAFILE_EXTENT_Y;
    return record;
}

// Opens the output for create: a new file beside the path, which replaces
// whatever stood there only when committed whole, and writes the leading
// word 1; the record follows at offset 2. On a failure nothing is left open.
Status OpenForCreate(const HostContext& host, const char* outputPath, OutputFile& output) {
    output = OutputFile{0, true, 0, 2};
    Status status = HostFileReplace(host, outputPath, &output.file);
    if (status != PIC_STATUS_OK) return status;
    const std::uint8_t leading[2] = {0x01, 0x00};
    status = HostFileWrite(host, output.file, leading, 2);
    if (status != PIC_STATUS_OK) return PutBack(host, status, output);
    return PIC_STATUS_OK;
}

// Opens the existing output for append and goes to its end; an odd length
// gets the pad byte 0x3F, so the record starts at an even offset. On a
// failure nothing is left open and the file is as it was.
Status OpenForAppend(const HostContext& host, const char* outputPath, OutputFile& output) {
    output = OutputFile{0, false, 0, 0};
    Status status = HostFileOpen(host, outputPath, &output.file);
    if (status != PIC_STATUS_OK) return status;
    std::uint32_t length = 0;
    status = HostFileSize(host, output.file, &length);
    if (status == PIC_STATUS_OK) status = HostFileSeek(host, output.file, length);
    if (status != PIC_STATUS_OK) {
        HostFileClose(host, output.file);  // nothing written yet
        return status;
    }
    output.originalLength = length;
    output.recordOffset = length;
    if ((length & 1u) != 0) {
        const std::uint8_t pad = 0x3F;
        status = HostFileWrite(host, output.file, &pad, 1);
        if (status != PIC_STATUS_OK) return PutBack(host, status, output);
        output.recordOffset = length + 1;
    }
    return PIC_STATUS_OK;
}

// Writes the record and copies the `n` bytes of the temporary metafile
// (read from its start) behind it, then verifies that the output holds
// all of it. The host buffers writes and its size query writes them out,
// so a full disk is caught here, while the file can still be put back; a
// size other than the one written gives PIC_HOST_WRITE_FAILED. The output is
// left to the caller either way.
Status CopyMetafile(const HostContext& host, HostFile temp, std::uint32_t n, const MetafileRecord& record,
                    const OutputFile& output) {
    Status status = HostStructWrite(host, output.file, STRUCT_METAFILE_RECORD, &record, 1);
    if (status != PIC_STATUS_OK) return status;

    std::uint8_t chunk[kCopyChunk];
    std::uint32_t remaining = n;
    while (remaining > 0) {
        std::uint32_t take = remaining < kCopyChunk ? remaining : kCopyChunk;
        status = HostFileRead(host, temp, chunk, take);
        if (status == PIC_STATUS_OK) status = HostFileWrite(host, output.file, chunk, take);
        if (status != PIC_STATUS_OK) return status;
        remaining -= take;
    }

    std::uint32_t expected = output.recordOffset + METAFILE_RECORD_SIZE + n;
    std::uint32_t written = 0;
    status = HostFileSize(host, output.file, &written);
    if (status == PIC_STATUS_OK && written != expected) status = PIC_HOST_WRITE_FAILED;
    return status;
}

// Releases the finished output: a created file is committed over its path,
// an appended one closed.
Status FinishOutput(const HostContext& host, const OutputFile& output) {
    if (output.created) return HostFileCommit(host, output.file);
    HostFileClose(host, output.file);
    return PIC_STATUS_OK;
}

}  // namespace

Status EmbedMetafile(const HostContext& host, HostFile temp, const char* outputPath, std::uint32_t createNew) {
    std::uint32_t n = 0;
    Status status = SizeMetafile(host, temp, n);
    if (status != PIC_STATUS_OK) return status;
    MetafileRecord record = RecordFor(n);
    MeasureDisplay(host, record);

    OutputFile output{};
    status = createNew == 1 ? OpenForCreate(host, outputPath, output) : OpenForAppend(host, outputPath, output);
    if (status != PIC_STATUS_OK) return status;
    status = CopyMetafile(host, temp, n, record, output);
    if (status != PIC_STATUS_OK) return PutBack(host, status, output);
    return FinishOutput(host, output);
}

}  // namespace picf
