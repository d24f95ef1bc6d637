// How the Boot gets the world scene: request it once by its fixed location, poll status and
// progress once per update, then fetch it as a new World. The Boot sees only this interface,
// so tests drive it with a scripted loader and the game uses the engine's background loader.
#pragma once

#include <memory>
#include <string>

#include "engine/io/loader.h"

namespace orv {

class World;

class WorldSceneLoader {
  public:
    virtual ~WorldSceneLoader() = default;
    // Starts the background load; 0 when accepted, else the platform's error code.
    virtual int request(const std::string& path) = 0;
    virtual LoadStatus status() = 0;
    // Fraction loaded so far, 0 to 1; 0 when the loader reports none.
    virtual double progress() = 0;
    // The loaded world scene instanced as a new World; null unless the status is loaded.
    virtual std::unique_ptr<World> fetch() = 0;
};

// Where the Boot asks for the world scene: the package listing the files the world reads,
// so that the stages find them decoded.
inline constexpr const char* WORLD_SCENE_PATH = "data/world.json";

// The game's loader, on the engine's background loader (the process's own by default).
// While the resource root holds no package file yet, it loads the hero car scene in its
// place, the one file every build of the world reads.
//
// finish_before_poll: each status poll first waits for the load to end. Runs with a fixed
// frame time are not tied to the clock (a hundred frames can pass in a millisecond), so
// without it their boot would depend on the machine's speed and trip the stall watchdog.
std::unique_ptr<WorldSceneLoader> make_world_scene_loader(BackgroundLoader* loader = nullptr,
                                                          bool finish_before_poll = false);

}  // namespace orv
