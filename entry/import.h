// The import entry: one whole import of a PIC file into the rich-text
// output file, and the reporting of failures to the user.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/host_types.h"

namespace picf {

// The import of ImportPICToCD, on the module's default context and its
// module-wide state.
Status ImportPic(const char* outputPath, std::uint32_t flags, const void* messageModule, std::uint32_t reserved,
                 const char* picPath);

// Whether the filter shows failures of this status's package: its own
// and the workstation library's.
bool IsShownStatus(Status status);

// The text shown for a status of such a package: the message of the
// status (bit 15 clear) under `messageModule` as `host` looks it up, else the numbered fallback
// "#%d:%d" (package, code). Always zero-terminated inside `text`.
void StatusText(const HostContext& host, Status status, const void* messageModule, char (&text)[256]);

// StatusText of the filter's own message table, looked up by the default
// host.
void FilterStatusText(Status status, char (&text)[256]);

// Shows the message of a failure, through the display hook of `host`, of the filter's or the workstation
// library's package and returns the status with STATUS_SHOWN set; other
// statuses come back with bit 15 clear, unshown.
Status ReportStatus(const HostContext& host, Status status, const void* messageModule);

}  // namespace picf
