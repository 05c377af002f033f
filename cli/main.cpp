// pic2cgm: converts PIC pictures to binary CGM, imports them into rich-text
// files as a host program would, and lists, extracts and previews what it
// wrote. This file owns the order of a run: the command line, help and
// version, the signal cleanup and host settings, then the command.
#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/cmd_shared.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_directory.h"
#include "cli/signal_cleanup.h"
#include "host/host_settings.h"

namespace pic2cgm {
namespace {

// import runs the filter as a host does, with a private working directory,
// removed afterwards. The exit status.
int RunWithFilter(const CommandLine& line) {
    RunDirectory runDirectory;
    std::string error;
    if (!runDirectory.Create(error)) {
        Report(error);
        return 1;
    }
    picf::CurrentHostSettings().workingDirectory = runDirectory.Path();
    int exitCode = RunImport(line, runDirectory);
    picf::CurrentHostSettings().workingDirectory.clear();
    return exitCode;
}

// The command of a parsed command line. The exit status.
int RunCommand(const CommandLine& line) {
    if (line.command == "dump") return RunDump(line, stdout);
    if (line.command == "extract") return RunExtract(line, stdout);
    if (line.command == "render") return RunRender(line, stdout);
    if (line.command == "convert" || line.command == "identify") {
        RunTally tally;
        const bool convert = line.command == "convert";
        int exitCode = convert ? RunConvert(line, tally, stdout) : RunIdentify(line, tally, stdout);
        std::fflush(stdout);
        ReportSummary(line, tally, convert ? "converted" : "identified", convert ? "failed" : "not recognised");
        return exitCode;
    }
    if (line.command == "thumbnail") return RunThumbnail(line);
    if (line.command == "text") {
        RunTally tally;
        int exitCode = RunText(line, tally, stdout);
        std::fflush(stdout);
        ReportSummary(line, tally, "read", "failed");
        return exitCode;
    }
    return RunWithFilter(line);
}

}  // namespace
}  // namespace pic2cgm

int main(int argc, char** argv) {
    using namespace pic2cgm;
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, line, error)) {
        Report(error);
        std::fputs("Try 'pic2cgm --help'.\n", stderr);
        return 2;
    }
    if (line.help) {
        int writeError = std::fputs(UsageText().c_str(), stdout) < 0 ? errno : 0;
        return FinishStandardOutput(writeError) ? 0 : 1;
    }
    if (line.version) {
        int writeError = std::printf("pic2cgm %s\n", PIC2CGM_VERSION) < 0 ? errno : 0;
        return FinishStandardOutput(writeError) ? 0 : 1;
    }
    // From here on the tool may write: a signal puts back what it was writing.
    InstallSignalCleanup();
    ApplyHostOptions(line.host);
    int exitCode = RunCommand(line);
    // What went to standard output must have arrived: a failed write there
    // fails the run.
    return FinishStandardOutput() ? exitCode : 1;
}
