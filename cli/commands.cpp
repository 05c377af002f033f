#include "cli/commands.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "cgm/cgm_decoder.h"
#include "cli/file_io.h"
#include "cli/metafile_output.h"
#include "cli/status_text.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "picfilter.h"
#include "pic/interpreter.h"
#include "pic/pic_context.h"
#include "resources/string_table.h"

namespace pic2cgm {

namespace fs = std::filesystem;
using picf::Status;

namespace {

void ReportFailure(const std::string& file, Status status, bool withMessage) {
    std::string line = "pic2cgm: " + file + ": status " + StatusHex(status);
    if (withMessage) {
        std::string message = StatusMessage(status);
        if (!message.empty()) line += ": " + message;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ReportError(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "pic2cgm: %s: %s\n", file.c_str(), what.c_str());
}

Status ReadBack(picf::HostFile metafile, std::vector<std::uint8_t>& bytes) {
    Status status = picf::HostFileSeek(metafile, 0);
    std::uint32_t size = 0;
    if (status == picf::STATUS_OK) status = picf::HostFileSize(metafile, &size);
    if (status != picf::STATUS_OK) return status;
    bytes.resize(size);
    std::uint32_t done = 0;
    while (done < size) {
        std::uint32_t chunk = size - done < 4096 ? size - done : 4096;
        status = picf::HostFileRead(metafile, bytes.data() + done, chunk);
        if (status != picf::STATUS_OK) return status;
        done += chunk;
    }
    return picf::STATUS_OK;
}

// Where convert writes the metafile of one input.
std::string OutputPathFor(const CommandLine& line, const std::string& input) {
    if (line.output) return *line.output;
    fs::path in(input);
    const char* extension = line.svg ? ".svg" : ".cgm";
    if (line.directory) return (fs::path(*line.directory) / in.filename().replace_extension(extension)).string();
    return fs::path(in).replace_extension(extension).string();
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return AbsolutePath(a) == AbsolutePath(b);
}

// The hook through which the filter shows its messages: the text as it
// stands, on standard error.
void PICF_HOST_CALL ShowOnStandardError(const char* text, std::uint32_t /*arg*/) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

bool IsRichText(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x01 && bytes[1] == 0x00 && bytes[2] == 0x93 && bytes[3] == 0xFF;
}

// Lists the elements of one metafile; false after reporting the first
// malformed element.
bool ListMetafile(const std::vector<std::uint8_t>& metafile, const std::string& file, const std::string& where,
                  std::FILE* out) {
    picf::CgmDecodeResult decoded = picf::DecodeCgm(metafile.data(), metafile.size());
    std::fprintf(out, "  offset class  id  element  parameters\n");
    picf::CgmTypes types;
    for (const picf::CgmElement& e : decoded.elements) {
        std::fprintf(out, "%8u %5u %3u  %s", static_cast<unsigned>(e.offset), static_cast<unsigned>(e.elementClass),
                     static_cast<unsigned>(e.id), picf::CgmElementName(e.elementClass, e.id));
        std::string params = picf::FormatCgmParameters(e, types);
        if (!params.empty()) std::fprintf(out, "  %s", params.c_str());
        std::fputc('\n', out);
        picf::UpdateCgmTypes(types, e);
    }
    if (decoded.ok) return true;
    std::fflush(out);
    ReportError(file, "malformed metafile" + where + " at offset " + std::to_string(decoded.errorOffset) + ": " +
                          decoded.error);
    return false;
}

}  // namespace

Status ConvertPicFile(const std::string& picPath, std::vector<std::uint8_t>& metafile) {
    picf::HostFile pic = 0;
    Status status = picf::HostFileOpenRead(picPath.c_str(), &pic);
    if (status != picf::STATUS_OK) return status;

    picf::FontPreference fontTable[picf::FONT_TABLE_SIZE] = {};
    std::uint32_t fontMap[picf::FONT_MAP_SIZE] = {};
    std::uint16_t configured = 0;
    status = picf::ReadFontPreferences(fontMap, picf::FONT_MAP_SIZE, fontTable, picf::FONT_TABLE_SIZE, &configured, 0);
    if (status == picf::STATUS_OK && configured == 0) status = picf::ERR_PIC_NO_FONTS;

    picf::TempMetafile temporary{};
    if (status == picf::STATUS_OK) status = picf::CheckPicHeader(pic, fontTable, fontMap, temporary);
    if (status == picf::STATUS_OK) status = ReadBack(temporary.handle, metafile);
    if (temporary.handle != 0) {
        picf::HostFileClose(temporary.handle);
        picf::HostFileDelete(temporary.name);
    }
    picf::HostFileClose(pic);
    return status;
}

int RunConvert(const CommandLine& line) {
    ConvertOptions options;
    options.exact = line.exact;
    options.svg = line.svg;
    if (line.palette) {
        std::string error;
        if (!picf::LoadPaletteFile(*line.palette, options.palette, error)) {
            std::fprintf(stderr, "pic2cgm: %s\n", error.c_str());
            return 1;
        }
    }

    if (line.directory) {
        std::error_code ec;
        fs::create_directories(*line.directory, ec);
        if (ec || !fs::is_directory(*line.directory)) {
            ReportError(*line.directory, "cannot create the output directory");
            return 1;
        }
    }

    int exitCode = 0;
    std::set<std::string> written;
    for (const std::string& input : line.operands) {
        std::string output = OutputPathFor(line, input);
        if (SameFile(input, output)) {
            ReportError(input, "the output " + output + " would replace the input");
            exitCode = 1;
            continue;
        }
        if (!written.insert(AbsolutePath(output)).second) {
            ReportError(input, "the output " + output + " was already written by an earlier input");
            exitCode = 1;
            continue;
        }
        std::vector<std::uint8_t> metafile;
        Status status = ConvertPicFile(AbsolutePath(input), metafile);
        if (status != picf::STATUS_OK) {
            ReportFailure(input, AsReported(status), true);
            exitCode = 1;
            continue;
        }
        std::string error;
        if (!WriteConvertedMetafile(metafile, options, output, error)) {
            ReportError(output, error);
            exitCode = 1;
        }
    }
    return exitCode;
}

int RunImport(const CommandLine& line) {
    const std::string& output = line.operands[0];
    const std::string& pic = line.operands[1];
    picf::CurrentHostSettings().displayHook = &ShowOnStandardError;
    std::string outputPath = AbsolutePath(output);
    std::string picPath = AbsolutePath(pic);
    PicStatus status = ImportPICToCD(outputPath.c_str(), line.create ? PIC_IMPORT_CREATE : PIC_IMPORT_APPEND,
                                     picf::FilterMessageModule(), 0, picPath.c_str());
    picf::CurrentHostSettings().displayHook = nullptr;
    if (status == PIC_STATUS_OK) return 0;
    // The filter has shown its own messages; a host status has no message
    // of the filter's, so its description follows the number.
    bool shown = (status & PIC_STATUS_SHOWN) != 0;
    ReportFailure(pic, status, !shown);
    return 1;
}

int RunDump(const CommandLine& line, std::FILE* out) {
    const std::string& file = line.operands[0];
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(file, bytes, error)) {
        ReportError(file, error);
        return 1;
    }
    if (!IsRichText(bytes)) {
        std::fprintf(out, "%s: CGM metafile, %zu bytes\n", file.c_str(), bytes.size());
        return ListMetafile(bytes, file, "", out) ? 0 : 1;
    }

