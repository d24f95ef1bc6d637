// JSON documents through nlohmann-json, never throwing: text that is not JSON parses to a
// discarded value, which callers treat as "not an object". Read values with the helpers
// below, which fall back to a default on a missing key or a wrong type.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace orv {

using Json = nlohmann::json;

// Parses text; a document that is not JSON gives a discarded value (is_discarded()).
inline Json parse_json(const std::string& text) {
    return Json::parse(text, nullptr, false);
}

inline double json_real(const Json& obj, const char* key, double fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

inline std::string json_string(const Json& obj, const char* key, const std::string& fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

}  // namespace orv
