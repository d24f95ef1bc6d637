// Fuzzes the reader of the shipped pad mappings (assets/pads/mappings.json): the JSON, the
// platform filter and the log lines made of each mapping, then SDL's own parser of the
// mappings the filter lets through, with a virtual pad attached whose mapping may change.
// SDL keeps every mapping it takes, so its database is emptied every few hundred inputs.
#include <SDL.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/input/gamepads.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "game/world.h"

namespace {
std::string mappings_path;

void start_pads() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) std::abort();
    SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                              SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_GameControllerUpdate();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char tmpl[] = "/tmp/orv_fuzz_pad_XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/assets/pads");
    std::filesystem::create_directories(root + "/data");
    orv::set_resource_root(root);
    orv::set_user_data_dir(root);
    mappings_path = root + "/assets/pads/mappings.json";
    start_pads();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int runs = 0;
    if (++runs % 300 == 0) {
        orv::Gamepads::get().close_all();
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        start_pads();
    }
    std::ofstream(mappings_path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    orv::clear_resource_cache();
    orv::World w;
    w._pad_load_mappings();
    return 0;
}
