// The hero car's single-track (bicycle) model: yaw rate and lateral velocity above walking
// pace, with longitudinal and lateral load transfer, load-sensitive grip and a saturating
// tyre curve. It keeps no motion state: the World passes yaw rate and lateral velocity in
// on every step and stores what comes back.
//
//   VehicleModel veh;
//   veh.load_reference(root);                  // once, before anything else
//   StepResult res = veh.step(vx, vy, r, delta, ax, dt);
//   double lock = veh.steer_lock_deg(speed);   // usable front-wheel lock, degrees
//
// Parameters come from data/vehicle_reference.json under the resource root, with built-in
// defaults for every key the file does not give.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/io/json.h"

namespace orv {

// The model's parameters: the fifteen numeric keys, plus what a reference file adds.
struct VehicleParams {
    std::map<std::string, double> values;   // always exactly the fifteen keys
    std::optional<std::string> class_name;  // set once a reference file has been read
    std::optional<Json> assumed;            // the file's "assumed_fields", carried only

    double get(const std::string& key) const;  // 0 for a key that is not there
    bool has(const std::string& key) const { return values.count(key) != 0; }
};

// Outcome of one step; "empty" until the World has made its first step.
struct StepResult {
    bool filled = false;
    double r = 0.0;        // yaw rate after the step, rad/s
    double vy = 0.0;       // lateral velocity after the step, m/s
    double alpha_f = 0.0;  // slip angles of the last substep, radians
    double alpha_r = 0.0;
    double fy_f = 0.0;  // axle lateral forces, N
    double fy_r = 0.0;
    double fz_f = 0.0;  // axle loads, N, never below 1
    double fz_r = 0.0;
    double mu_f = 0.0;  // effective friction per axle
    double mu_r = 0.0;
    double ay = 0.0;     // lateral acceleration from the tyre forces, m/s^2
    double r_cap = 0.0;  // yaw-rate limit that applied, rad/s

    bool empty() const { return !filled; }
    // Value by its report name ("r", "vy", "alpha_f", ...); none for an unknown name or
    // while empty.
    std::optional<double> get(const std::string& key) const;
};

class VehicleModel {
  public:
    static constexpr double G = 9.81;
    static constexpr const char* REFERENCE_PATH = "data/vehicle_reference.json";

    VehicleModel();

    VehicleParams p;
    std::string ref_source = "defaults";
    double _mu_nom = 0.94;
    double _peak = 0.0;
    double _ls = 0.15;

    // Resource root that load_reference() reads below; empty means the working directory.
    std::string root;

    // Resets the parameters to the defaults and reads the reference file; writes "[veh]".
    void load_reference();
    void load_reference(const std::string& resource_root);

    StepResult step(double vx, double vy, double r, double delta, double ax, double dt) const;

    double steer_lock_deg(double v) const;  // usable front-wheel lock, degrees
    double full_lock_deg() const;           // front-wheel angle at full steering lock
    double max_lat_accel() const;           // m/s^2
    double nominal_wheel_load() const;      // a quarter of the weight, N
    double mu_at(double fz) const;          // grip for a wheel load in N
    double curve(double alpha) const;       // normalised tyre force, -1..1
    double wheel_deg_for_lat(double v, double lat_mps2) const;

    // The fifteen keys with their built-in values, in the reference file's order.
    static const std::map<std::string, double>& defaults();
    // The plausible range of a parameter key (inclusive); values read outside it keep the
    // default, with a warning naming the key. None for a key that is not a parameter.
    static std::optional<std::pair<double, double>> range_of(const std::string& key);

  private:
    StepResult substep(double vx, double vy, double r, double delta, double ax, double hh) const;
    void apply_reference(const Json& doc);
};

}  // namespace orv
