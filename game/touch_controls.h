// The on-screen touch buttons' placement rule for small views. Each button sits at its
// anchor (fractions of the view) where the view is large enough; in a phone's view the
// anchors would put ▶ over ◀ (upright) or ▲ over ▼ (on its side) and push buttons past the
// edges, so each moves just as far as it takes to stay on screen, 4 px from the edges, with
// its touch zone clear of the others':
//
//   std::array<Vec2, 4> d = touch_button_shifts({360, 640});   // ◀, ▶, ▲, ▼ in px
#pragma once

#include <array>

#include "engine/core/math.h"

namespace orv {

std::array<Vec2, 4> touch_button_shifts(Vec2 view);

}  // namespace orv
