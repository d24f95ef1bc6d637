// Which gamepad drives: the first connected one, followed through plugging and unplugging
// from stage 19 on, and the extra controller mappings the game ships for pads the platform
// does not know or gets wrong.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/io/json.h"
#include "engine/io/paths.h"
#include "game/world.h"

namespace orv {

namespace {

constexpr const char* MAPPINGS_PATH = "assets/pads/mappings.json";
constexpr size_t MAPPING_SHOWN = 40;  // characters of a mapping shown in its log line

// The first n characters (not bytes): a pad's name may be anything after its GUID.
std::string first_chars(const std::string& s, size_t n) {
    size_t i = 0, seen = 0;
    while (i < s.size() && seen < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 1;
        i += len;
        ++seen;
    }
    return s.substr(0, std::min(i, s.size()));
}

}  // namespace

void World::_pad_load_mappings() {
    if (!resource_exists(MAPPINGS_PATH)) return;  // optional: the platform's own mappings apply
    Json doc = read_json_file(MAPPINGS_PATH);
    if (!doc.is_array()) return;  // an object, a number or no JSON at all adds nothing
    for (const Json& el : doc) {
        if (!el.is_string()) continue;
        const std::string mapping = el.get<std::string>();
        // A mapping for another platform would replace the right one for the same GUID
        // (the same pad reports the same GUID everywhere, with other bindings).
        if (!pad_mapping_fits_platform(mapping)) {
            log_out("[pad] mapping skipped, made for " + pad_mapping_platform(mapping) + ": " +
                    first_chars(mapping, MAPPING_SHOWN));
            continue;
        }
        if (!Input::get().add_pad_mapping(mapping)) continue;  // refused: warned by the engine
        log_out("[pad] mapping override: " + first_chars(mapping, MAPPING_SHOWN));
    }
}

void World::_pad_scan() {
    std::vector<PadInfo> pads = Input::get().pads();
    if (pads.empty()) {
        pad_id = 0;
        pad_desc = "none";
    } else {
        pad_id = pads.front().device;
        pad_desc = pads.front().name + " guid=" + pads.front().guid +
                   " pads=" + std::to_string(pads.size());
    }
    log_out("[pad] " + pad_desc);
}

void World::_on_joy_changed(int device, bool connected) {
    std::string name = connected ? Gamepads::get().name(device) : "-";
    log_out(std::string("[pad] ") + (connected ? "connected" : "disconnected") +
            " device=" + std::to_string(device) + " name=" + name);
    _pad_scan();
}

}  // namespace orv
