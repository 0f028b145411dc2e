/*
 * Gives plain value types for positions, colours and rectangles, with the clamping and
 * interpolation they share. The interpolations pass their factor through Clamp01, so they stop at
 * the end values instead of running past them. Angles are handed around in degrees and turned into
 * radians just for the trigonometric calls.
 */
#pragma once
// Small 2D/3D value types shared by the engine and the game.
#include <algorithm>
#include <cmath>

namespace engine {

constexpr float kRad2Deg = 57.29578f;
constexpr float kDeg2Rad = 0.017453292f;
constexpr float kFloatMax = 3.4028235e38f;

// NaN fails both comparisons and comes back as NaN.
inline float Clamp01(float f) {
    return f < 0.f ? 0.f : (f > 1.f ? 1.f : f);
}
// Expects lo <= hi. The lower bound is tested first, so Clamp(5, 10, 0) gives 10.
inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
// A factor past the end is held there: Lerp(10, 20, 1.5) gives 20.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Compares exactly, without a tolerance, so results of different calculations may differ by
    // rounding.
    bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when distances are only compared; the limit must then be squared too.
    float SqrLength() const { return x * x + y * y; }
    // A vector too short to have a direction normalises to zero.
    Vec2 Normalized() const {
        float l = Length();
        return l > 1e-5f ? Vec2{x / l, y / l} : Vec2{};
    }
    static Vec2 Scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
    static Vec2 Lerp(Vec2 a, Vec2 b, float t) {
        t = Clamp01(t);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Converts implicitly, so a Vec2 passed where a Vec3 is expected sets z to 0.
    constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
    Vec2 xy() const { return {x, y}; }
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    bool operator==(const Vec3&) const = default;
    static Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vec3 Lerp(Vec3 a, Vec3 b, float t) {
        t = Clamp01(t);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static constexpr Vec3 One() { return {1, 1, 1}; }
};

struct Color {
    // A default colour is opaque white, not transparent black.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color&) const = default;
    static Color Lerp(Color a, Color b, float t) {
        t = Clamp01(t);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                a.a + (b.a - a.a) * t};
    }
    Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    // Hex form such as 0xRRGGBB for designer values.
    static constexpr Color Hex(unsigned rgb, float alpha = 1) {
        // Hex(0xFF8000) gives r = 1, g = 128/255 (about 0.5) and b = 0. Bits above the lowest 24
        // are masked off, so alpha comes only from the second argument.
        return {((rgb >> 16) & 0xff) / 255.f, ((rgb >> 8) & 0xff) / 255.f, (rgb & 0xff) / 255.f,
                alpha};
    }
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // x, y: lower-left corner
    bool operator==(const Rect&) const = default;
    // All four edges count as inside, so a point on the border shared by two rectangles is in
    // both. A negative width or height contains nothing.
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// Rotations are about z only. A rotation is kept as degrees; interpolating two of
// them goes through unit quaternions (normalised lerp, shorter arc), so turns take
// the short way round like any engine's quaternion lerp.
namespace rotz {
// Uses half angles because a turn about z by d degrees is the quaternion with z = sin(d/2) and w =
// cos(d/2). The result lies between -360 and 360 and can differ from toDeg by whole turns even at
// t = 1: a target of 720 comes back as about 0.
inline float NlerpDegrees(float fromDeg, float toDeg, float t) {
    t = Clamp01(t);
    float az = std::sin(fromDeg * kDeg2Rad * 0.5f), aw = std::cos(fromDeg * kDeg2Rad * 0.5f);
    float bz = std::sin(toDeg * kDeg2Rad * 0.5f), bw = std::cos(toDeg * kDeg2Rad * 0.5f);
    // A quaternion and its negative are the same rotation; a negative dot product means the longer
    // arc, so one end is negated. From 350 to 10 the dot is about cos(170), so the flip makes the
    // halfway result a whole turn, the same as 0, instead of 180.
    if (az * bz + aw * bw < 0) {
        bz = -bz;
        bw = -bw;
    }
    float z = az + (bz - az) * t, w = aw + (bw - aw) * t;
    float len = std::sqrt(z * z + w * w);
    if (len < 1e-8f) return toDeg;
    return 2.f * std::atan2(z / len, w / len) * kRad2Deg;
}
inline Vec2 RightAxis(float deg) {
    return {std::cos(deg * kDeg2Rad), std::sin(deg * kDeg2Rad)};
}
}  // namespace rotz

}  // namespace engine
