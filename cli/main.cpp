// pic2cgm: converts PIC pictures to binary CGM, imports them into rich-text
// files as a host program would, and lists and extracts what it wrote.
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_directory.h"
#include "cli/signal_cleanup.h"
#include "host/host_settings.h"

int main(int argc, char** argv) {
    using namespace pic2cgm;
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, line, error)) {
        std::fprintf(stderr, "pic2cgm: %s\nTry 'pic2cgm --help'.\n", error.c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("pic2cgm %s\n", PIC2CGM_VERSION);
        return 0;
    }

    // From here on the tool may write: a signal puts back what it was writing.
    InstallSignalCleanup();
    ApplyHostOptions(line.host);
    if (line.command == "dump") return RunDump(line, stdout);
    if (line.command == "extract") return RunExtract(line, stdout);
    if (line.command == "render") return RunRender(line, stdout);

    // The filter runs with a private working directory, removed afterwards.
    RunDirectory runDirectory;
    if (!runDirectory.Create(error)) {
        std::fprintf(stderr, "pic2cgm: %s\n", error.c_str());
        return 1;
    }
    picf::CurrentHostSettings().workingDirectory = runDirectory.Path();
    int exitCode = line.command == "convert" ? RunConvert(line, runDirectory) : RunImport(line, runDirectory);
    picf::CurrentHostSettings().workingDirectory.clear();
    std::fflush(stdout);
    return exitCode;
}
