/*
 * Turns each texel into a unit view direction and colours it by that direction's height and its
 * angle to a fixed sun. Sky rows blend three colours and add glow; ground rows blend two. Noise
 * comes last from one seeded generator, so loop order affects the output.
 */
#include "tools/assetgen/sky.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "engine/core/rng.h"

namespace orv::assetgen {

Image make_sky(int w, int h) {
    Image im(w, h, 3);
    const float sun_el = float(deg_to_rad(64.0)), sun_az = float(deg_to_rad(215.0));
    const Vec3 sun(std::cos(sun_el) * std::sin(sun_az), std::sin(sun_el),
                   std::cos(sun_el) * std::cos(sun_az));
    const Vec3 zenith(0.16f, 0.36f, 0.72f), mid(0.38f, 0.58f, 0.86f), horizon(0.76f, 0.84f, 0.92f);
    const Vec3 ground_near(0.70f, 0.72f, 0.74f), ground(0.47f, 0.45f, 0.42f);
    // Dither by less than one step so the smooth gradient does not band in 8 bits.
    Rng rng(77);
    for (int y = 0; y < h; ++y) {
        float lat = float(PI) * 0.5f - (float(y) + 0.5f) / float(h) * float(PI);
        float sl = std::sin(lat), cl = std::cos(lat);
        for (int x = 0; x < w; ++x) {
            // The middle column faces +Z; the sun's azimuth of 215 degrees wraps to -145, about
            // 0.1 of the width from the left.
            float lon = (float(x) + 0.5f) / float(w) * float(TAU) - float(PI);
            Vec3 d(cl * std::sin(lon), sl, cl * std::cos(lon));
            // Rounding can push the dot product past 1, where acos gives NaN.
            float cosg = std::clamp(glm::dot(d, sun), -1.0f, 1.0f);
            float g = std::acos(cosg);
            Vec3 c;
            if (sl >= 0.0f) {
                float t = 1.0f - sl;  // 0 at the zenith, 1 at the horizon
                c = glm::mix(zenith, mid, std::pow(t, 1.6f));
                // The high power keeps haze low: 30 degrees up, t is 0.5 and the weight about
                // 0.016.
                c = glm::mix(c, horizon, std::pow(t, 6.0f));
                // Brighter toward the sun (forward scattering), a little darker opposite.
                c *= 0.94f + 0.1f * (0.5f + 0.5f * cosg);
                c += Vec3(1.0f, 0.97f, 0.9f) *
                     (0.55f * std::exp(-g / 0.06f) + 0.18f * std::exp(-g / 0.3f));
                if (g < 0.0085f) c = Vec3(1.0f);
            } else {
                // Reaches the full ground colour about 11.5 degrees below the horizon.
                float t = std::min(1.0f, -sl / 0.2f);
                c = glm::mix(ground_near, ground, std::sqrt(t));
            }
            float* p = im.px(x, y);
            // Values are not clamped here, so the sun's disc can slightly exceed 1.
            for (int k = 0; k < 3; ++k) p[k] = c[k] + float(rng.randf_range(-0.5, 0.5)) / 255.0f;
        }
    }
    return im;
}

}  // namespace orv::assetgen
