/*
 * Carries out convert, import, dump and extract on operands the parser has already checked. The
 * commands that write files first list what they read, with the font preferences and the palette
 * where given, and refuse an output that is one of these before any output is written. Convert
 * goes on past a failed picture and keeps the failure for its exit status, while import handles a
 * single picture. Both use the run directory for a copy of standard input, and import --create
 * also builds its new file there before publishing it. Dump and extract parse the file in memory
 * and report damage after listing or writing what came before it.
 */
#include "cli/commands.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "metafile/cgm_decoder.h"
#include "cli/file_io.h"
#include "cli/metafile_output.h"
#include "cli/output_file.h"
#include "cli/signal_cleanup.h"
#include "cli/status_text.h"
#include "entry/convert.h"
#include "host/host_settings.h"
#include "picfilter.h"
#include "resources/string_table.h"

namespace pic2cgm {

namespace fs = std::filesystem;
using picf::Status;

namespace {

// A status that has no text ends the line at the number, without a trailing colon.
void ReportFailure(const std::string& file, Status status, bool withMessage) {
    std::string line = "pic2cgm: " + file + ": status " + StatusHex(status);
    if (withMessage) {
        std::string message = StatusMessage(status);
        if (!message.empty()) line += ": " + message;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Where convert writes the metafile of one input.
std::string OutputPathFor(const CommandLine& line, const std::string& input) {
    // The -o name is used as given, extension included, and wins over -d. With -d only the file
    // name of the input is kept: a/b.pic and -d out give out/b.cgm. With neither, the output lies
    // beside the input as a/b.cgm.
    if (line.output) return *line.output;
    fs::path in(input);
    const char* extension = line.svg ? ".svg" : ".cgm";
    if (line.directory) return (fs::path(*line.directory) / in.filename().replace_extension(extension)).string();
    return fs::path(in).replace_extension(extension).string();
}

// The hook through which the filter shows its messages: the text as it
// stands, on standard error.
void PICF_HOST_CALL ShowOnStandardError(const char* text, std::uint32_t /*arg*/) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

// Lists the elements of one metafile; false after reporting the first
// malformed element.
bool ListMetafile(const std::vector<std::uint8_t>& metafile, const std::string& file, const std::string& where,
                  std::FILE* out) {
    // The elements are listed before `ok` is looked at, so a damaged metafile still shows what was
    // decoded ahead of the fault.
    picf::CgmDecodeResult decoded = picf::DecodeCgm(metafile.data(), metafile.size());
    std::fprintf(out, "  offset class  id  element  parameters\n");
    // In a CGM, earlier elements such as the precisions settle how later parameters are read.
    // `types` carries that from element to element, starts afresh for each metafile, and takes in
    // an element only after its own parameters have been formatted.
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
    // The listing is buffered, so it is flushed first; otherwise the error line could appear ahead
    // of the elements it follows.
    std::fflush(out);
    ReportError(file, "malformed metafile" + where + " at offset " + std::to_string(decoded.errorOffset) + ": " +
                          decoded.error);
    return false;
}

bool HasLeadingWord(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x01 && bytes[1] == 0x00;
}

// The picture as the filter reads it: an absolute path, or for "-" the
// copy of standard input in the run directory. False after reporting.
bool PicturePath(const std::string& input, const RunDirectory& run, std::string& path) {
    if (input != "-") {
        path = AbsolutePath(input);
        return true;
    }
    // The filter takes its picture by name, not as a stream, so standard input has to become a
    // file first. `path` is set even when the copy fails; callers use it only after a true result.
    path = run.File(STANDARD_INPUT_NAME);
    FileIdentity identity;
    std::string error;
    if (CopyStandardInput(path, STANDARD_INPUT_LIMIT, identity, error)) return true;
    ReportError(InputName(input), error);
    return false;
}

// The check before import --append: the output's records must be whole
// (an empty file, or an optional leading word and records that reach
// exactly the end). `exists` tells whether there is a file to append to
// and `length` its size; a missing file is left for the filter to report.
// False after reporting a file that is refused.
bool CheckAppendTarget(const std::string& output, bool force, bool& exists, std::uint64_t& length) {
    std::error_code ec;
    // With an error code given, exists() does not throw; a name the system cannot look up counts
    // as missing here.
    exists = fs::exists(output, ec);
    if (!exists) return true;
    // With --force the records are not parsed, only the size is taken. If the name is no regular
    // file, `exists` turns false, so no length is noted for it and the import still goes ahead.
    if (force) {
        exists = RegularFileSize(output, length);
        return true;
    }
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
    std::string error;
    if (!ReadInputFile(output, APPEND_CHECK_LIMIT, bytes, identity, error)) {
        ReportError(output, error + "; not appended");
        return false;
    }
    // Set before the test for an empty file, so that such a file goes on with `exists` true and
    // length 0.
    length = bytes.size();
    if (bytes.empty()) return true;
    picf::RichTextFile rich = picf::ParseRichTextFile(bytes.data(), bytes.size());
    if (rich.ok) return true;
    ReportError(output, "damaged at offset " + std::to_string(rich.errorOffset) + ": " + rich.error +
                            "; not appended (use --force to append anyway)");
    return false;
}

// Imports the picture into the rich-text file: appended in place, or
// created in the run directory. The filter's status.
PicStatus ImportThroughFilter(const CommandLine& line, const RunDirectory& run, const std::string& output,
                              const std::string& picPath, bool exists, std::uint64_t length) {
    // The hook is set in settings that outlive this function, so it is cleared again below. A
    // return added in between would leave it installed.
    picf::CurrentHostSettings().displayHook = &ShowOnStandardError;
    PicStatus status = PIC_STATUS_OK;
    if (line.append) {
        std::string outputPath = AbsolutePath(output);
        // The old length is noted before the filter can touch the file and forgotten as soon as it
        // returns, so the note covers just the time of the append. A missing file has no old
        // length to note.
        if (exists) NoteAppend(outputPath, length);
        status = ImportPICToCD(outputPath.c_str(), PIC_IMPORT_APPEND, picf::FilterMessageModule(), 0, picPath.c_str());
        ForgetAppend();
    } else {
        // The filter writes the new file beside its target, under a name
        // the signal handler cannot know: a signal waits until it is done.
        std::string created = run.File(CREATED_OUTPUT_NAME);
        // Must be a named object: it lasts to the end of this block and so spans the whole call of
        // the filter.
        HeldSignals held;
        status = ImportPICToCD(created.c_str(), PIC_IMPORT_CREATE, picf::FilterMessageModule(), 0, picPath.c_str());
    }
    picf::CurrentHostSettings().displayHook = nullptr;
    return status;
}

// Publishes the rich-text file the filter created in the run directory at
// the user's output. False after reporting.
bool PublishCreated(const RunDirectory& run, const std::string& output) {
    // The new file is carried over by content, read whole and then written by the writer that
    // extract uses too. If the read fails, a file over the limit included, the user's output is
    // not touched. A read error names the file in the run directory, a write error the user's.
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
    std::string error;
    std::string created = run.File(CREATED_OUTPUT_NAME);
    if (!ReadInputFile(created, METAFILE_INPUT_LIMIT, bytes, identity, error)) {
        ReportError(created, error);
        return false;
    }
    if (!WriteOutputFile(output, bytes, error)) {
        ReportError(output, error);
        return false;
    }
    return true;
}

}  // namespace

// `file` is printed as passed, so an operand that may be "-" goes through InputName first to read
// as "standard input".
void ReportError(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "pic2cgm: %s: %s\n", file.c_str(), what.c_str());
}

// Starts the list of files that no output may replace; each command adds its own inputs to it. An
// empty path names no file and is left out.
std::vector<InputFile> HostInputs(const CommandLine& line) {
    std::vector<InputFile> inputs;
    if (line.host.fontPrefs && !line.host.fontPrefs->empty()) {
        inputs.push_back({*line.host.fontPrefs, IdentityOfInput(*line.host.fontPrefs)});
    }
    return inputs;
}

// Has to run before RefuseSameFiles, since it is what puts the palette among the protected inputs.
// Without --palette it succeeds and leaves `palette` as the caller made it.
bool LoadPaletteOption(const CommandLine& line, picf::Palette& palette, std::vector<InputFile>& inputs) {
    if (!line.palette) return true;
    std::string error;
    if (!picf::LoadPaletteFile(*line.palette, palette, error)) {
        std::fprintf(stderr, "pic2cgm: %s\n", error.c_str());
        return false;
    }
    inputs.push_back({*line.palette, IdentityOfInput(*line.palette)});
    return true;
}

// True means stop. The loop goes on after a clash so that one run names every bad output. Call it
// before the first write, as its message says that nothing was written.
bool RefuseSameFiles(const std::vector<InputFile>& inputs, const std::vector<std::string>& outputs) {
    bool refused = false;
    for (const std::string& output : outputs) {
        // Files are compared by device and inode, not by name, so another spelling of an input's
        // path is caught too. An output with no known identity matches nothing.
        const InputFile* same = FindSameFile(inputs, IdentityOfOutput(output));
        if (same == nullptr) continue;
        ReportError(output, "would replace the input " + same->name + " (the same file); nothing written");
        refused = true;
    }
    return refused;
}

bool MakeOutputDirectory(const std::string& directory) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    // The result of create_directories is not used because it is false for a directory that
    // already exists; the error code and the look at the path decide instead.
    if (!ec && fs::is_directory(directory, ec)) return true;
    ReportError(directory, "cannot create the output directory");
    return false;
}

bool LooksLikeRichText(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x93 && bytes[1] == 0xFF) return true;
    // After the leading word the file must either end or go on with a record: 01 00 passes, 01 00
    // 93 FF passes, 01 00 93 does not. Each size test stands before the bytes it guards.
    return HasLeadingWord(bytes) && (bytes.size() == 2 || (bytes.size() >= 4 && bytes[2] == 0x93 && bytes[3] == 0xFF));
}

