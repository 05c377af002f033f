/*
 * Asks the system's command-line tools about file permissions and returns their answers as text
 * that tests can compare or show. Paths pass through ShellQuoted before they enter a command line;
 * RunShell yields only success or failure, while Output captures what a command prints.
 */
#include "testkit/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace picf::testing {

namespace {

std::string Output(const std::string& command) {
    // If the pipe cannot be opened the text stays empty, and the command's exit status is not
    // reported.
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char chunk[512];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    ::pclose(pipe);
    return text;
}

}  // namespace

std::string ShellQuoted(const std::string& text) {
    // Inside single quotes the shell takes every character literally except the quote itself,
    // which is written by closing, escaping and reopening: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool RunShell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string WhyNoAccessLists(const std::string& directory) {
    if (!RunShell("command -v setfacl && command -v getfacl"))
        return "setfacl and getfacl are missing (Debian package acl)";
    if (!RunShell("command -v setfattr && command -v getfattr"))
        return "setfattr and getfattr are missing (Debian package attr)";
    // Installed tools do not prove that the file system takes part, so both settings are tried on
    // a real file, which is removed before either result is returned.
    const std::string probe = (std::filesystem::path(directory) / ".access-probe").string();
    std::FILE* f = std::fopen(probe.c_str(), "w");
    if (f != nullptr) std::fclose(f);
    bool acl = RunShell("setfacl -m u:nobody:r-- " + ShellQuoted(probe));
    bool xattr = RunShell("setfattr -n user.probe -v 1 " + ShellQuoted(probe));
    std::remove(probe.c_str());
    if (!acl) return "the file system of " + directory + " takes no access control lists";
    if (!xattr) return "the file system of " + directory + " takes no user attributes";
    return "";
}

std::string AccessOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    const std::string q = ShellQuoted(path);
    // The mask keeps the permission, set-id and sticky bits and drops the file type. The number is
    // printed in decimal, so mode 0644 reads "mode 420".
    return "mode " + std::to_string(st.st_mode & 07777) + " owner " + std::to_string(st.st_uid) + ":" +
           std::to_string(st.st_gid) + "\n" + Output("getfacl --omit-header --absolute-names " + q + " 2>&1") +
           Output("getfattr --dump --match=- --absolute-names " + q + " 2>&1 | grep -v '^# file:'");
}

}  // namespace picf::testing
