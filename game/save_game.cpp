// The save game: where the hero car stands, which way it points, its fuel and the coin count,
// in save.cfg in the per-user data directory. Read once at entry, written every 30 s of play,
// on a window-close request and when the World is destroyed.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/config_file.h"
#include "engine/io/paths.h"
#include "engine/io/text_file.h"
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

// Far beyond the street and the ground in every direction, and small enough that the
// renderer's matrices stay finite. A position past it is damage, not a place.
constexpr double SAVE_COORD_LIMIT = 100000.0;

bool plausible_coord(double v) {
    return std::isfinite(v) && std::fabs(v) <= SAVE_COORD_LIMIT;
}

// A stored coordinate as the float the car holds. 1e39 is a finite double but +inf as a
// float, so the check comes after the conversion; beyond the limit is damage too.
float stored_coord(const ConfigFile& cfg, const char* key, double fallback) {
    float v = float(stored_real(cfg, "car", key, fallback));
    if (plausible_coord(v)) return v;
    log_warning(std::string("save: car ") + key + " = " + fmt_real(cfg.get_real("car", key, 0.0)) +
                " is not a place on the street; " + fmt_real(fallback) + " used");
    return float(fallback);
}

// A save that does not parse would be replaced by the next autosave: keep a copy of it
// beside the save, so nothing the player had is lost without a trace.
void keep_damaged(const std::string& path, const std::string& why) {
    std::optional<std::string> bytes = read_text_file(path, size_t(64) << 20);
    std::string bad = path + ".bad";
    int err = bytes ? write_file_atomic(bad, *bytes) : EIO;
    if (err == 0)
        log_warning("save " + path + " is damaged (" + why + "); kept as " + bad +
                    ", starting as on a first run");
    else
        log_warning("save " + path + " is damaged (" + why + ") and could not be copied to " + bad +
                    ": " + std::strerror(err) + "; starting as on a first run");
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
    ConfigLoad loaded = cfg.load(path);
    if (loaded.status == ConfigStatus::Unparsable) keep_damaged(path, loaded.error);
    if (!loaded.ok()) return;  // missing or damaged: a first run

    _loaded_pos = Vec3(stored_coord(cfg, "x", 0.0), ROAD_TOP, stored_coord(cfg, "z", 40.0));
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
    // Never replace a good save with a place the car cannot be put back at.
    if (!plausible_coord(p.x) || !plausible_coord(p.z) || !std::isfinite(car_heading)) {
        log_warning("save not written: car at " + fmt_vec3(p) + " heading " +
                    fmt_real(car_heading) + " is not a place on the street; " + path +
                    " keeps the previous save");
        return;
    }
    ConfigFile cfg;
    cfg.set_real("car", "x", float_as_written(p.x));
    cfg.set_real("car", "z", float_as_written(p.z));
    cfg.set_real("car", "heading", car_heading);
    cfg.set_int("game", "coins", coins);
    cfg.set_real("game", "fuel", fuel);
    // A failed write leaves the previous file whole (the write is atomic). It is said once
    // on the terminal, not every 30 s: the player should know their progress is not kept.
    int err = cfg.save(path);
    if (err != 0 && !_save_write_failed) {
        _save_write_failed = true;
        log_warning("cannot write the save " + path + ": " + std::strerror(err) +
                    "; progress is not being saved");
    }
}

void World::_autosave(double dt) {
    _save_t += dt;
    if (_save_t > AUTOSAVE_SEC) {
        _save_t = 0.0;
        _save_write();
    }
}

}  // namespace orv
