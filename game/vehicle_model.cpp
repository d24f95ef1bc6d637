/*
 * Overlays the built-in car parameters with checked values from a JSON reference, then uses them
 * to turn steering angle and speed into tyre forces, yaw rate and lateral velocity. Loading starts
 * from the defaults and replaces a value only when the new one passes its checks, so a bad entry
 * costs that one key. Grip, peak slip angle and load sensitivity are also cached in members, which
 * have to be refreshed whenever the parameters change. The stepping methods are const and read
 * those parameters, so loading belongs before the first step.
 */
#include "game/vehicle_model.h"

#include <algorithm>
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/io/paths.h"

namespace orv {

namespace {

// A JSON value "as text": strings as they stand, numbers, booleans and null in their JSON
// form. Arrays and objects are refused rather than printed: a file nesting them a hundred
// thousand deep would take the printer's recursion down with it.
std::optional<std::string> as_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_structured()) return std::nullopt;
    return v.dump();
}

// Numbers and booleans count as text here, so an "active_class" of 3 selects the class named "3".
// Only arrays and objects lead to the warning and the fallback.
std::string text_or(const Json& v, const char* what, const std::string& fallback) {
    if (std::optional<std::string> t = as_text(v)) return *t;
    log_warning(std::string("vehicle reference: \"") + what + "\" is not text; \"" + fallback +
                "\" used");
    return fallback;
}

// What a road vehicle can plausibly have. A value outside keeps the default: a mass of
// 1e308 is finite, yet m * G overflows and the next step turns the car into NaN. The
// divisors (mass, wheelbase, track, inertia) stay well away from zero.
struct KeyRange {
    const char* key;
    double lo, hi;
};
constexpr KeyRange KEY_RANGES[] = {
    {"mass_kg", 100.0, 50000.0},
    {"front_weight_fraction", 0.1, 0.9},
    {"wheelbase_m", 0.5, 10.0},
    {"track_m", 0.5, 5.0},
    {"cg_height_m", 0.05, 3.0},
    {"yaw_inertia_kgm2", 10.0, 1.0e6},
    {"tyre_grip_mu", 0.0, 3.0},
    {"tyre_peak_slip_deg", 0.0, 45.0},
    {"tyre_load_sensitivity", 0.0, 1.0},
    {"steering_ratio", 0.0, 100.0},  // below 1 counts as 1 for the lock
    {"brake_decel_mps2", 0.1, 50.0},
    {"zero_to_100_s", 0.5, 200.0},
    {"brake_100_0_m", 1.0, 1000.0},
    {"top_speed_kmh", 10.0, 1000.0},
    {"slalom_kmh", 1.0, 500.0},
};

// "assumed_fields" is carried, never read: a text or a flat list is kept, anything nested
// is dropped so that it is neither copied nor printed.
bool flat(const Json& v) {
    if (!v.is_structured()) return true;
    // An object is refused even when it is empty; only an array gets its elements examined.
    if (!v.is_array()) return false;
    for (const Json& e : v)
        if (e.is_structured()) return false;
    return true;
}

}  // namespace

std::optional<std::pair<double, double>> VehicleModel::range_of(const std::string& key) {
    for (const KeyRange& r : KEY_RANGES)
        if (key == r.key) return std::make_pair(r.lo, r.hi);
    return std::nullopt;
}

double VehicleParams::get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? 0.0 : it->second;
}

std::optional<double> StepResult::get(const std::string& key) const {
    // Before the first step the fields hold zeros that were never computed, so none is returned
    // instead of a misleading 0.
    if (!filled) return std::nullopt;
    const std::pair<const char*, double> table[] = {
        {"r", r},       {"vy", vy},     {"alpha_f", alpha_f}, {"alpha_r", alpha_r},
        {"fy_f", fy_f}, {"fy_r", fy_r}, {"fz_f", fz_f},       {"fz_r", fz_r},
        {"mu_f", mu_f}, {"mu_r", mu_r}, {"ay", ay},           {"r_cap", r_cap},
    };
    for (const auto& [name, value] : table)
        if (key == name) return value;
    return std::nullopt;
}

