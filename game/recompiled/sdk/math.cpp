// The SDK's float and fixed-point math: single-precision sine and cosine, the
// 16-bit sine and cosine from a quarter-wave table, and the 4x4 matrices of the
// console's 16.16 fixed-point format.
#include <cmath>
#include <cstring>

#include "sdk/print_field.h"
#include "sdk/translated.h"

namespace {

using namespace zbc::game;
using zbc::game::print::read_double;

// The constants of one of the two sine routines, in the game's data.
struct SineConstants {
    uint32_t coefficients; // P1 to P4, doubles
    uint32_t inverse_pi;
    uint32_t pi_high;
    uint32_t pi_low;
    uint32_t half;
    uint32_t half_again;
};

constexpr SineConstants sinf_constants{0x800AF018, 0x800AF038, 0x800AF040, 0x800AF048, 0x800AF058, 0x800AF060};
constexpr SineConstants cosf_constants{0x800AEF58, 0x800AEF78, 0x800AEF80, 0x800AEF88, 0x800AEF98, 0x800AEFA0};
constexpr uint32_t quiet_nan = 0x800AF380;
constexpr uint32_t sine_table = 0x800A6360;
constexpr uint32_t degrees_to_radians = 0x800AEFF0;

// Exponent classes: the 8 exponent bits and the top mantissa bit.
constexpr uint32_t class_tiny = 230;    // |x| < 2^-12
constexpr uint32_t class_small = 255;   // |x| < 1.5
constexpr uint32_t class_reduced = 310; // |x| < 2^28

uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t exponent_class(float x) {
    return (float_bits(x) >> 22) & 0x1FF;
}

double polynomial(const uint8_t* rdram, const SineConstants& k, double r) {
    double s = r * r;
    auto p = [&](uint32_t i) { return read_double(rdram, k.coefficients + 8 * i); };
    double sum = ((p(3) * s + p(2)) * s + p(1)) * s + p(0);
    return r + r * s * sum;
}

double reduced_sine(const uint8_t* rdram, const SineConstants& k, double x, int32_t n) {
    double r = (x - n * read_double(rdram, k.pi_high)) - n * read_double(rdram, k.pi_low);
    double result = polynomial(rdram, k, r);
    return (n & 1) ? -result : result;
}

float out_of_range(const uint8_t* rdram, float x) {
    return std::isnan(x) ? recomp::guest_read_f32(rdram, quiet_nan) : 0.0f;
}

// Matrix element i (row by row) of the fixed-point format: its integer and
// fraction halves share words with a neighbour, the first of a pair high.
uint32_t half_address(uint32_t matrix, uint32_t element, bool fraction) {
    return matrix + (fraction ? 32 : 0) + 2 * element;
}

} // namespace

RECOMP_FUNC void game_sinf(uint8_t* rdram, recomp_context* ctx) {
    float x = ctx->f12.fl;
    uint32_t e = exponent_class(x);
    if (e < class_tiny) {
        ctx->f0.fl = x;
    } else if (e < class_small) {
        ctx->f0.fl = (float)polynomial(rdram, sinf_constants, x);
    } else if (e < class_reduced) {
        double d = x * read_double(rdram, sinf_constants.inverse_pi);
        int32_t n = d >= 0.0 ? TRUNC_W_D(d + read_double(rdram, sinf_constants.half))
                             : TRUNC_W_D(d - read_double(rdram, sinf_constants.half_again));
        ctx->f0.fl = (float)reduced_sine(rdram, sinf_constants, x, n);
    } else {
        ctx->f0.fl = out_of_range(rdram, x);
    }
}

RECOMP_FUNC void game_cosf(uint8_t* rdram, recomp_context* ctx) {
    float x = ctx->f12.fl;
    if (exponent_class(x) < class_reduced) {
        double a = std::fabs((double)x);
        double half = read_double(rdram, cosf_constants.half);
        double d = a * read_double(rdram, cosf_constants.inverse_pi) + half;
        int32_t n = TRUNC_W_D(d + read_double(rdram, cosf_constants.half_again));
        double shifted = n - half;
        double r = (a - shifted * read_double(rdram, cosf_constants.pi_high)) -
                   shifted * read_double(rdram, cosf_constants.pi_low);
        double result = polynomial(rdram, cosf_constants, r);
        ctx->f0.fl = (float)((n & 1) ? -result : result);
    } else {
        ctx->f0.fl = out_of_range(rdram, x);
    }
}

