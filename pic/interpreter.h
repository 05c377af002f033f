// The picture interpreter: the signature check, the conversion driver and
// the instruction loop with polygons and sub-pictures.
#pragma once

#include <cstdint>

#include "cgm/cgm_writer.h"
#include "pic/pic_context.h"

namespace picf {

// Checks the 17-byte signature of the open PIC file (positioned at its
// start) and on a match converts the picture. `metafile` receives the
// handle of the temporary metafile once it has been created, and stays 0
// if it never was.
Status CheckPicHeader(HostFile file, const FontPreference* fontTable, const std::uint32_t* fontMap,
                      HostFile& metafile);

// Converts the picture of the open PIC file (positioned at offset 17) into
// the temporary metafile "PIC2CGM.TMP", which is left open.
Status ConvertPicture(HostFile file, const FontPreference* fontTable, const std::uint32_t* fontMap,
                      HostFile& metafile);

Status InitAttributes(PicContext& ctx);
Status ReadPoint(PicContext& ctx, PicPoint& point);
Status RunPicture(PicContext& ctx, CgmWriter& metafile);
Status DrawPolygons(PicContext& ctx, std::uint16_t edgeFlag, CgmWriter& metafile);
Status DrawSubpicture(PicContext& ctx, CgmWriter& metafile);

// The temporary metafile's name, without a directory part.
inline constexpr const char* TempMetafileName = "PIC2CGM.TMP";

}  // namespace picf
