// The conversion of one picture as an import makes it: the font
// preferences, the check that a font is configured, the signature check and
// the conversion into the temporary metafile, which is handed on and then
// closed and deleted. The import embeds it; the tool reads it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_types.h"

namespace picf {

// What is done with the finished temporary metafile while it is open:
// `metafile` is its handle; the status becomes the conversion's.
using MetafileUse = Status (*)(HostFile metafile, void* context);

// Converts the open PIC file (positioned at its start) with the font
// preferences read into `fontMap` and `fontTable`, and hands the complete
// temporary metafile to `use`. The temporary metafile this call created,
// and only that one, is closed and deleted before it returns, whatever
// happened; the PIC file stays open for the caller. Returns the first
// failing status: the font preferences', ERR_PIC_NO_FONTS, the
// conversion's, or the one `use` gave.
Status ConvertOpenPicture(HostFile pic, std::uint32_t* fontMap, FontPreference* fontTable, MetafileUse use,
                          void* context);

// The metafile the filter makes of the PIC file at `picPath`, read back
// whole. The status of the open, or of ConvertOpenPicture.
Status ConvertPicFile(const std::string& picPath, std::vector<std::uint8_t>& metafile);

}  // namespace picf