const std::map<std::string, double>& VehicleModel::defaults() {
    static const std::map<std::string, double> d = {
        {"mass_kg", 1619.0},
        {"front_weight_fraction", 0.498},
        {"wheelbase_m", 2.851},
        {"track_m", 1.58},
        {"cg_height_m", 0.55},
        {"yaw_inertia_kgm2", 2530.0},
        {"tyre_grip_mu", 0.94},
        {"tyre_peak_slip_deg", 8.0},
        {"tyre_load_sensitivity", 0.15},
        {"steering_ratio", 15.0},
        {"brake_decel_mps2", 11.5},
        {"zero_to_100_s", 5.7},
        {"brake_100_0_m", 33.6},
        {"top_speed_kmh", 250.0},
        {"slalom_kmh", 66.8},
    };
    return d;
}

// Makes the model usable before any file is read. Without the cached values _peak would stay at 0
// and curve() would give no tyre force at all.
VehicleModel::VehicleModel() {
    p.values = defaults();
    _mu_nom = p.get("tyre_grip_mu");
    _peak = deg_to_rad(p.get("tyre_peak_slip_deg"));
    _ls = p.get("tyre_load_sensitivity");
}

void VehicleModel::load_reference(const std::string& resource_root) {
    root = resource_root;
    load_reference();
}

void VehicleModel::load_reference() {
    // Starting from the defaults on every load keeps values of an earlier file from surviving in
    // keys the new one leaves out.
    p.values = defaults();
    p.class_name.reset();
    p.assumed.reset();

    std::string path = root.empty() ? std::string(REFERENCE_PATH) : root + "/" + REFERENCE_PATH;
    // Anything but an object (garbage, an array, a number, a file over the JSON size cap)
    // leaves the defaults, quietly.
    Json doc = read_json_file(absolute_path(path));
    if (doc.is_object()) apply_reference(doc);

    // Refreshed after the file has been applied, since mu_at() and curve() read these copies and
    // not the map. The file gives the peak slip in degrees; curve() works in radians.
    _mu_nom = p.get("tyre_grip_mu");
    _peak = deg_to_rad(p.get("tyre_peak_slip_deg"));
    _ls = p.get("tyre_load_sensitivity");

    log_out("[veh] reference=" + ref_source + " car=" + p.class_name.value_or("?") +
            " mass=" + fmt_real(p.get("mass_kg")) + " wb=" + fmt_real(p.get("wheelbase_m")) +
            " mu=" + fmt_real(_mu_nom) + " ratio=" + fmt_real(p.get("steering_ratio")) +
            " lat_g_max=" + fmt_real(p.get("tyre_grip_mu")));
}

void VehicleModel::apply_reference(const Json& doc) {
    auto source = doc.find("source");
    ref_source = source == doc.end() ? "unknown" : text_or(*source, "source", "unknown");

    // Static so that the references below can bind to it and outlive the statement. An absent or
    // malformed section then behaves like an empty object, and the lookups need no special case.
    static const Json EMPTY = Json::object();
    auto classes_it = doc.find("classes");
    const Json& classes =
        (classes_it != doc.end() && classes_it->is_object()) ? *classes_it : EMPTY;
    if (classes_it != doc.end() && !classes_it->is_object())
        log_warning("vehicle reference: \"classes\" is not an object; defaults used");

    auto active = doc.find("active_class");
    std::string key = active == doc.end() ? "sedan" : text_or(*active, "active_class", "sedan");

    auto row_it = classes.find(key);
    const Json& row = (row_it != classes.end() && row_it->is_object()) ? *row_it : EMPTY;
    if (row_it != classes.end() && !row_it->is_object())
        log_warning("vehicle reference: class \"" + key + "\" is not an object; defaults used");

    for (auto it = row.begin(); it != row.end(); ++it) {
        const std::string& name = it.key();
        // Unknown keys are skipped, which keeps the map at its fixed set of keys. A null silently
        // means "use the default".
        if (!p.has(name) || it->is_null()) continue;
        if (!it->is_number()) {
            log_warning("vehicle reference: " + name + " is not a number; default kept");
            continue;
        }
        double v = it->get<double>();
        auto range = range_of(name);
        // Both ends of the range are accepted: a mass of exactly 100 passes, 99.9 keeps the
        // default.
        if (!std::isfinite(v) || (range && (v < range->first || v > range->second))) {
            log_warning("vehicle reference: " + name + " = " + it->dump() + " is outside " +
                        fmt_real(range ? range->first : 0.0) + " .. " +
                        fmt_real(range ? range->second : 0.0) + "; default kept");
            continue;
        }
        p.values[name] = v;
    }

    // The class key stands in for a missing display name, even when no such class was found and
    // the defaults are in use.
    auto name = row.find("name");
    p.class_name = name == row.end() ? key : text_or(*name, "name", key);

    auto assumed = doc.find("assumed_fields");
    if (assumed != doc.end() && !flat(*assumed))
        log_warning("vehicle reference: \"assumed_fields\" is nested; not kept");
    p.assumed = (assumed == doc.end() || !flat(*assumed)) ? Json::array() : *assumed;
}

