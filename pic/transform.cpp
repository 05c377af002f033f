/*
 * Builds and applies the 2x2 transforms, treating a point as a row vector multiplied from the
 * left. Scale and rotation operands are read from the stream and multiplied into
 * ctx.pendingMatrix, while points go through ctx.pointMatrix, which nothing here changes. Matrix
 * products and point transforms each have an inline path and a path through the host's real
 * operations, chosen by kInlineReals. The two must add their terms in the same order to give equal
 * bits.
 */
#include "pic/transform.h"

#include "host/host.h"
#include "pic/pic_stream.h"

namespace picf {

namespace {

HostReal& At(Matrix2& m, int row, int col) {
    if (row == 0) return col == 0 ? m.m00 : m.m01;
    return col == 0 ? m.m10 : m.m11;
}

const HostReal& At(const Matrix2& m, int row, int col) {
    if (row == 0) return col == 0 ? m.m00 : m.m01;
    return col == 0 ? m.m10 : m.m11;
}

}  // namespace

Status SetIdentity(Matrix2& m) {
    if (kInlineReals) {
        m.m00.value = 1.0;
        m.m10.value = 0.0;
        m.m01.value = 0.0;
        m.m11.value = 1.0;
        return PIC_STATUS_OK;
    }
    HostIntToReal(1, &m.m00);
    HostIntToReal(0, &m.m10);
    HostIntToReal(0, &m.m01);
    HostIntToReal(1, &m.m11);
    return PIC_STATUS_OK;
}

namespace {

// a x b + c x d as the host forms a matrix cell: the products added in turn
// to a cell that starts at +0.0.
double Cell(double a, double b, double c, double d) {
    // Adding 0.0 is not idle: it turns a product of -0.0 into +0.0, the sign the host's running
    // sum would have.
    double cell = a * b + 0.0;
    return c * d + cell;
}

Status MultiplyThroughHost(const Matrix2& a, const Matrix2& b, Matrix2& out) {
    Matrix2 t;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            HostReal& cell = At(t, i, j);
            HostIntToReal(0, &cell);
            for (int k = 0; k < 2; ++k) {
                HostReal p;
                HostRealArith(REAL_MULTIPLY, &At(a, i, k), &At(b, k, j), &p);
                // The new product is the left operand and the running sum the right, as in Cell.
                HostRealArith(REAL_ADD, &p, &cell, &cell);
            }
        }
    }
    out = t;
    return PIC_STATUS_OK;
}

// The transformed coordinates before the origin, through the host's operations.
void TransformThroughHost(const Matrix2& m, const PicPoint& pt, std::int32_t& xi, std::int32_t& yi) {
    HostReal x;
    HostReal y;
    HostIntToReal(pt.x, &x);
    HostIntToReal(pt.y, &y);
    HostReal r[2];
    // Column i of m gives coordinate i: x times row 0 plus y times row 1.
    for (int i = 0; i < 2; ++i) {
        HostReal t;
        HostRealArith(REAL_MULTIPLY, &x, &At(m, 0, i), &t);
        HostRealArith(REAL_MULTIPLY, &y, &At(m, 1, i), &r[i]);
        HostRealArith(REAL_ADD, &r[i], &t, &r[i]);
    }
    HostRealToInt(&r[0], &xi);
    HostRealToInt(&r[1], &yi);
}

}  // namespace

Status MultiplyMatrix(const Matrix2& a, const Matrix2& b, Matrix2& out) {
    // The product is formed completely before out is touched, so out may
    // alias either operand.
    if (!kInlineReals) return MultiplyThroughHost(a, b, out);
    double c00 = Cell(a.m00.value, b.m00.value, a.m01.value, b.m10.value);
    double c01 = Cell(a.m00.value, b.m01.value, a.m01.value, b.m11.value);
    double c10 = Cell(a.m10.value, b.m00.value, a.m11.value, b.m10.value);
    double c11 = Cell(a.m10.value, b.m01.value, a.m11.value, b.m11.value);
    out.m00.value = c00;
    out.m01.value = c01;
    out.m10.value = c10;
    out.m11.value = c11;
    return PIC_STATUS_OK;
}

Status TransformPoint(PicContext& ctx, PicPoint& pt) {
    const Matrix2& m = ctx.pointMatrix;
    std::int32_t xi = pt.x;  // the identity gives the point as it is
    std::int32_t yi = pt.y;
    if (!IsIdentity(m)) {
        if (kInlineReals) {
            TransformInline(m, pt.x, pt.y, xi, yi);
        } else {
            TransformThroughHost(m, pt, xi, yi);
        }
    }
    // Needed for the identity too: with origin (100, 200), the point (10, 20) becomes (110, 180).
    PlaceAtOrigin(ctx, xi, yi, pt);
    return PIC_STATUS_OK;
}

Status ApplyScale(PicContext& ctx) {
    Matrix2 s;
    // Only the diagonal is replaced below, so the off-diagonal zeros come from here.
    SetIdentity(s);
    HostReal d;
    HostIntToReal(256, &d);
    std::uint16_t sx = 0;
    Status status = ReadNibbles(ctx, 4, sx);
    if (status != PIC_STATUS_OK) return status;
    HostReal value;
    HostIntToReal(sx, &value);
    // A factor read as 384 gives 384 / 256 = 1.5.
    HostRealArith(REAL_DIVIDE, &value, &d, &s.m00);
    std::uint16_t sy = 0;
    status = ReadNibbles(ctx, 4, sy);
    if (status != PIC_STATUS_OK) return status;
    HostIntToReal(sy, &value);
    HostRealArith(REAL_DIVIDE, &value, &d, &s.m11);
    // With s on the right, a point meets the earlier pending transform first and this scale last.
    // Both reads have succeeded by now, so a failed one leaves pendingMatrix as it was.
    return MultiplyMatrix(ctx.pendingMatrix, s, ctx.pendingMatrix);
}

Status ApplyRotation(PicContext& ctx) {
    std::uint16_t a = 0;
    Status status = ReadNibbles(ctx, 4, a);
    if (status != PIC_STATUS_OK) return status;
    HostReal angle;
    HostReal units;
    HostIntToReal(a, &angle);
    HostIntToReal(10430, &units);
    // An operand of 16384 gives about 1.5709 radians, close to a quarter turn.
    HostRealArith(REAL_DIVIDE, &angle, &units, &angle);
    Matrix2 r;
    HostRealFunc(REAL_COSINE, &angle, &r.m00);
    HostRealFunc(REAL_SINE, &angle, &r.m01);
    HostMemCopy(&r.m00, &r.m11, sizeof(HostReal));
    HostMemCopy(&r.m01, &r.m10, sizeof(HostReal));
    // Only the copy in m10 is negated; m01 keeps the positive sine. The rows are then (cos, sin)
    // and (-sin, cos), so a quarter turn takes (1, 0) to about (0, 1) before PlaceAtOrigin
    // subtracts y.
    HostRealFunc(REAL_NEGATE, &r.m10, &r.m10);
    return MultiplyMatrix(ctx.pendingMatrix, r, ctx.pendingMatrix);
}

}  // namespace picf
