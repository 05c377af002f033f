// 2x2 transforms of PIC points and the pending transform of sub-pictures.
// The arithmetic is the host's real operations, done inline where that
// gives the same bits; the identity matrix needs none.
#pragma once

#include <cfloat>
#include <cstdint>

#include "host/host.h"
#include "pic/pic_context.h"

namespace picf {

#if FLT_EVAL_METHOD == 0
// Where doubles are evaluated in double precision, the host's real
// operations are single IEEE operations on HostReal::value, so the core
// does them inline and gets the same bits.
inline constexpr bool kInlineReals = true;
#else
inline constexpr bool kInlineReals = false;
#endif

// RoundRealToInt of a value known to lie within +-4e18: the fraction
// v - trunc(v) is exact for every double.
inline std::int32_t RoundRealInRange(double v) {
    auto t = static_cast<std::int64_t>(v);
    double fraction = v - static_cast<double>(t);
    if (fraction >= 0.5) ++t;
    if (fraction <= -0.5) --t;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t)));
}

// HostRealToInt without round and fmod: nearest, ties away from zero,
// modulo 2^32. A magnitude past 4e18, NaN or an infinity goes to the host.
inline std::int32_t RoundRealToInt(double v) {
    if (!(v > -4.0e18 && v < 4.0e18)) {
        HostReal r{v};
        std::int32_t out = 0;
        HostRealToInt(&r, &out);
        return out;
    }
    return RoundRealInRange(v);
}

// The coordinates of (x, y) under m, before the origin, as the host's
// operations give them; only where kInlineReals holds.
inline void TransformInline(const Matrix2& m, std::int32_t x, std::int32_t y, std::int32_t& xi, std::int32_t& yi) {
    const double dx = static_cast<double>(x);
    const double dy = static_cast<double>(y);
    xi = RoundRealToInt(dy * m.m10.value + dx * m.m00.value);
    yi = RoundRealToInt(dy * m.m11.value + dx * m.m01.value);
}

// Whether every point of two fields of 0 to 65535 stays within +-4e18
// under m: each coordinate is at most 65535 times the sum of its
// column's magnitudes. False for a NaN or an infinity in m.
inline bool KeepsFieldsInRange(const Matrix2& m) {
    constexpr double kMostSum = 6.0e13;  // 65535 x 6e13 < 4e18
    const double x = (m.m00.value < 0 ? -m.m00.value : m.m00.value) + (m.m10.value < 0 ? -m.m10.value : m.m10.value);
    const double y = (m.m01.value < 0 ? -m.m01.value : m.m01.value) + (m.m11.value < 0 ? -m.m11.value : m.m11.value);
    return x < kMostSum && y < kMostSum;
}

// TransformInline under a matrix for which KeepsFieldsInRange holds, and
// fields of 0 to 65535.
inline void TransformFieldsInRange(const Matrix2& m, std::int32_t x, std::int32_t y, std::int32_t& xi,
                                   std::int32_t& yi) {
    const double dx = static_cast<double>(x);
    const double dy = static_cast<double>(y);
    xi = RoundRealInRange(dy * m.m10.value + dx * m.m00.value);
    yi = RoundRealInRange(dy * m.m11.value + dx * m.m01.value);
}

// Whether m is exactly the identity, under which every point stays as it is.
inline bool IsIdentity(const Matrix2& m) {
    return m.m00.value == 1.0 && m.m01.value == 0.0 && m.m10.value == 0.0 && m.m11.value == 1.0;
}

// Places the transformed coordinates: the low 16 bits of x' offset by
// origin.x, y as origin.y minus the low 16 bits of y'.
inline void PlaceAt(PicPoint origin, std::int32_t xi, std::int32_t yi, PicPoint& pt) {
    auto xu = static_cast<std::uint32_t>(xi) & 0xFFFFu;
    auto yu = static_cast<std::uint32_t>(yi) & 0xFFFFu;
    pt.x = static_cast<std::int32_t>(xu + static_cast<std::uint32_t>(origin.x));
    pt.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin.y) - yu);
}

// PlaceAt with the context's origin.
inline void PlaceAtOrigin(const PicContext& ctx, std::int32_t xi, std::int32_t yi, PicPoint& pt) {
    PlaceAt(ctx.origin, xi, yi, pt);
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
