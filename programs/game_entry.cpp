#include "programs/game_entry.h"

#include "game/boot.h"
#include "game/world_loader.h"

namespace orv {

// The game starts on the boot screen; the Boot creates the World and builds it stage by stage.
// With a fixed frame time (--dt) the world scene is waited for at each poll, so the boot
// takes the same frames on every machine.
std::unique_ptr<Node> make_game_root(const AppOptions& options) {
    return std::make_unique<Boot>(make_world_scene_loader(nullptr, options.dt > 0.0));
}

}  // namespace orv
