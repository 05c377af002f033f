// The failure lines of a filter run on standard error, in the words of
// tool/filter_failure.h:
//
//   pic2cgm: new.rt: cannot append: no such file (status 0x0101)
#pragma once

#include <string>

#include "host/host_types.h"
#include "tool/filter_failure.h"

namespace pic2cgm {

// "pic2cgm: FILE: WHAT (status 0xXXXX)" on standard error. With
// `showMessage`, the filter's own message for a status of its package or
// the workstation library's comes first on a line of its own, as the
// display hook shows it during an import.
void ReportFilterFailure(picf::Status status, const FilterFiles& files, bool showMessage);

// The check of the output of import --append before the filter runs
// (AppendTargetFault). False after reporting it in the form above with the
// status the filter would give.
bool CheckAppendOutput(const std::string& output);

}  // namespace pic2cgm
