#include "entry/embed.h"

#include "cgm/cgm_writer.h"
#include "entry/metafile_record.h"
#include "entry/module_state.h"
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
void MeasureDisplay(MetafileRecord& record) {
    HostDC dc = HostGetDC();
    auto w = static_cast<std::uint16_t>(HostGetDeviceCaps(dc, CAPS_HORZRES));
    auto h = static_cast<std::uint16_t>(HostGetDeviceCaps(dc, CAPS_VERTRES));
    std::int32_t previous = HostSetMapMode(dc, MAPMODE_HIMETRIC);
    HostPoint points[2] = {{0, 0},
                           {static_cast<std::uint16_t>(w - w / 4), static_cast<std::uint16_t>(h - h / 4)}};
    HostDPtoLP(dc, points, 2);
    HostSetMapMode(dc, previous);
    record.displayWidth = Distance(points[1].x, points[0].x);
    record.displayHeight = Distance(points[1].y, points[0].y);
    HostReleaseDC(dc);
}

// Undoes what this call did to the output file: a created file is closed
// unfinished, which removes it and leaves whatever stood at the output
// path as it was; an appended one is cut back to its original length.
Status Abandon(Status status, HostFile output, std::uint32_t createNew, std::uint32_t originalLength) {
    if (createNew == 1) {
        HostFileClose(output);
    } else {
        HostFileTruncate(output, originalLength);
        HostFileClose(output);
    }
    return status;
}

}  // namespace

Status EmbedMetafile(const char* outputPath, std::uint32_t createNew) {
    HostFile temp = Module().tempMetafile;
    Status status = HostFileSeek(temp, 0);
    if (status != STATUS_OK) return status;
    std::uint32_t n = 0;
    status = HostFileSize(temp, &n);
    if (status != STATUS_OK) return status;
    if (n > METAFILE_BYTE_LIMIT) return HOST_METAFILE_TOO_LARGE;

    MetafileRecord record{};
    record.signature = METAFILE_RECORD_SIGNATURE;
    record.length = n + METAFILE_RECORD_SIZE;
    record.fixedOne = 1;
    record.fixedZero = 0;
    record.extentX = METAFILE_EXTENT_X;
    record.extentY = METAFILE_EXTENT_Y;
    MeasureDisplay(record);

    HostFile output = 0;
    // A created output is written beside its target and moved over it
    // only once it is whole.
    status = createNew == 1 ? HostFileReplace(outputPath, &output) : HostFileOpen(outputPath, &output);
    if (status != STATUS_OK) return status;

    std::uint32_t start = 0;         // length of the file before this call
    std::uint32_t recordOffset = 2;  // where the record goes
    if (createNew == 1) {
        const std::uint8_t leading[2] = {0x01, 0x00};
        status = HostFileWrite(output, leading, 2);
        if (status != STATUS_OK) return Abandon(status, output, createNew, 0);
    } else {
        std::uint32_t m = 0;
        status = HostFileSize(output, &m);
        if (status != STATUS_OK) {
            HostFileClose(output);
            return status;
        }
        status = HostFileSeek(output, m);
        if (status != STATUS_OK) {
            HostFileClose(output);
            return status;
        }
        start = m;
        recordOffset = m;
        if ((m & 1u) != 0) {
            const std::uint8_t pad = 0x3F;
            status = HostFileWrite(output, &pad, 1);
            if (status != STATUS_OK) return Abandon(status, output, createNew, start);
            recordOffset = m + 1;
        }
    }

    status = HostStructWrite(output, STRUCT_METAFILE_RECORD, &record, 1);
    if (status != STATUS_OK) return Abandon(status, output, createNew, start);

    std::uint8_t chunk[kCopyChunk];
    std::uint32_t remaining = n;
    while (remaining > 0) {
        std::uint32_t take = remaining < kCopyChunk ? remaining : kCopyChunk;
        status = HostFileRead(temp, chunk, take);
        if (status == STATUS_OK) status = HostFileWrite(output, chunk, take);
        if (status != STATUS_OK) return Abandon(status, output, createNew, start);
        remaining -= take;
    }

    // The host buffers writes: its size query writes them out, so a full
    // disk is caught here, while the file can still be put back.
    std::uint32_t written = 0;
    status = HostFileSize(output, &written);
    std::uint32_t expected = recordOffset + METAFILE_RECORD_SIZE + n;
    if (status == STATUS_OK && written != expected) status = HOST_WRITE_FAILED;
    if (status != STATUS_OK) return Abandon(status, output, createNew, start);

    if (createNew == 1) return HostFileCommit(output);
    HostFileClose(output);
    return STATUS_OK;
}

}  // namespace picf
