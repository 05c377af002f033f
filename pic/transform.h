// 2x2 transforms of PIC points and the pending transform of sub-pictures.
// All arithmetic goes through the host's real operations.
#pragma once

#include "pic/pic_context.h"

namespace picf {

Status SetIdentity(Matrix2& m);
// out = a x b; out may be the same object as a, b or both.
Status MultiplyMatrix(const Matrix2& a, const Matrix2& b, Matrix2& out);
// pt = pt x pointMatrix, x offset by origin.x, y as origin.y minus y'.
Status TransformPoint(PicContext& ctx, PicPoint& pt);
// Opcode 1: two 4-digit factors in units of 1/256.
Status ApplyScale(PicContext& ctx);
// Opcode 4: one 4-digit angle in units of 1/10430 radian.
Status ApplyRotation(PicContext& ctx);

}  // namespace picf
