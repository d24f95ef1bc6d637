// The settings page: a full-screen overlay, hidden until the HUD's gear button opens it.
#include "engine/scene/node.h"
#include "game/world.h"

namespace orv {

void World::_settings_open(bool open_it) {
    // Opening leaves the texts as they are: every change already refreshed them.
    if (settings_panel) settings_panel->set_visible(open_it);
}

}  // namespace orv