double VehicleModel::nominal_wheel_load() const {
    return p.get("mass_kg") * G / 4.0;
}

// Grip falls linearly as load rises above nominal. With the defaults nominal is about 3971 N, so a
// wheel at twice that gets 0.94 * (1 - 0.15) = 0.799. The result stays within 0.55 to 1.2 times
// the nominal grip.
double VehicleModel::mu_at(double fz) const {
    double ratio = fz / nominal_wheel_load();
    double mu = _mu_nom * (1.0 - _ls * (ratio - 1.0));
    double lo = 0.55 * _mu_nom;
    double hi = 1.2 * _mu_nom;
    // std::clamp needs its bounds in order, and a negative _mu_nom would swap them.
    return std::clamp(mu, std::min(lo, hi), std::max(lo, hi));
}

double VehicleModel::curve(double alpha) const {
    // A peak near zero would make the division below blow up, so such a tyre gives no lateral
    // force.
    if (_peak <= 0.0001) return 0.0;
    const double C = 1.4;
    // B places the maximum exactly at _peak: there B * alpha is tan(PI / 2C), the atan gives PI /
    // 2C, and the sine of PI / 2 is 1. Beyond the peak the force falls off, towards about 0.81 for
    // very large angles.
    double B = std::tan(PI / (2.0 * C)) / _peak;
    return std::sin(C * std::atan(B * alpha));
}

double VehicleModel::max_lat_accel() const {
    return p.get("tyre_grip_mu") * G;
}

double VehicleModel::full_lock_deg() const {
    // One full turn of the steering wheel divided by the ratio: 360 / 15 = 24 degrees. The floor
    // of 1 prevents a division by zero and limits the result to 360.
    return 360.0 / std::max(p.get("steering_ratio"), 1.0);
}

double VehicleModel::steer_lock_deg(double v) const {
    double vv = std::fabs(v);
    double full = full_lock_deg();
    if (vv < 1.0) return full;
    // The angle whose steady turn on this wheelbase uses all the lateral grip. At 20 m/s the
    // defaults give atan(9.22 * 2.851 / 400), about 3.8 degrees; below roughly 7.7 m/s the full 24
    // applies.
    double grip = rad_to_deg(std::atan(max_lat_accel() * p.get("wheelbase_m") / (vv * vv)));
    return std::min(full, grip);
}

// Steering-wheel angle, not front-wheel angle, for a steady turn at the given lateral
// acceleration: 4 m/s^2 at 20 m/s needs about 1.6 degrees at the wheels, times 15 is 24.5. The
// sign follows lat_mps2, and no lock is applied. Below 1 m/s it returns 0, as v * v would send the
// angle towards 90 degrees.
double VehicleModel::wheel_deg_for_lat(double v, double lat_mps2) const {
    if (std::fabs(v) < 1.0) return 0.0;
    return rad_to_deg(std::atan(lat_mps2 * p.get("wheelbase_m") / (v * v))) *
           p.get("steering_ratio");
}

