// The player's settings: a quality tier, seven graphics items and three control values, kept
// in settings.cfg in the per-user data directory. Loaded at entry (nothing applied), applied
// by stage 17, and applied, saved and shown again after every change made on the settings
// page. Only a change writes the file: a World nobody changes never touches it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/config_file.h"
#include "engine/io/paths.h"
#include "engine/render/render_settings.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "game/world.h"

namespace orv {

namespace {

struct TierFog {
    float density;
    float aerial;
};
// Low, mid, high; anything else is treated as high.
constexpr TierFog TIER_FOG[3] = {{0.0055f, 0.25f}, {0.0034f, 0.45f}, {0.0026f, 0.62f}};

// A stored value turned into the field's type. The file may hold a value of another type
// (edited by hand, or written by an older build): numbers, booleans and number-like texts
// convert; anything else, and any number that is not finite, takes the default.
std::optional<double> as_real(const ConfigValue& v) {
    double r = 0.0;
    switch (v.type) {
        case ConfigType::Int:
            r = double(v.i);
            break;
        case ConfigType::Real:
            r = v.r;
            break;
        case ConfigType::Bool:
            r = v.b ? 1.0 : 0.0;
            break;
        case ConfigType::Text: {
            const char* s = v.s.c_str();
            char* end = nullptr;
            r = std::strtod(s, &end);
            while (end && (*end == ' ' || *end == '\t')) ++end;
            if (end == s || !end || *end != '\0') return std::nullopt;
            break;
        }
    }
    if (!std::isfinite(r)) return std::nullopt;
    return r;
}

void warn_default(const ConfigFile& cfg, const char* section, const char* key, const ConfigValue& v,
                  const char* what) {
    log_warning(cfg.source + ": [" + section + "] " + key + " = " + v.to_text() + " is not " +
                what + "; using the default");
}

double stored_real(const ConfigFile& cfg, const char* section, const char* key, double fallback,
                   double lo, double hi) {
    const ConfigValue* v = cfg.find(section, key);
    if (!v) return fallback;
    std::optional<double> r = as_real(*v);
    if (!r) {
        warn_default(cfg, section, key, *v, "a number");
        return fallback;
    }
    return std::clamp(*r, lo, hi);
}

int stored_int(const ConfigFile& cfg, const char* section, const char* key, int fallback, int lo,
               int hi) {
    const ConfigValue* v = cfg.find(section, key);
    if (!v) return fallback;
    if (v->type == ConfigType::Int) return int(std::clamp<int64_t>(v->i, int64_t(lo), int64_t(hi)));
    std::optional<double> r = as_real(*v);
    if (!r) {
        warn_default(cfg, section, key, *v, "a number");
        return fallback;
    }
    // Clamped before the cut to an integer, so 1e300 cannot overflow it; 1.7 counts as 1.
    return int(std::trunc(std::clamp(*r, double(lo), double(hi))));
}

bool stored_bool(const ConfigFile& cfg, const char* section, const char* key, bool fallback) {
    const ConfigValue* v = cfg.find(section, key);
    if (!v) return fallback;
    if (v->type == ConfigType::Bool) return v->b;
    if (v->type == ConfigType::Text) {
        std::string t = v->s;
        for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (t == "true" || t == "on" || t == "yes") return true;
        if (t == "false" || t == "off" || t == "no") return false;
    }
    if (std::optional<double> r = as_real(*v)) return *r != 0.0;
    warn_default(cfg, section, key, *v, "true or false");
    return fallback;
}

std::string stored_text(const ConfigFile& cfg, const char* section, const char* key,
                        const std::string& fallback) {
    const ConfigValue* v = cfg.find(section, key);
    if (!v) return fallback;
    switch (v->type) {
        case ConfigType::Text:
            return v->s;
        case ConfigType::Bool:
            return fmt_bool(v->b);
        case ConfigType::Int:
            return std::to_string(v->i);
        case ConfigType::Real:
            return fmt_real(v->r);
    }
    return fallback;
}

// The sun's shadow layout as the log numbers it: one map, two splits, four splits.
int shadow_mode(const DirectionalLight& sun) {
    switch (sun.split_count()) {
        case 1:
            return 0;
        case 2:
            return 1;
        default:
            return 2;
    }
}

const char* tier_name(int t) {
    return t >= 0 && t < int(World::TIERS.size()) ? World::TIERS[size_t(t)] : "high";
}

}  // namespace

std::string World::_settings_path() const {
    return user_path("settings.cfg");
}

void World::_settings_load() {
    std::string path = _settings_path();
    if (path.empty()) return;
    ConfigFile cfg;
    // Missing: a first run. Damaged: the loader has warned with the line; either way the
    // fields keep what they hold and the file stays as it is until a change replaces it.
    if (!cfg.load(path).ok()) return;

    tier = stored_int(cfg, "video", "tier", 1, 0, 2);
    render_scale = stored_real(cfg, "video", "render_scale", 1.0, 0.5, 1.0);
    shadow_dist = stored_real(cfg, "video", "shadow_dist", 45.0, 10.0, 80.0);
    view_dist = stored_real(cfg, "video", "view_dist", 140.0, 60.0, 220.0);
    traffic_cap = stored_int(cfg, "video", "traffic_cap", 3, 0, 8);
    msaa = stored_int(cfg, "video", "msaa", 0, 0, 2);
    show_fps = stored_bool(cfg, "video", "show_fps", true);
    shadow_splits = stored_int(cfg, "video", "shadow_splits", 2, 1, 4);
    steer_sens = stored_real(cfg, "controls", "steer_sens", 1.0, 0.4, 2.0);
    control_mode = stored_text(cfg, "controls", "mode", "touch");
    mouse_sens = stored_real(cfg, "controls", "mouse_sens", 1.0, 0.2, 3.0);

    log_out(std::string("[set] loaded tier=") + tier_name(tier) + " sens=" + fmt_real(steer_sens) +
            " mode=" + control_mode);
}

void World::_settings_save() {
    ConfigFile cfg;
    cfg.set_int("video", "tier", tier);
    cfg.set_real("video", "render_scale", render_scale);
    cfg.set_real("video", "shadow_dist", shadow_dist);
    cfg.set_real("video", "view_dist", view_dist);
    cfg.set_int("video", "traffic_cap", traffic_cap);
    cfg.set_int("video", "msaa", msaa);
    cfg.set_bool("video", "show_fps", show_fps);
    cfg.set_int("video", "shadow_splits", shadow_splits);
    cfg.set_real("controls", "steer_sens", steer_sens);
    cfg.set_text("controls", "mode", control_mode);
    cfg.set_real("controls", "mouse_sens", mouse_sens);
    std::string path = _settings_path();
    // No data directory to write into counts as a failed write; the values stay in force.
    int err = path.empty() ? ENOENT : cfg.save(path);
    log_out(std::string("[set] saved tier=") + tier_name(tier) + " sens=" + fmt_real(steer_sens) +
            " mode=" + control_mode + " err=" + std::to_string(err));
}

void World::_apply_item_settings() {
    RenderSettings& rs = render_settings();
    rs.render_scale = float(render_scale);
    rs.msaa = msaa <= 0 ? 0 : msaa == 1 ? 2 : 4;

    int mode = -1;
    if (sun_node) {
        sun_node->shadow_max_distance = float(shadow_dist);
        // Never below 10 m, so always on: a sun made without shadows (NOSHADOW) gets them.
        sun_node->shadow_enabled = true;
        sun_node->shadow_splits = shadow_splits == 1 ? 1 : shadow_splits == 2 ? 2 : 4;
        mode = shadow_mode(*sun_node);
    }
    if (cam) cam->far = float(view_dist);

    // Hidden cars still drive, block and stop: only their drawing goes.
    int i = 0;
    for (TrafficCar& t : traffic) {
        if (t.node) t.node->set_visible(i < traffic_cap);
        ++i;
    }

    log_out(
        strprintf("[set] items scale=%.2f shadow=%.0f view=%.0f traffic=%d msaa=%d splits=%d "
                  "mode=%d fps=%s",
                  render_scale, shadow_dist, view_dist, traffic_cap, msaa, shadow_splits, mode,
                  show_fps ? "true" : "false"));
}

void World::_settings_apply() {
    if (env_node) {
        const TierFog& f = TIER_FOG[tier == 0 ? 0 : tier == 1 ? 1 : 2];
        env_node->environment.fog_density = f.density;
        env_node->environment.fog_aerial_perspective = f.aerial;
    }
    _apply_item_settings();
    log_out(std::string("[set] applied tier=") + tier_name(tier) + " shadow_dist=" +
            (sun_node ? fmt_float(sun_node->shadow_max_distance) : std::string("-1.0")));
}

void World::_settings_changed() {
    _settings_apply();
    _settings_save();
    _settings_refresh();
}

int World::_visible_traffic() const {
    int n = 0;
    for (const TrafficCar& t : traffic)
        if (t.node && t.node->visible()) ++n;
    return n;
}

}  // namespace orv
