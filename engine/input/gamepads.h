// Gamepads through SDL's game-controller layer: opening pads as they connect, the list of
// connected pads, live axis and button reads, and SDL mapping strings added at run time.
// Needs SDL's game-controller subsystem (the App starts it); without it the list is empty.
//
// Device numbers are SDL's joystick instance ids: unique for one connection and rising,
// so the list, sorted by device number, keeps the order in which pads connected.
#pragma once

#include <map>
#include <string>
#include <vector>

struct _SDL_GameController;

namespace orv {

struct PadInfo {
    int device = -1;
    std::string name;
    std::string guid;  // the identifier SDL mapping strings begin with
};

// The value of a mapping string's "platform:" field ("Linux", "Windows", "Mac OS X", ...),
// or "" when it names none. SDL's own file loader skips mappings for other platforms; a
// single mapping added at run time is taken whatever it names, so callers check first.
std::string pad_mapping_platform(const std::string& mapping);
// The platform name as mapping strings spell it (SDL_GetPlatform).
std::string pad_platform_name();
// True when the mapping names no platform or this one.
bool pad_mapping_fits_platform(const std::string& mapping);

class Gamepads {
  public:
    static Gamepads& get();

    int open(int device_index);  // opens a pad SDL announced; its device number, -1 on failure
    bool close(int device);      // forgets a pad that went away
    void close_all();

    std::vector<PadInfo> list() const;  // connected pads, in connection order
    bool is_connected(int device) const;
    std::string name(int device) const;  // "" for an unknown device

    // Adds or replaces the mapping for its GUID; it wins over the built-in one and applies
    // at once to connected pads with that GUID. False (with a warning) when SDL refuses it.
    bool add_mapping(const std::string& mapping);

    // Values as SDL reads them now: axes -1..1, triggers 0..1; 0 for an unknown device.
    float read_axis(int device, int axis) const;
    bool read_button(int device, int button) const;

  private:
    std::map<int, _SDL_GameController*> pads_;
};

}  // namespace orv
