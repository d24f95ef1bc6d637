#include "game/world.h"

namespace orv {

// The save file is written and read once the sectioned key-value files exist in the engine;
// until then there is no save: the game starts as on a first run and nothing is written.
std::string World::_save_path() const { return ""; }

void World::_save_read() { _has_save = false; }

void World::_save_write() {
    if (!car) return;
}

void World::_autosave(double dt) {
    _save_t += dt;
    if (_save_t > 30.0) {
        _save_t = 0.0;
        _save_write();
    }
}

}  // namespace orv
