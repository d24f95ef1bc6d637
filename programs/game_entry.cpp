#include "programs/game_entry.h"

namespace orv {

// For now the boot scene is an empty root; the boot loader takes its place later.
std::unique_ptr<Node> make_game_root(const AppOptions& /*options*/) {
    return std::make_unique<Node>("Boot");
}

}  // namespace orv
