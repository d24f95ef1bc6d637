// JSON documents through nlohmann-json, never throwing: text that is not JSON parses to a
// discarded value, which callers treat as "not an object". Read values with the helpers
// below, which fall back to a default on a missing key or a wrong type.
//
//   Json doc = read_json_file("data/vehicle_reference.json");   // resource-relative
//   if (doc.is_object()) ...                                     // missing or bad: not one
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace orv {

using Json = nlohmann::json;

// Largest JSON text read: a bigger file is refused before it is parsed.
constexpr size_t MAX_JSON_BYTES = size_t(64) << 20;

// Parses text; a document that is not JSON gives a discarded value (is_discarded()). So
// does text over MAX_JSON_BYTES, and text holding a NUL byte: a raw NUL is never valid
// JSON, and a reader that stopped there would accept "123\0garbage" as 123.
inline Json parse_json(const std::string& text) {
    if (text.size() > MAX_JSON_BYTES || text.find('\0') != std::string::npos)
        return Json(Json::value_t::discarded);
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

inline bool json_bool(const Json& obj, const char* key, bool fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean()) return fallback;
    return it->get<bool>();
}

// Reads and parses a file (relative to the resource root, or absolute). A missing or
// unreadable file, or one over MAX_JSON_BYTES, gives a discarded value like text that is not
// JSON.
Json read_json_file(const std::string& path);

}  // namespace orv