RECOMP_FUNC void sins(uint8_t* rdram, recomp_context* ctx) {
    uint32_t v = (arg0(ctx) & 0xFFFF) >> 4;
    uint32_t index = (v & 0x400) ? 0x3FF - (v & 0x3FF) : (v & 0x3FF);
    int16_t s = (int16_t)recomp::guest_read_u16(rdram, sine_table + 2 * index);
    ctx->r2 = (gpr)(int64_t)(int16_t)((v & 0x800) ? -s : s);
}

RECOMP_FUNC void coss(uint8_t* rdram, recomp_context* ctx) {
    call_routine(sins, rdram, ctx, (arg0(ctx) + 0x4000) & 0xFFFF);
}

RECOMP_FUNC void mtx_f_to_l(uint8_t* rdram, recomp_context* ctx) {
    uint32_t source = arg0(ctx);
    uint32_t destination = arg1(ctx);
    for (uint32_t i = 0; i < 16; i++) {
        int32_t v = TRUNC_W_S(recomp::guest_read_f32(rdram, source + 4 * i) * 65536.0f);
        recomp::guest_write_u16(rdram, half_address(destination, i, false), (uint16_t)((uint32_t)v >> 16));
        recomp::guest_write_u16(rdram, half_address(destination, i, true), (uint16_t)v);
    }
}

RECOMP_FUNC void mtx_l_to_f(uint8_t* rdram, recomp_context* ctx) {
    uint32_t source = arg0(ctx);
    uint32_t destination = arg1(ctx);
    for (uint32_t i = 0; i < 16; i++) {
        uint32_t whole = recomp::guest_read_u16(rdram, half_address(source, i, false));
        uint32_t fraction = recomp::guest_read_u16(rdram, half_address(source, i, true));
        int32_t v = (int32_t)(whole << 16 | fraction);
        recomp::guest_write_f32(rdram, destination + 4 * i, (float)((double)v / 65536.0));
    }
}

RECOMP_FUNC void mtx_ident_f(uint8_t* rdram, recomp_context* ctx) {
    uint32_t matrix = arg0(ctx);
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++) {
            recomp::guest_write_f32(rdram, matrix + 16 * row + 4 * column, row == column ? 1.0f : 0.0f);
        }
    }
}

RECOMP_FUNC void mtx_ident(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x58);
    uint32_t destination = arg0(ctx);
    uint32_t floats = frame.sp() + 24;
    call_routine(mtx_ident_f, rdram, ctx, floats);
    call_routine(mtx_f_to_l, rdram, ctx, floats, destination);
}

