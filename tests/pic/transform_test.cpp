// Transform arithmetic: matrix products, point transforms, the scale and
// rotation instructions, and the host's real-to-integer conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/default_calls.h"
#include "host/host.h"
#include "pic/transform.h"
#include "tests/support/core_support.h"

namespace picf::testing {
namespace {

// Entries are given row by row: m00, m01, m10, m11.
Matrix2 M(double a, double b, double c, double d) { return Matrix2{{a}, {b}, {c}, {d}}; }

// With the default tolerance of zero the entries must be equal exactly, so callers pass a
// tolerance where rounding is expected.
void ExpectMatrix(const Matrix2& m, double a, double b, double c, double d, double tolerance = 0.0) {
    EXPECT_NEAR(m.m00.value, a, tolerance);
    EXPECT_NEAR(m.m01.value, b, tolerance);
    EXPECT_NEAR(m.m10.value, c, tolerance);
    EXPECT_NEAR(m.m11.value, d, tolerance);
}

TEST(MultiplyMatrix, RowsOfTheFirstByColumnsOfTheSecond) {
    // The nines make an entry that is never written stand out.
    Matrix2 out = M(9, 9, 9, 9);
    ASSERT_EQ(MultiplyMatrix(M(1, 2, 3, 4), M(5, 6, 7, 8), out), 0);
    // For example 19 = 1 x 5 + 2 x 7. With the operands exchanged the first entry would be 5 x 1 +
    // 6 x 3 = 23.
    ExpectMatrix(out, 19, 22, 43, 50);
}

// An entry stored before the others are computed would spoil the result: with x as output, m00
// becomes 19, and m01 would then be 19 x 6 + 2 x 8 = 130 instead of 22. All products must be
// formed from the old values.
TEST(MultiplyMatrix, OutMayBeEitherOperandOrBoth) {
    const Matrix2 a = M(1, 2, 3, 4);
    const Matrix2 b = M(5, 6, 7, 8);
    Matrix2 x = a;
    MultiplyMatrix(x, b, x);
    ExpectMatrix(x, 19, 22, 43, 50);
    Matrix2 y = b;
    MultiplyMatrix(a, y, y);
    ExpectMatrix(y, 19, 22, 43, 50);
    Matrix2 z = a;
    MultiplyMatrix(z, z, z);
    ExpectMatrix(z, 7, 10, 15, 22);
}

TEST(SetIdentity, OverwritesEveryEntry) {
    Matrix2 m = M(5, 6, 7, 8);
    ASSERT_EQ(SetIdentity(m), 0);
    ExpectMatrix(m, 1, 0, 0, 1);
}

struct PointCase {
    Matrix2 matrix;
    PicPoint in;
    std::uint16_t x;  // low 16 bits of pt.x
    std::uint16_t y;  // the word written for y: the negation of pt.y
};

TEST(TransformPoint, GivesTheLow16BitsOfTheRoundedProduct) {
    // Inputs above 0x7FFF count as positive: half of 0xFFF6, or 65526, is 32763 = 0x7FFB. For the
    // wrap, 10^10 is 0x2540BE400, whose low 16 bits are 0xE400.
    const PointCase cases[] = {
        {M(1, 0, 0, 1), {100, 200}, 100, 200},
        {M(1, 0, 0, 1), {0xFFF6, 0}, 0xFFF6, 0},  // 65526, not -10
        {M(0.5, 0, 0, 0.5), {0xFFF6, 100}, 0x7FFB, 50},
        {M(0, 1, 1, 0), {3, 7}, 7, 3},          // m10 feeds x', m01 feeds y'
        {M(0.5, 0, 0, 1), {3, 0}, 2, 0},        // 1.5: ties away from zero
        {M(0.5, 0, 0, 1), {5, 0}, 3, 0},        // 2.5 -> 3, not to even
        {M(-0.5, 0, 0, 1), {5, 0}, 0xFFFD, 0},  // -2.5 -> -3
        {M(-0.5, 0, 0, 1), {3, 0}, 0xFFFE, 0},  // -1.5 -> -2
        {M(0.4999, 0, 0, 1), {1, 0}, 0, 0},
        {M(1e10, 0, 0, 1), {1, 0}, 0xE400, 0},  // 10^10 wraps beyond 32 bits
        {M(0, 0, 0, 0), {1234, 4321}, 0, 0},
    };
    for (const PointCase& c : cases) {
        // An empty stream is enough, because the transform takes its input from pointMatrix and
        // the point.
        PicContext ctx = ContextOver({});
        ctx.pointMatrix = c.matrix;
        PicPoint pt = c.in;
        ASSERT_EQ(TransformPoint(ctx, pt), 0);
        EXPECT_EQ(static_cast<std::uint32_t>(pt.x) & 0xFFFFu, c.x) << "in " << c.in.x << "," << c.in.y;
        // The stored y is negated back before it is masked, so the table can list the value as it
        // is written.
        EXPECT_EQ(static_cast<std::uint32_t>(-pt.y) & 0xFFFFu, c.y) << "in " << c.in.x << "," << c.in.y;
    }
}

// pointMatrix is not set here, so the test also relies on a new context starting with the
// identity.
TEST(TransformPoint, IdentityKeepsXAndStoresYAsOriginMinusY) {
    PicContext ctx = ContextOver({});
    PicPoint pt{100, 200};
    TransformPoint(ctx, pt);
    EXPECT_EQ(pt.x, 100);
    EXPECT_EQ(pt.y, -200);
}

// The point as the host's real operations give it: x' = y m10 + x m00,
// y' = y m11 + x m01, each rounded by HostRealToInt.
PicPoint ThroughHost(const Matrix2& m, PicPoint in) {
    // r[i] first holds the y product and then the sum, while t holds the x product. Adding in
    // place depends on HostRealArith allowing its output to be an operand.
    HostReal x, y, t, r[2];
    HostIntToReal(in.x, &x);
    HostIntToReal(in.y, &y);
    // Each pair is one column of the matrix: the first gives x', the second y'.
    const HostReal* column[2][2] = {{&m.m00, &m.m10}, {&m.m01, &m.m11}};
    for (int i = 0; i < 2; ++i) {
        HostRealArith(REAL_MULTIPLY, &x, column[i][0], &t);
        HostRealArith(REAL_MULTIPLY, &y, column[i][1], &r[i]);
        HostRealArith(REAL_ADD, &r[i], &t, &r[i]);
    }
    std::int32_t xi = 0, yi = 0;
    HostRealToInt(&r[0], &xi);
    HostRealToInt(&r[1], &yi);
    // Both results are cut to 16 bits before y is negated, so x lies in 0 to 65535 and y in -65535
    // to 0. Under the identity, a y of -5 becomes 65531 and is returned as -65531.
    return PicPoint{static_cast<std::int32_t>(static_cast<std::uint32_t>(xi) & 0xFFFFu),
                    -static_cast<std::int32_t>(static_cast<std::uint32_t>(yi) & 0xFFFFu)};
}

// Ties, values just under a tie, magnitudes where every double is an
// integer, past 2^63, NaN and infinities: the point comes out as the
// host's operations make it.
TEST(TransformPoint, AgreesWithTheHostsRealOperationsBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    // 0.49999999999999994 is the largest double below one half. Adding 0.5 to it and taking the
    // floor gives 1, where the rounded value must be 0. The infinities also produce NaN when they
    // are multiplied by a zero coordinate.
    const double entries[] = {1.0,
                              0.0,
                              -0.0,
                              0.5,
                              -0.5,
                              0.49999999999999994,
                              0.1,
                              -1.0 / 3.0,
                              1e10,
                              4.5e15,
                              1e17,
                              3e18,
                              -9.3e18,
                              1e300,
                              inf,
                              -inf,
                              std::numeric_limits<double>::quiet_NaN()};
    const PicPoint points[] = {{0, 0}, {1, 1}, {3, -5}, {0xFFFF, 7}, {-4096, 4095}, {12345, -2}};
    for (double a : entries) {
        for (double b : {0.0, 0.5, -2.5}) {
            for (const PicPoint& in : points) {
                // An m11 of 1.0 for a = 1.0 brings in the plain identity when b is 0; the other
                // matrices scale y by 0.75.
                const Matrix2 m = M(a, b, -b, a == 1.0 ? 1.0 : 0.75);
                PicContext ctx = ContextOver({});
                ctx.pointMatrix = m;
                PicPoint pt = in;
                ASSERT_EQ(TransformPoint(ctx, pt), 0);
                const PicPoint expected = ThroughHost(m, in);
                // Whole values are compared here, not just the low 16 bits, so TransformPoint must
                // also store its results in the range that ThroughHost returns.
                EXPECT_EQ(pt.x, expected.x) << "m00 " << a << " m01 " << b << " at " << in.x << "," << in.y;
                EXPECT_EQ(pt.y, expected.y) << "m00 " << a << " m01 " << b << " at " << in.x << "," << in.y;
            }
        }
    }
}

struct RealCase {
    double value;
    std::int32_t expected;
};

TEST(HostRealToInt, RoundsTiesAwayAndWrapsTheExactValue) {
    const double inf = std::numeric_limits<double>::infinity();
    // The exact integer is reduced modulo 2^32 and read as signed, so 2147483648 becomes the
    // lowest negative value. Near 2^64 neighbouring doubles are 4096 apart, hence the multiple of
    // 4096 there. NaN and the infinities give 0, with status 0 like the rest.
    const RealCase cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {1.5, 2},
        {2.5, 3},
        {-2.5, -3},
        {2.4999, 2},
        {-2.4999, -2},
        {2147483647.0, 2147483647},
        {2147483648.0, static_cast<std::int32_t>(0x80000000u)},
        {4294967295.5, 0},  // rounds to 2^32, which wraps to 0
        {4294967296.0 + 5.0, 5},
        {-4294967296.0 - 1.0, -1},
        {1099511627776.0 + 0x1234, 0x1234},         // 2^40 + 0x1234
        {9223372036854775808.0, 0},                 // 2^63, past any 64-bit integer
        {18446744073709551616.0 + 12288.0, 12288},  // 2^64 + 3 x 4096
        {-18446744073709551616.0 - 12288.0, -12288},
        {std::nan(""), 0},
        {inf, 0},
        {-inf, 0},
    };
    for (const RealCase& c : cases) {
        HostReal r{c.value};
        // 77 is no expected result, so a call that leaves out untouched fails even where 0 is
        // expected.
        std::int32_t out = 77;
        EXPECT_EQ(HostRealToInt(&r, &out), 0);
        EXPECT_EQ(out, c.expected) << "value " << c.value;
    }
}

// The output replaces the first operand, then the second, then the divisor. Each step uses the
// result before it: 6 + 4 = 10, 10 x 4 = 40, 40 / 10 = 4.
TEST(HostReal, ArithmeticAllowsOutToAliasAnOperand) {
    HostReal a{6}, b{4};
    HostRealArith(REAL_ADD, &a, &b, &a);
    EXPECT_EQ(a.value, 10);
    HostRealArith(REAL_MULTIPLY, &a, &b, &b);
    EXPECT_EQ(b.value, 40);
    HostRealArith(REAL_DIVIDE, &b, &a, &a);
    EXPECT_EQ(a.value, 4);
    HostRealFunc(REAL_NEGATE, &a, &a);
    EXPECT_EQ(a.value, -4);
    HostReal x{0};
    HostRealFunc(REAL_COSINE, &x, &x);
    EXPECT_EQ(x.value, 1);
}

// Contexts whose stream holds the operands of one instruction.
PicContext ScaleOperands(std::uint16_t sx, std::uint16_t sy) {
    // The operands are stored high byte first, x factor before y factor, with no opcode in front.
    return ContextOver({static_cast<std::uint8_t>(sx >> 8), static_cast<std::uint8_t>(sx),
                        static_cast<std::uint8_t>(sy >> 8), static_cast<std::uint8_t>(sy)});
}

TEST(ApplyScale, MultipliesThePendingMatrixByTheFactorsIn256ths) {
    PicContext ctx = ScaleOperands(0x0100, 0x0200);
    ASSERT_EQ(ApplyScale(ctx), 0);
    ExpectMatrix(ctx.pendingMatrix, 1.0, 0, 0, 2.0);
    // Four operand bytes are eight digits. The next instruction is read from here, so the index
    // must move past both factors.
    EXPECT_EQ(ctx.nibbleIndex, 8);
    ExpectMatrix(ctx.pointMatrix, 1, 0, 0, 1);  // only sub-pictures feel it

    PicContext half = ScaleOperands(0x0180, 0x0080);
    ApplyScale(half);
    ExpectMatrix(half.pendingMatrix, 1.5, 0, 0, 0.5);

    PicContext zero = ScaleOperands(0, 0);
    ASSERT_EQ(ApplyScale(zero), 0);
    ExpectMatrix(zero.pendingMatrix, 0, 0, 0, 0);

    // The factors are unsigned: 0xFFFF is 65535 / 256 = 255.99609375, which a double holds
    // exactly, so no tolerance is needed.
    PicContext largest = ScaleOperands(0xFFFF, 0xFFFF);
    ApplyScale(largest);
    ExpectMatrix(largest.pendingMatrix, 255.99609375, 0, 0, 255.99609375);
}

// Multiplying on the right scales columns: the first by 2, the second by 3. On the left it would
// scale rows and give 2, 4, 9, 12.
TEST(ApplyScale, AccumulatesOnTheRight) {
    PicContext ctx = ScaleOperands(0x0200, 0x0300);
    ctx.pendingMatrix = M(1, 2, 3, 4);
    ApplyScale(ctx);
    ExpectMatrix(ctx.pendingMatrix, 2, 6, 6, 12);
}

// The cosine of 0 is exactly 1 and the sine exactly 0, so even entries such as 0.3 must come back
// without rounding error.
TEST(ApplyRotation, ZeroLeavesThePendingMatrixExactly) {
    PicContext ctx = ContextOver({0x00, 0x00});
    ctx.pendingMatrix = M(0.3, -1.25, 7, 2);
    ASSERT_EQ(ApplyRotation(ctx), 0);
    ExpectMatrix(ctx.pendingMatrix, 0.3, -1.25, 7, 2);
    EXPECT_EQ(ctx.nibbleIndex, 4);
}

TEST(ApplyRotation, AnglesAreIn10430thsOfARadian) {
    PicContext quarter = ContextOver({0x40, 0x00});  // 16384: 90.0033 degrees
    ApplyRotation(quarter);
    const double t = 16384.0 / 10430.0;
    // There is no tolerance here, so ApplyRotation must arrive at the very doubles that std::cos
    // and std::sin give for the angle divided by 10430.
    ExpectMatrix(quarter.pendingMatrix, std::cos(t), std::sin(t), -std::sin(t), std::cos(t));
    EXPECT_NEAR(quarter.pendingMatrix.m00.value, -0.000057, 0.000001);
    EXPECT_NEAR(quarter.pendingMatrix.m01.value, 1.0, 1e-8);

    PicContext full = ContextOver({0xFF, 0xFF});  // 360.0076 degrees: nearly the identity
    ApplyRotation(full);
    // 65535 / 10430 is about 0.00013 radians more than a full turn, which is the size of the sine
    // left over and fits the tolerance of 0.0002.
    ExpectMatrix(full.pendingMatrix, 1, 0, 0, 1, 0.0002);
}

TEST(Transforms, ScaleThenRotateScalesFirst) {
    // One stream holds both operands: factors 2 and 1, then the angle. ApplyRotation begins where
    // ApplyScale left nibbleIndex, so the calls must follow this order.
    PicContext ctx = ContextOver({0x02, 0x00, 0x01, 0x00, 0x40, 0x00});
    ApplyScale(ctx);
    ApplyRotation(ctx);
    const double t = 16384.0 / 10430.0;
    // In the other order the 2 would multiply the first column, not the first row, and give -2 sin
    // t in m10.
    ExpectMatrix(ctx.pendingMatrix, 2 * std::cos(t), 2 * std::sin(t), -std::sin(t), std::cos(t), 1e-12);
    // (1, 0) goes to about (0, 2) and (0, 1) to about (-1, 0).
    ctx.pointMatrix = ctx.pendingMatrix;
    // The angle is slightly over a right angle, so x' is 2000 x cos t, about -0.11, which rounds
    // to 0.
    PicPoint p{1000, 0};
    TransformPoint(ctx, p);
    EXPECT_EQ(p.x & 0xFFFF, 0);
    EXPECT_EQ(-p.y, 2000);
    PicPoint q{0, 1000};
    TransformPoint(ctx, q);
    EXPECT_EQ(q.x & 0xFFFF, 0xFC18);  // -1000
    EXPECT_EQ(-q.y & 0xFFFF, 0);
}

}  // namespace
}  // namespace picf::testing
