// 2x2 transforms of PIC points and the pending transform of sub-pictures.
// The arithmetic is the host's real operations, done inline where that
// gives the same bits; the identity matrix needs none.
#pragma once

#include "pic/pic_context.h"

namespace picf {

// Whether m is exactly the identity, under which every point stays as it is.
inline bool IsIdentity(const Matrix2& m) {
    return m.m00.value == 1.0 && m.m01.value == 0.0 && m.m10.value == 0.0 && m.m11.value == 1.0;
}

// Places the transformed coordinates: the low 16 bits of x' offset by
// origin.x, y as origin.y minus the low 16 bits of y'.
inline void PlaceAtOrigin(const PicContext& ctx, std::int32_t xi, std::int32_t yi, PicPoint& pt) {
    auto xu = static_cast<std::uint32_t>(xi) & 0xFFFFu;
    auto yu = static_cast<std::uint32_t>(yi) & 0xFFFFu;
    pt.x = static_cast<std::int32_t>(xu + static_cast<std::uint32_t>(ctx.origin.x));
    pt.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(ctx.origin.y) - yu);
}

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