StepResult VehicleModel::step(double vx, double vy, double r, double delta, double ax,
                              double dt) const {
    // Four shorter steps keep the explicit integration steadier than one long one. Speed, steering
    // and ax are held constant across them, while yaw rate and lateral velocity feed from each
    // into the next.
    double hh = dt / 4.0;
    StepResult res;
    for (int i = 0; i < 4; ++i) {
        res = substep(vx, vy, r, delta, ax, hh);
        r = res.r;
        vy = res.vy;
    }
    return res;
}

StepResult VehicleModel::substep(double vx, double vy, double r, double delta, double ax,
                                 double hh) const {
    const double m = p.get("mass_kg");
    const double L = p.get("wheelbase_m");
    const double tr = p.get("track_m");
    const double h = p.get("cg_height_m");
    const double Iz = p.get("yaw_inertia_kgm2");
    const double fw = p.get("front_weight_fraction");

    const double b = L * fw;  // centre of mass back to the rear axle
    const double a = L - b;   // forward to the front axle

    // Positive ax moves load from the front axle to the rear, and the two always add up to m * G
    // here. With the defaults the front reaches zero at about 25 m/s^2.
    double fz_f = m * G * b / L - m * ax * h / L;
    double fz_r = m * G * a / L + m * ax * h / L;

    const double v_safe = std::max(std::fabs(vx), 0.5);

    // The lateral acceleration is estimated from the incoming yaw rate because the tyre forces
    // that determine it depend on these loads. The transfer is split 55 to 45 between front and
    // rear.
    const double ay_est = vx * r;
    const double lat_f = m * ay_est * h * 0.55 / tr;
    const double lat_r = m * ay_est * h * 0.45 / tr;

    // Grip from the loads before the 1 N floor: each axle is the mean of its two wheels.
    const double mu_f =
        0.5 * (mu_at(std::max(fz_f / 2.0 - lat_f, 1.0)) + mu_at(std::max(fz_f / 2.0 + lat_f, 1.0)));
    const double mu_r =
        0.5 * (mu_at(std::max(fz_r / 2.0 - lat_r, 1.0)) + mu_at(std::max(fz_r / 2.0 + lat_r, 1.0)));

    // Floored only now, so the grip above saw the real transfer; from here on a lifted axle
    // carries 1 N instead of a negative load that would reverse its force.
    fz_f = std::max(fz_f, 1.0);
    fz_r = std::max(fz_r, 1.0);

    // Slip is the steering angle minus the direction in which the axle travels; the rear does not
    // steer. The 0.5 m/s floor on speed keeps tiny sideways motion near standstill from reading as
    // a huge angle.
    const double alpha_f = delta - std::atan2(vy + a * r, v_safe);
    const double alpha_r = -std::atan2(vy - b * r, v_safe);

    const double fy_f = mu_f * fz_f * curve(alpha_f);
    const double fy_r = mu_r * fz_r * curve(alpha_r);

    const double cd = std::cos(delta);
    const double mz = a * fy_f * cd - b * fy_r;
    const double ay = (fy_f * cd + fy_r) / m;
    // The vx * r term comes from measuring vy in the car's own turning frame.
    const double vy_dot = ay - vx * r;

    // Yaw rate at which the turn would need all the lateral grip: 9.22 / 20 = 0.46 rad/s at 20
    // m/s. The floor of 1 m/s avoids dividing by zero.
    const double r_cap = max_lat_accel() / std::max(std::fabs(vx), 1.0);

    StepResult res;
    res.filled = true;
    // Both updates use the state from the start of the substep, so their order does not matter.
    // The forces and ay reported below belong to that starting state too, not to the clamped
    // result.
    res.r = std::clamp(r + (mz / Iz) * hh, -r_cap, r_cap);
    res.vy = std::clamp(vy + vy_dot * hh, -25.0, 25.0);
    res.alpha_f = alpha_f;
    res.alpha_r = alpha_r;
    res.fy_f = fy_f;
    res.fy_r = fy_r;
    res.fz_f = fz_f;
    res.fz_r = fz_r;
    res.mu_f = mu_f;
    res.mu_r = mu_r;
    res.ay = ay;
    res.r_cap = r_cap;
    return res;
}

}  // namespace orv
