// Colours as the game writes them: sRGB components in 0..1 with a straight (not
// premultiplied) alpha. Shading happens in linear light, so renderers convert with linear().
//
//   Color c(0.42f, 0.52f, 0.6f, 0.55f);   // alpha defaults to 1
//   Vec4 lin = c.linear();                // alpha left as it is
#pragma once

#include "engine/core/math.h"

namespace orv {

float srgb_to_linear(float c);
float linear_to_srgb(float c);

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static Color from_vec3(const Vec3& v) { return Color(v.x, v.y, v.z); }

    Vec3 rgb() const { return Vec3(r, g, b); }
    Vec4 rgba() const { return Vec4(r, g, b, a); }
    Vec4 linear() const;

    bool operator==(const Color& o) const = default;
};

}  // namespace orv
