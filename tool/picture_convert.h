// A picture's bytes through the filter's conversion from memory, as the
// tool's commands, the web page and the Python module run it: the
// metafile convert writes, and the description identify gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_types.h"
#include "tool/file_kind.h"
#include "tool/filter_failure.h"
#include "tool/pic_reader.h"

namespace pic2cgm {

// The metafile of `picture` (PicFilterConvert with `settings`' text
// encoding, code page and font preferences). The status is the filter's,
// 0 on success (then `metafile` holds the metafile, else it is empty);
// `message`, when given, gets the filter's own text of a failure an import
// would show, "" for any other.
picf::Status ConvertPicture(const std::vector<std::uint8_t>& picture, const DrawSettings& settings,
                            std::vector<std::uint8_t>& metafile, std::string* message = nullptr);

// What identify says of a file's bytes: a PIC picture with what its
// conversion with `settings` drew (`drawn` when the caller has it
// already, else DrawPicture), also when it fails part-way, the failure
// in the words of its failure line, which `files` names the files of;
// any other file as DescribeStoredFile tells it.
FileDescription DescribeFile(const std::vector<std::uint8_t>& bytes, const DrawSettings& settings,
                             const FilterFiles& files, const PictureDrawing* drawn = nullptr);

}  // namespace pic2cgm
