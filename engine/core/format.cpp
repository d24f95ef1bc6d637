/*
 * Turns numbers into text by trial and rounding. The shortest forms print with more and more
 * significant digits until the text parses back to the same value, then plain_decimal rewrites
 * that digit count without an exponent. Step formatting rounds first and derives its decimals from
 * the step.
 */
#include "engine/core/format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orv {

namespace {

// Turns "%.Ng" output into a plain decimal with at least one digit after the point.
std::string plain_decimal(double v, int sig_digits) {
    char buf[64];
    // Taking the exponent from rounded text accounts for a carry: 9.99 at two digits prints as
    // 1.0e+01, so the exponent is 1, not 0.
    std::snprintf(buf, sizeof buf, "%.*e", sig_digits - 1, v);
    // buf is d.ddddde[+-]XX: the decimals needed are those past the exponent.
    const char* e = std::strchr(buf, 'e');
    int exp10 = e ? std::atoi(e + 1) : 0;
    // 0.25 at two digits has exponent -1 and gets 2 decimals; 1500 has exponent 3 and gets -2,
    // raised to 1, hence 1500.0.
    int decimals = sig_digits - 1 - exp10;
    if (decimals < 1) decimals = 1;
    if (decimals > 340) decimals = 340;
    std::vector<char> out(400);
    std::snprintf(out.data(), out.size(), "%.*f", decimals, v);
    std::string s(out.data());
    // Strip trailing zeros but keep one digit after the point.
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        size_t last = s.find_last_not_of('0');
        if (last == dot) last = dot + 1;
        s.erase(last + 1);
    }
    return s;
}

std::string non_finite(double v) {
    if (std::isnan(v)) return "nan";
    return v > 0 ? "inf" : "-inf";
}

}  // namespace

std::string fmt_real(double v) {
    if (!std::isfinite(v)) return non_finite(v);
    if (v == 0.0) return "0.0";
    char buf[64];
    int p = 1;
    for (; p < 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return plain_decimal(v, p);
}

std::string fmt_float(float v) {
    if (!std::isfinite(v)) return non_finite(v);
    if (v == 0.0f) return "0.0";
    char buf[64];
    int p = 1;
    for (; p < 9; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, static_cast<double>(v));
        // Parsing back as float lets 0.1f stop at 0.1; compared as a double it would need
        // 0.10000000149011612.
        if (std::strtof(buf, nullptr) == v) break;
    }
    return plain_decimal(static_cast<double>(v), p);
}

long long round_half_away(double v) {
    return std::llround(v);
}

double round_to_step(double v, double step) {
    if (step <= 0.0 || !std::isfinite(v)) return v;
    return std::round(v / step) * step;
}

std::string fmt_step(double v, double step) {
    if (!std::isfinite(v)) return non_finite(v);
    double r = round_to_step(v, step);
    int decimals = 0;
    // Counts the tens needed to make the step whole: 0.25 becomes 2.5, then 25, so 2 decimals. The
    // tolerance absorbs binary error in the products.
    for (double s = step; decimals < 12 && std::fabs(s - std::round(s)) > 1e-9; s *= 10.0)
        ++decimals;
    if (decimals < 1) decimals = 1;
    if (r == 0.0) r = 0.0;  // no "-0.0"
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
    std::string s(buf);
    // A nonzero value can still print as zero: -0.01 with step 0 stays unrounded and gives -0.0 at
    // one decimal, so the sign goes.
    if (s[0] == '-' && std::strtod(buf, nullptr) == 0.0) s.erase(0, 1);
    size_t dot = s.find('.');
    size_t last = s.find_last_not_of('0');
    if (last == dot) last = dot + 1;
    s.erase(last + 1);
    return s;
}

namespace {
std::string triple(const std::string& x, const std::string& y, const std::string& z) {
    std::string s;
    s.reserve(x.size() + y.size() + z.size() + 6);
    s.append("(").append(x).append(", ").append(y).append(", ").append(z).append(")");
    return s;
}
}  // namespace

std::string fmt_vec3(const Vec3& v) {
    return triple(fmt_float(v.x), fmt_float(v.y), fmt_float(v.z));
}

std::string fmt_vec3_step(const Vec3& v, double step) {
    return triple(fmt_step(v.x, step), fmt_step(v.y, step), fmt_step(v.z, step));
}

std::string fmt_bool(bool b) {
    return b ? "true" : "false";
}

std::string strprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    // The sizing pass uses up ap, so the writing pass needs its own copy.
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s;
    if (n > 0) {
        s.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(s.data(), s.size(), fmt, ap2);
        s.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return s;
}

}  // namespace orv