    picf::RichTextFile rich = picf::ParseRichTextFile(bytes.data(), bytes.size());
    std::fprintf(out, "%s: rich-text file, %zu bytes\n", file.c_str(), bytes.size());
    std::fprintf(out, "leading word: %u\n", static_cast<unsigned>(rich.leadingWord));
    for (std::size_t i = 0; i < rich.metafiles.size(); ++i) {
        const picf::EmbeddedMetafile& m = rich.metafiles[i];
        std::fprintf(out,
                     "record %zu at offset %u: signature 0x%04X, length %u, fixedOne %u, fixedZero %u, "
                     "extent %u x %u, display %u x %u\n",
                     i + 1, static_cast<unsigned>(m.recordOffset), static_cast<unsigned>(m.signature),
                     static_cast<unsigned>(m.length), static_cast<unsigned>(m.fixedOne),
                     static_cast<unsigned>(m.fixedZero), static_cast<unsigned>(m.extentX),
                     static_cast<unsigned>(m.extentY), static_cast<unsigned>(m.displayWidth),
                     static_cast<unsigned>(m.displayHeight));
        std::fprintf(out, "metafile %zu at offset %u, %zu bytes:\n", i + 1, static_cast<unsigned>(m.recordOffset + 18),
                     m.metafile.size());
        if (!ListMetafile(m.metafile, file, " " + std::to_string(i + 1), out)) return 1;
    }
    if (!rich.ok) {
        std::fflush(out);
        ReportError(file, "malformed rich-text file at offset " + std::to_string(rich.errorOffset) + ": " + rich.error);
        return 1;
    }
    return 0;
}

int RunExtract(const CommandLine& line, std::FILE* out) {
    const std::string& file = line.operands[0];
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(file, bytes, error)) {
        ReportError(file, error);
        return 1;
    }
    picf::RichTextFile rich = picf::ParseRichTextFile(bytes.data(), bytes.size());
    fs::path folder = line.directory ? fs::path(*line.directory) : fs::path(file).parent_path();
    if (line.directory) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) {
            ReportError(*line.directory, "cannot create the output directory");
            return 1;
        }
    }
    std::string base = fs::path(file).stem().string();
    int exitCode = 0;
    for (std::size_t i = 0; i < rich.metafiles.size(); ++i) {
        fs::path target = folder / (base + "-" + std::to_string(i + 1) + ".cgm");
        if (!WriteWholeFile(target.string(), rich.metafiles[i].metafile, error)) {
            ReportError(target.string(), error);
            exitCode = 1;
            continue;
        }
        std::fprintf(out, "%s\n", target.string().c_str());
    }
    if (!rich.ok) {
        std::fflush(out);
        ReportError(file, "malformed rich-text file at offset " + std::to_string(rich.errorOffset) + ": " + rich.error);
        return 1;
    }
    if (rich.metafiles.empty()) {
        ReportError(file, "holds no metafile");
        return 1;
    }
    return exitCode;
}

}  // namespace pic2cgm
