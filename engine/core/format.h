// Number formatting for log lines and on-screen text. Reals print as plain decimals (never an
// exponent) with at least one digit after the point: 3.0, -1.0, 0.25. A value printed to a
// step (0.01, 0.001, 0.1) is first rounded to the nearest multiple of the step, halves away
// from zero. Positions print as "(x, y, z)", booleans as true/false.
#pragma once

#include <string>

#include "engine/core/math.h"

namespace orv {

std::string fmt_real(double v);               // shortest text that reads back as v
std::string fmt_float(float v);               // the same for single precision
std::string fmt_step(double v, double step);  // rounded to a multiple of step
std::string fmt_vec3(const Vec3& v);          // "(x, y, z)" with fmt_float components
std::string fmt_vec3_step(const Vec3& v, double step);
std::string fmt_bool(bool b);

double round_to_step(double v, double step);  // nearest multiple, halves away from zero
long long round_half_away(double v);          // 27.5 -> 28, -27.5 -> -28

// printf into a std::string.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orv
