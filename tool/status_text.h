// Failure lines of the tool: "pic2cgm: FILE: status 0xXXXX" and the text
// that belongs to the status.
#pragma once

#include <string>

#include "host/host_types.h"

namespace pic2cgm {

// The status as the import entry hands it to its host: for the filter's
// package and the workstation library's, bit 15 set (the message belongs
// to the user); for any other package, bit 15 clear.
picf::Status AsReported(picf::Status status);

// The filter's message for a status of its own package or the workstation
// library's (from the message table, or the numbered fallback "#29:4"), a
// short description for a host status, or "" when there is none.
std::string StatusMessage(picf::Status status);

// "0x9D04", four upper-case hex digits.
std::string StatusHex(picf::Status status);

}  // namespace pic2cgm
