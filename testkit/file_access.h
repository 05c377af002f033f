// Who may read a file, as the system's own tools tell it, for the tests of
// replacements that must keep it: mode, owner, access control list and
// extended attributes. POSIX only; the tools are getfacl and getfattr
// (Debian packages acl and attr).
#pragma once

#include <string>

namespace picf::testing {

// Runs a shell command line; true when it exits 0. Its output is dropped.
bool RunShell(const std::string& command);

// The empty string when access control lists and user attributes can be set
// on files in `directory` (setfacl, setfattr and their readers installed,
// the file system supporting both); otherwise why not, for a skip message.
std::string WhyNoAccessLists(const std::string& directory);

// One text of the file's mode and owner, its access control list (getfacl,
// the base entries included) and every extended attribute (getfattr, all
// namespaces it shows), without the file's name, so that two files compare
// by what they grant and hold.
std::string AccessOf(const std::string& path);

// The quoted form of `text` for a shell command line.
std::string ShellQuoted(const std::string& text);

}  // namespace picf::testing
