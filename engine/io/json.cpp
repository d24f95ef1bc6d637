/*
 * Resolves a resource path, reads its text under the JSON size cap and hands it to parse_json.
 */
#include "engine/io/json.h"

#include "engine/io/paths.h"
#include "engine/io/text_file.h"

namespace orv {

Json read_json_file(const std::string& path) {
    std::optional<std::string> text = read_text_file(resource_path(path), MAX_JSON_BYTES);
    if (!text) return Json(Json::value_t::discarded);
    return parse_json(*text);
}

}  // namespace orv
