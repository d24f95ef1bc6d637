// The save game: where the hero car stands, which way it points, its fuel and the coin count,
// in save.cfg in the per-user data directory. Read once at entry, written every 30 s of play,
// on a window-close request and when the World is destroyed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/config_file.h"
#include "engine/io/paths.h"
#include "game/movement.h"
#include "game/world.h"

namespace orv {

namespace {

constexpr double AUTOSAVE_SEC = 30.0;

// A stored real, or the fallback when it is absent, of the wrong type or not finite: a car
// placed at nan could never be driven back onto the street.
double stored_real(const ConfigFile& cfg, const char* section, const char* key, double fallback) {
    double v = cfg.get_real(section, key, fallback);
    return std::isfinite(v) ? v : fallback;
}

// The position is single precision: store the shortest decimal of the float, so the file
// reads "3.1" rather than "3.0999999046325684" and reads back to the same float.
double float_as_written(float v) {
    return std::strtod(fmt_float(v).c_str(), nullptr);
}

// A saved car may stand on the street, from one sidewalk's outer edge (STREET_EDGE_X) to the
// other's and between the wrap bounds (STREET_END). Beyond the sidewalks is building land;
// older builds let the car drive through the facades and saved it in there, where it could
// never move again.
// Where it is brought back: the driving lanes, clear of the kerbside strips whose parked cars
// reach in to 3.45 m from the centre line, and inside the road's ends at +-95 m.
constexpr double OPEN_LANE_X = 3.45;
constexpr double ROAD_END_Z = 95.0;

// Moves a saved position that lies off the street to the nearest spot of the open lanes, for
// the saved heading. Returns " moved from (x, y, z)" naming the stored position, or "" when
// the position stands as saved.
std::string keep_on_street(Vec3& pos, double heading) {
    const Footprint f = car_footprint(pos.x, pos.z, heading);
    const double hx = f.width / 2.0, hz = f.depth / 2.0;
    const bool off =
        std::fabs(double(pos.x)) + hx > STREET_EDGE_X || std::fabs(double(pos.z)) > STREET_END;
    if (!off) return "";
    const Vec3 stored = pos;
    const double x = std::clamp(double(pos.x), -(OPEN_LANE_X - hx), OPEN_LANE_X - hx);
    const double z = std::clamp(double(pos.z), -(ROAD_END_Z - hz), ROAD_END_Z - hz);
    pos = Vec3(float(x), pos.y, float(z));
    return " moved from " + fmt_vec3(stored);
}

}  // namespace

std::string World::save_file_path() {
    return user_path("save.cfg");
}

void World::_save_read() {
    _has_save = false;
    std::string path = _save_path();
    if (path.empty()) return;
    ConfigFile cfg;
    if (!cfg.load(path).ok()) return;  // missing or damaged: a first run

    _loaded_pos = Vec3(float(stored_real(cfg, "car", "x", 0.0)), ROAD_TOP,
                       float(stored_real(cfg, "car", "z", 40.0)));
    car_heading = stored_real(cfg, "car", "heading", PI);
    const std::string moved = keep_on_street(_loaded_pos, car_heading);
    int64_t c = cfg.get_int("game", "coins", 0);
    c = std::max<int64_t>(std::numeric_limits<int>::min(),
                          std::min<int64_t>(std::numeric_limits<int>::max(), c));
    coins = int(c);
    fuel = std::clamp(stored_real(cfg, "game", "fuel", 40.0), 0.0, FUEL_MAX);
    _has_save = true;
    log_out("[save] loaded pos=" + fmt_vec3(_loaded_pos) +
            " heading=" + fmt_step(car_heading, 0.01) + " coins=" + std::to_string(coins) + moved);
}

void World::_save_write() {
    if (!car) return;
    std::string path = _save_path();
    if (path.empty()) return;
    Vec3 p = car->position();
    ConfigFile cfg;
    cfg.set_real("car", "x", float_as_written(p.x));
    cfg.set_real("car", "z", float_as_written(p.z));
    cfg.set_real("car", "heading", car_heading);
    cfg.set_int("game", "coins", coins);
    cfg.set_real("game", "fuel", fuel);
    // A failed write leaves the previous file whole (the write is atomic); nothing to report.
    (void)cfg.save(path);
}

void World::_autosave(double dt) {
    _save_t += dt;
    if (_save_t > AUTOSAVE_SEC) {
        _save_t = 0.0;
        _save_write();
    }
}

}  // namespace orv
