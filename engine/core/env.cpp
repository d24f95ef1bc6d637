/*
 * Reads environment variables through env_get, which turns an unset one into empty text, so the
 * flag, presence and number readers never meet a null pointer.
 */
#include "engine/core/env.h"

#include <cmath>
#include <cstdlib>

namespace orv {

std::string env_get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool env_flag(const char* name) {
    return env_get(name) == "1";
}

bool env_set(const char* name) {
    return !env_get(name).empty();
}

double parse_real_lenient(const std::string& text) {
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t') ++s;
    // Only plain decimals count: no hex, no "inf"/"nan" words.
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    if (!((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9'))) return 0.0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0.0;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Overflowing text such as 1e999 makes strtod return infinity, which counts as not a number
    // and gives 0.
    if (end == s || !std::isfinite(v)) return 0.0;
    return v;
}

double env_real(const char* name) {
    return parse_real_lenient(env_get(name));
}

}  // namespace orv
