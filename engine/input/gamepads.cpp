#include "engine/input/gamepads.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/log.h"

namespace orv {

std::string pad_mapping_platform(const std::string& mapping) {
    // Fields are comma-separated "key:value" pairs after the GUID and the name; the name
    // may hold anything but a comma, so only whole fields are looked at.
    size_t start = 0;
    int field = 0;
    while (start <= mapping.size()) {
        size_t end = mapping.find(',', start);
        if (end == std::string::npos) end = mapping.size();
        if (field >= 2 && mapping.compare(start, 9, "platform:") == 0 && end - start >= 9)
            return mapping.substr(start + 9, end - start - 9);
        start = end + 1;
        ++field;
    }
    return "";
}

std::string pad_platform_name() {
    return SDL_GetPlatform();
}

bool pad_mapping_fits_platform(const std::string& mapping) {
    std::string p = pad_mapping_platform(mapping);
    return p.empty() || p == pad_platform_name();
}

Gamepads& Gamepads::get() {
    static Gamepads pads;
    return pads;
}

int Gamepads::open(int device_index) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return -1;
    int id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0) return -1;
    if (pads_.count(id)) return id;  // SDL announces pads present at start-up again
    SDL_GameController* gc = SDL_GameControllerOpen(device_index);
    if (!gc) {
        log_warning(std::string("cannot open gamepad: ") + SDL_GetError());
        return -1;
    }
    pads_[id] = gc;
    return id;
}

bool Gamepads::close(int device) {
    auto it = pads_.find(device);
    if (it == pads_.end()) return false;
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(it->second);
    pads_.erase(it);
    return true;
}

void Gamepads::close_all() {
    while (!pads_.empty()) close(pads_.begin()->first);
}

std::vector<PadInfo> Gamepads::list() const {
    std::vector<PadInfo> out;
    for (const auto& [id, gc] : pads_) {
        if (!SDL_GameControllerGetAttached(gc)) continue;
        PadInfo p;
        p.device = id;
        const char* n = SDL_GameControllerName(gc);
        p.name = n ? n : "";
        char guid[64] = {0};
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(gc)), guid,
                                  int(sizeof guid));
        p.guid = guid;
        out.push_back(std::move(p));
    }
    return out;
}

bool Gamepads::is_connected(int device) const {
    auto it = pads_.find(device);
    return it != pads_.end() && SDL_GameControllerGetAttached(it->second);
}

std::string Gamepads::name(int device) const {
    auto it = pads_.find(device);
    if (it == pads_.end()) return "";
    const char* n = SDL_GameControllerName(it->second);
    return n ? n : "";
}

bool Gamepads::add_mapping(const std::string& mapping) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        log_warning("gamepad mapping not added: gamepads are not available");
        return false;
    }
    // SDL replaces the mapping of the same GUID and re-maps open controllers with it.
    if (SDL_GameControllerAddMapping(mapping.c_str()) < 0) {
        log_warning(std::string("gamepad mapping refused: ") + SDL_GetError());
        return false;
    }
    // The GUIDs SDL reports carry a name checksum in hex digits 4..7, but SDL 2.26 only
    // matches a mapping to a pad when the mapping's GUID has that checksum zeroed. Adding
    // the zeroed form too makes a mapping built from a reported GUID hold.
    if (mapping.size() > 32 && mapping[32] == ',' && mapping.compare(4, 4, "0000") != 0) {
        std::string plain = mapping;
        plain.replace(4, 4, "0000");
        SDL_GameControllerAddMapping(plain.c_str());
    }
    // Open pads keep the mapping they were opened with (SDL re-maps only some of them):
    // reopen every pad of this GUID so the new bindings hold at once.
    std::string guid = mapping.substr(0, mapping.find(','));
    auto same = [](std::string a, std::string b) {
        if (a.size() != 32 || b.size() != 32) return false;
        a.replace(4, 4, "0000");
        b.replace(4, 4, "0000");
        return SDL_strcasecmp(a.c_str(), b.c_str()) == 0;
    };
    for (const PadInfo& p : list()) {
        if (!same(p.guid, guid)) continue;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) != p.device) continue;
            SDL_GameControllerClose(pads_[p.device]);
            SDL_GameController* gc = SDL_GameControllerOpen(i);
            if (gc)
                pads_[p.device] = gc;
            else
                pads_.erase(p.device);
            break;
        }
    }
    return true;
}

float Gamepads::read_axis(int device, int axis) const {
    auto it = pads_.find(device);
    if (it == pads_.end() || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return 0.0f;
    Sint16 v = SDL_GameControllerGetAxis(it->second, SDL_GameControllerAxis(axis));
    return std::clamp(float(v) / 32767.0f, -1.0f, 1.0f);
}

bool Gamepads::read_button(int device, int button) const {
    auto it = pads_.find(device);
    if (it == pads_.end() || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return false;
    return SDL_GameControllerGetButton(it->second, SDL_GameControllerButton(button)) != 0;
}

}  // namespace orv
