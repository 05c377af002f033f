// Opcode 8: one string at the current point, with its alignment and
// orientation. The operand is byte-aligned: the stream is brought back to
// the byte after the opcode's byte, then a byte of rotation and alignment
// digits and a zero-terminated string follow.
#pragma once

#include "cgm/cgm_writer.h"
#include "pic/pic_context.h"

namespace picf {

// Draws the text instruction whose opcode digit was just read: brings the
// stream back to a byte boundary, reads rotation, alignment and string,
// translates the string where the host asks for it and writes TEXT
// ALIGNMENT, CHARACTER ORIENTATION and TEXT as the digits call for. The
// stream then stands just past the string's terminator. Returns the
// reload's status, PIC_INVALID_SHOWN for an operand that does not lie
// whole in the chunk loaded, else PIC_STATUS_OK; write failures stay in the
// writer's writeStatus.
Status DrawText(PicContext& ctx, CgmWriter& metafile);

// Reads the text instruction whose opcode digit was just read as DrawText
// does, with the same statuses and the stream left at the same place, but
// neither translates nor writes anything.
Status SkipText(PicContext& ctx);

}  // namespace picf
