// Platform-independent part of the host: the module's default context, the
// pure services and the settings.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "host/host.h"
#include "host/host_settings.h"
#include "host/host_state.h"

namespace picf {

// Built on the first call, so it is ready even when another static initialiser asks for it.
HostState& DefaultHostState() {
    static HostState state;
    return state;
}

HostContext& DefaultHostContext() {
    static HostContext context{&DefaultHostOps(), &DefaultHostState()};
    return context;
}

const HostOps& ActiveHostOps() { return *DefaultHostContext().ops; }

// Only the table changes; the state pointer stays, so a wrapping table works on the same files and
// blocks. The table is not copied and must outlive its installation. The returned pointer is never
// null and can be passed back to undo the change.
const HostOps* InstallHostOps(const HostOps* ops) {
    HostContext& context = DefaultHostContext();
    const HostOps* previous = context.ops;
    context.ops = ops != nullptr ? ops : &DefaultHostOps();
    return previous;
}

// --- Pure services --------------------------------------------------------------

std::uint32_t HostTextFormat(char* buffer, std::uint32_t capacity, const char* format, ...) {
    // The result counts the characters stored, not those the full text would need: with capacity
    // 4, "%d" of -1234 stores "-12" and returns 3.
    if (buffer == nullptr || capacity == 0) return 0;
    std::va_list args;
    va_start(args, format);
    std::uint32_t length = 0;
    auto put = [&](char c) {
        // One byte is always left for the terminator; characters past that are dropped.
        if (length + 1 < capacity) buffer[length++] = c;
    };
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        ++p;
        if (*p == 'd') {
            std::int32_t value = va_arg(args, std::int32_t);
            char digits[12];
            int count = 0;
            // Work in 64 bits so that the most negative value prints too.
            std::int64_t v = value;
            bool negative = v < 0;
            if (negative) v = -v;
            // Digits come out lowest first, so 305 is stored as 5, 0, 3 and emitted backwards.
            // Testing at the end lets zero produce one digit.
            do {
                digits[count++] = static_cast<char>('0' + (v % 10));
                v /= 10;
            } while (v != 0);
            if (negative) put('-');
            while (count > 0) put(digits[--count]);
        } else if (*p == '%') {
            put('%');
        } else if (*p == '\0') {
            // A lone '%' at the end is dropped. Leaving the loop here keeps its increment from
            // stepping past the terminator.
            break;
        } else {
            // Unsupported conversions are copied as they stand.
            put('%');
            put(*p);
        }
    }
    va_end(args);
    buffer[length] = '\0';
    return length;
}

std::uint32_t HostStringLength(const char* text) {
    return text == nullptr ? 0 : static_cast<std::uint32_t>(std::strlen(text));
}

void HostMemCopy(const void* source, void* dest, std::uint32_t count) {
    // The regions may overlap, and a zero count never touches the pointers, so they may then be
    // null.
    if (count != 0) std::memmove(dest, source, count);
}

Status HostIntToReal(std::int32_t value, HostReal* out) {
    out->value = static_cast<double>(value);
    return PIC_STATUS_OK;
}

Status HostRealToInt(const HostReal* value, std::int32_t* out) {
    double v = value->value;
    if (!std::isfinite(v)) {
        *out = 0;
        return PIC_STATUS_OK;
    }
    double rounded = std::round(v);  // ties away from zero
    // Below 2^63 in magnitude the integer's low 32 bits are the value
    // modulo 2^32, as the remainder below gives it for any magnitude.
    if (std::fabs(rounded) < 9.0e18) {
        *out = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded))));
        return PIC_STATUS_OK;
    }
    // The remainder keeps the sign of its dividend, so a negative one is moved up by 2^32 before
    // the unsigned conversion. For example, -(2^63 + 2048) leaves -2048, becomes 4294965248 and is
    // stored as -2048.
    double wrapped = std::fmod(rounded, 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    auto bits = static_cast<std::uint32_t>(wrapped);
    *out = static_cast<std::int32_t>(bits);
    return PIC_STATUS_OK;
}

Status HostRealArith(std::uint16_t code, const HostReal* a, const HostReal* b, HostReal* out) {
    // Both operands are read before the result is written, so `out` may be the same object as `a`
    // or `b`. An unknown code leaves it unchanged.
    double x = a->value;
    double y = b->value;
    switch (code) {
        case REAL_ADD: out->value = x + y; return PIC_STATUS_OK;
        case 1: out->value = x - y; return PIC_STATUS_OK;
        case REAL_MULTIPLY: out->value = x * y; return PIC_STATUS_OK;
        // A zero divisor is not refused: IEEE division gives an infinity or NaN, which
        // HostRealToInt turns into 0.
        case REAL_DIVIDE: out->value = x / y; return PIC_STATUS_OK;
        default: return PIC_HOST_BAD_ARGUMENT;
    }
}

// One-operand codes are accepted only here and two-operand codes only in HostRealArith; the other
// kind gives PIC_HOST_BAD_ARGUMENT. Angles are in radians.
Status HostRealFunc(std::uint16_t code, const HostReal* in, HostReal* out) {
    double x = in->value;
    switch (code) {
        case REAL_NEGATE: out->value = -x; return PIC_STATUS_OK;
        case REAL_SINE: out->value = std::sin(x); return PIC_STATUS_OK;
        case REAL_COSINE: out->value = std::cos(x); return PIC_STATUS_OK;
        default: return PIC_HOST_BAD_ARGUMENT;
    }
}

// --- Settings ---------------------------------------------------------------------

HostSettings& CurrentHostSettings() { return DefaultHostState().settings; }

// Assigns in place, so references from CurrentHostSettings stay valid and the rest of the host
// state is untouched.
void ResetHostSettings() { CurrentHostSettings() = HostSettings{}; }

namespace {
bool IsAbsolutePath(const char* path) {
    if (path[0] == '/' || path[0] == '\\') return true;
    // A letter and a colon are enough, so "C:A.PIC" also counts as absolute. The second character
    // is read only after a letter, never past the end of an empty path.
    return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
}
}  // namespace

std::string ResolveHostPath(const HostSettings& settings, const char* path) {
    if (path == nullptr) return std::string();
    const std::string& dir = settings.workingDirectory;
    // An empty path stays empty instead of turning into the working directory itself.
    if (dir.empty() || path[0] == '\0' || IsAbsolutePath(path)) return std::string(path);
    std::string resolved = dir;
    char last = resolved.back();
    // Either slash counts as a separator already present: "/work" and "/work/" both give
    // "/work/a.pic".
    if (last != '/' && last != '\\') resolved += '/';
    resolved += path;
    return resolved;
}

}  // namespace picf