namespace {

struct Vector {
    float x, y, z;
};

Vector cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float guest_sqrtf(uint8_t* rdram, recomp_context* ctx, float value) {
    ctx->f12.fl = value;
    game_sqrtf(rdram, ctx);
    return ctx->f0.fl;
}

Vector scaled(const Vector& v, float factor) {
    return {v.x * factor, v.y * factor, v.z * factor};
}

float float_arg(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// look_at_f into the float matrix at matrix; the nine floats come from a1-a3
// and the stack words at stack_arguments.
void build_look_at(uint8_t* rdram, recomp_context* ctx, uint32_t matrix, const float (&v)[9]) {
    Vector eye{v[0], v[1], v[2]};
    Vector look{v[3] - eye.x, v[4] - eye.y, v[5] - eye.z};
    Vector up{v[6], v[7], v[8]};
    look = scaled(look, -1.0f / guest_sqrtf(rdram, ctx, dot(look, look)));
    Vector side = cross(up, look);
    side = scaled(side, 1.0f / guest_sqrtf(rdram, ctx, dot(side, side)));
    Vector third = cross(look, side);
    call_routine(mtx_ident_f, rdram, ctx, matrix);
    const Vector axes[3] = {side, third, look};
    for (uint32_t column = 0; column < 3; column++) {
        recomp::guest_write_f32(rdram, matrix + 4 * column, axes[column].x);
        recomp::guest_write_f32(rdram, matrix + 16 + 4 * column, axes[column].y);
        recomp::guest_write_f32(rdram, matrix + 32 + 4 * column, axes[column].z);
        recomp::guest_write_f32(rdram, matrix + 48 + 4 * column, -dot(eye, axes[column]));
    }
}

void read_look_at_arguments(const uint8_t* rdram, const recomp_context* ctx, uint32_t stack_arguments,
                            float (&v)[9]) {
    v[0] = float_arg(arg1(ctx));
    v[1] = float_arg(arg2(ctx));
    v[2] = float_arg(arg3(ctx));
    for (uint32_t i = 0; i < 6; i++) {
        v[3 + i] = recomp::guest_read_f32(rdram, stack_arguments + 4 * i);
    }
}

} // namespace

RECOMP_FUNC void look_at_f(uint8_t* rdram, recomp_context* ctx) {
    float v[9];
    read_look_at_arguments(rdram, ctx, (uint32_t)ctx->r29 + 16, v);
    build_look_at(rdram, ctx, arg0(ctx), v);
}

RECOMP_FUNC void look_at(uint8_t* rdram, recomp_context* ctx) {
    uint32_t destination = arg0(ctx);
    float v[9];
    read_look_at_arguments(rdram, ctx, (uint32_t)ctx->r29 + 16, v);
    GuestFrame frame(ctx, 0x68);
    uint32_t floats = frame.sp() + 40;
    build_look_at(rdram, ctx, floats, v);
    call_routine(mtx_f_to_l, rdram, ctx, floats, destination);
}

namespace {

// perspective_f into the float matrix; normalisation is the guest address of
// the 16-bit normalisation value or 0.
void build_perspective(uint8_t* rdram, recomp_context* ctx, uint32_t matrix, uint32_t normalisation, float fovy,
                       float aspect, float near, float far, float scale) {
    float half_angle = fovy * (float)read_double(rdram, degrees_to_radians) / 2.0f;
    ctx->f12.fl = half_angle;
    game_cosf(rdram, ctx);
    float cosine = ctx->f0.fl;
    ctx->f12.fl = half_angle;
    game_sinf(rdram, ctx);
    float c = cosine / ctx->f0.fl;
    call_routine(mtx_ident_f, rdram, ctx, matrix);
    auto set = [&](uint32_t row, uint32_t column, float value) {
        recomp::guest_write_f32(rdram, matrix + 16 * row + 4 * column, value);
    };
    set(0, 0, c / aspect);
    set(1, 1, c);
    set(2, 2, (near + far) / (near - far));
    set(2, 3, -1.0f);
    set(3, 2, 2.0f * near * far / (near - far));
    set(3, 3, 0.0f);
    for (uint32_t i = 0; i < 16; i++) {
        recomp::guest_write_f32(rdram, matrix + 4 * i, recomp::guest_read_f32(rdram, matrix + 4 * i) * scale);
    }
    if (normalisation != 0) {
        uint16_t value = 0xFFFF;
        if (near + far > 2.0f) {
            value = (uint16_t)TRUNC_W_S(131072.0f / (near + far));
            if (value == 0) {
                value = 1;
            }
        }
        recomp::guest_write_u16(rdram, normalisation, value);
    }
}

void perspective_arguments(const uint8_t* rdram, const recomp_context* ctx, uint32_t stack_arguments, float& fovy,
                           float& aspect, float& near, float& far, float& scale) {
    fovy = float_arg(arg2(ctx));
    aspect = float_arg(arg3(ctx));
    near = recomp::guest_read_f32(rdram, stack_arguments);
    far = recomp::guest_read_f32(rdram, stack_arguments + 4);
    scale = recomp::guest_read_f32(rdram, stack_arguments + 8);
}

} // namespace

RECOMP_FUNC void perspective_f(uint8_t* rdram, recomp_context* ctx) {
    float fovy, aspect, near, far, scale;
    perspective_arguments(rdram, ctx, (uint32_t)ctx->r29 + 16, fovy, aspect, near, far, scale);
    build_perspective(rdram, ctx, arg0(ctx), arg1(ctx), fovy, aspect, near, far, scale);
}

RECOMP_FUNC void perspective(uint8_t* rdram, recomp_context* ctx) {
    uint32_t destination = arg0(ctx);
    uint32_t normalisation = arg1(ctx);
    float fovy, aspect, near, far, scale;
    perspective_arguments(rdram, ctx, (uint32_t)ctx->r29 + 16, fovy, aspect, near, far, scale);
    GuestFrame frame(ctx, 0x68);
    uint32_t floats = frame.sp() + 40;
    build_perspective(rdram, ctx, floats, normalisation, fovy, aspect, near, far, scale);
    call_routine(mtx_f_to_l, rdram, ctx, floats, destination);
}
