// The game's start scene: what `orvandel` runs when no program is named.
#pragma once

#include <memory>

#include "engine/app/options.h"
#include "engine/scene/node.h"

namespace orv {

std::unique_ptr<Node> make_game_root(const AppOptions& options);

}  // namespace orv
