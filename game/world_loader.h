// How the Boot gets the world scene: request it once by its fixed location, poll status and
// progress once per update, then fetch it as a new World. The Boot sees only this interface,
// so tests drive it with a scripted loader and the game binds the engine's background loader.
#pragma once

#include <memory>
#include <string>

namespace orv {

class World;

enum class LoadStatus { in_progress, loaded, failed, invalid };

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

// Where the Boot asks for the world scene: the list of files the world reads.
inline constexpr const char* WORLD_SCENE_PATH = "data/world.json";

// The loader the game uses. Nothing is decoded ahead yet: it reports the scene loaded on the
// first poll and hands out a fresh World.
std::unique_ptr<WorldSceneLoader> make_world_scene_loader();

}  // namespace orv