int RunConvert(const CommandLine& line, const RunDirectory& run) {
    ConvertOptions options;
    options.exact = line.exact;
    options.svg = line.svg;
    std::vector<InputFile> inputs = HostInputs(line);
    if (!LoadPaletteOption(line, options.palette, inputs)) return 1;
    std::vector<std::string> outputs;
    // All inputs and outputs are gathered before anything is converted. Otherwise the output of
    // the first picture could replace a later input before it was read. outputs[i] belongs to
    // operands[i].
    for (const std::string& input : line.operands) {
        inputs.push_back({InputName(input), IdentityOfInput(input)});
        outputs.push_back(OutputPathFor(line, input));
    }
    if (RefuseSameFiles(inputs, outputs)) return 1;
    // Made only after the check, so that a refused run leaves no new folder behind.
    if (line.directory && !MakeOutputDirectory(*line.directory)) return 1;

    int exitCode = 0;
    std::set<std::string> written;
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        const std::string& input = line.operands[i];
        const std::string& output = outputs[i];
        // The absolute, normal form makes x.cgm and ./x.cgm one entry. For a/x.pic and b/x.pic
        // with -d out, the first takes out/x.cgm and the second is reported and skipped.
        if (!written.insert(AbsolutePath(output)).second) {
            ReportError(input, "the output " + output + " was already written by an earlier input");
            exitCode = 1;
            continue;
        }
        std::string picPath;
        if (!PicturePath(input, run, picPath)) {
            exitCode = 1;
            continue;
        }
        std::vector<std::uint8_t> metafile;
        Status status = picf::ConvertPicFile(picPath, metafile);
        if (status != picf::STATUS_OK) {
            // This command sets no display hook, so the message is asked for on the failure line
            // itself.
            ReportFailure(InputName(input), AsReported(status), true);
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

// The output is the first operand and the picture the second. Both checks of the output come
// before PicturePath, so a refused output does not use up standard input.
int RunImport(const CommandLine& line, const RunDirectory& run) {
    const std::string& output = line.operands[0];
    const std::string& pic = line.operands[1];
    std::vector<InputFile> inputs = HostInputs(line);
    inputs.push_back({InputName(pic), IdentityOfInput(pic)});
    if (RefuseSameFiles(inputs, {output})) return 1;

    bool exists = false;
    std::uint64_t length = 0;
    if (line.append && !CheckAppendTarget(output, line.force, exists, length)) return 1;
    std::string picPath;
    if (!PicturePath(pic, run, picPath)) return 1;

    PicStatus status = ImportThroughFilter(line, run, output, picPath, exists, length);
    if (status != PIC_STATUS_OK) {
        // The filter has shown its own messages; a host status has no
        // message of the filter's, so its description follows the number.
        bool shown = (status & PIC_STATUS_SHOWN) != 0;
        ReportFailure(InputName(pic), status, !shown);
        return 1;
    }
    // Reached only after the filter succeeded, so a failed import with --create leaves the user's
    // output as it was. With --append the file has already been changed in place.
    if (line.create && !PublishCreated(run, output)) return 1;
    return 0;
}

int RunDump(const CommandLine& line, std::FILE* out) {
    const std::string& file = line.operands[0];
    const std::string name = InputName(file);
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
    std::string error;
    if (!ReadInputFile(file, METAFILE_INPUT_LIMIT, bytes, identity, error)) {
        ReportError(name, error);
        return 1;
    }
    // Whatever does not begin like rich text is listed as a bare metafile, so an unrelated file
    // ends in a malformed metafile error.
    if (!LooksLikeRichText(bytes)) {
        std::fprintf(out, "%s: CGM metafile, %zu bytes\n", name.c_str(), bytes.size());
        return ListMetafile(bytes, name, "", out) ? 0 : 1;
    }

    picf::RichTextFile rich = picf::ParseRichTextFile(bytes.data(), bytes.size());
    std::fprintf(out, "%s: rich-text file, %zu bytes\n", name.c_str(), bytes.size());
    if (HasLeadingWord(bytes)) std::fprintf(out, "leading word: 1\n");
    else std::fprintf(out, "leading word: none (the first record begins at offset 0)\n");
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
        // The metafile begins 18 bytes after its record: a record at offset 2 has its metafile at
        // 20. Element offsets count from there, so an element listed at 40 is byte 60 of the file.
        std::fprintf(out, "metafile %zu at offset %u, %zu bytes:\n", i + 1, static_cast<unsigned>(m.recordOffset + 18),
                     m.metafile.size());
        // The first malformed metafile ends the dump; later records are not listed. The number
        // passed on makes the error read "malformed metafile 2 at offset ...".
        if (!ListMetafile(m.metafile, name, " " + std::to_string(i + 1), out)) return 1;
    }
    if (!rich.ok) {
        std::fflush(out);
        ReportError(name, "malformed rich-text file at offset " + std::to_string(rich.errorOffset) + ": " + rich.error);
        return 1;
    }
    return 0;
}

int RunExtract(const CommandLine& line, std::FILE* out) {
    const std::string& file = line.operands[0];
    std::vector<InputFile> inputs = HostInputs(line);
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
    std::string error;
    if (!ReadInputFile(file, METAFILE_INPUT_LIMIT, bytes, identity, error)) {
        ReportError(file, error);
        return 1;
    }
    // This identity comes from the read itself, so the name is not looked up a second time.
    inputs.push_back({file, identity});
    picf::RichTextFile rich = picf::ParseRichTextFile(bytes.data(), bytes.size());
    // Without -d the files go beside the input. A plain name has an empty parent path, so doc.rt
    // gives doc-1.cgm, doc-2.cgm and so on.
    fs::path folder = line.directory ? fs::path(*line.directory) : fs::path(file).parent_path();
    std::string base = fs::path(file).stem().string();
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < rich.metafiles.size(); ++i) {
        targets.push_back((folder / (base + "-" + std::to_string(i + 1) + ".cgm")).string());
    }
    if (RefuseSameFiles(inputs, targets)) return 1;
    if (line.directory && !MakeOutputDirectory(*line.directory)) return 1;

    int exitCode = 0;
    for (std::size_t i = 0; i < rich.metafiles.size(); ++i) {
        // A failed write does not stop the others, and the name is listed only after a successful
        // write, so `out` names just the files that were written.
        if (!WriteOutputFile(targets[i], rich.metafiles[i].metafile, error)) {
            ReportError(targets[i], error);
            exitCode = 1;
            continue;
        }
        // When the target is standard output its name is left out, or it would land among the
        // metafile's bytes.
        if (!WritesToStandardOutput(targets[i])) std::fprintf(out, "%s\n", targets[i].c_str());
    }
    if (!rich.ok) {
        std::fflush(out);
        ReportError(file, "malformed rich-text file at offset " + std::to_string(rich.errorOffset) + ": " + rich.error);
        return 1;
    }
    // A file can parse without a fault and still hold no metafile. Extract counts that as a
    // failure; dump has no such test.
    if (rich.metafiles.empty()) {
        ReportError(file, "holds no metafile");
        return 1;
    }
    return exitCode;
}

}  // namespace pic2cgm
