#include "programs/game_entry.h"

#include "game/boot.h"

namespace orv {

// The game starts on the boot screen; the Boot creates the World and builds it stage by stage.
std::unique_ptr<Node> make_game_root(const AppOptions& /*options*/) {
    return std::make_unique<Boot>();
}

}  // namespace orv
