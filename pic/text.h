// Opcode 8: one string at the current point, with its alignment and
// orientation. The operand is byte-aligned: the stream is brought back to
// the byte after the opcode's byte, then a byte of rotation and alignment
// digits and a zero-terminated string follow.
#pragma once

#include "cgm/cgm_writer.h"
#include "pic/pic_context.h"

namespace picf {

Status DrawText(PicContext& ctx, CgmWriter& metafile);

}  // namespace picf
