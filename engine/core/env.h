// Environment variables as the game reads them: text (empty when unset), a flag that is on
// only for "1", and a lenient real that takes the leading number ("1.3abc" is 1.3, "abc" 0).
#pragma once

#include <string>

namespace orv {

std::string env_get(const char* name);
bool env_flag(const char* name);    // true when the variable is exactly "1"
double env_real(const char* name);  // lenient, 0 when unset or not a number
double parse_real_lenient(const std::string& text);
bool env_set(const char* name);  // set to a non-empty value

}  // namespace orv
