// Moving the hero car over the ground plane: its footprint for a heading, the free test
// against static and moving footprints, the per-axis move (x first, then z; a refused axis
// keeps its coordinate), the response to a hit, and the street wrap behind a fade to black.
// Pure functions over plain values; the World's _move_car, _free and wrap step call them.
#pragma once

#include <vector>

#include "game/footprint.h"

namespace orv {

constexpr double CAR_HALF_X = 0.95;      // half width of the hero car's body, m
constexpr double CAR_HALF_Z = 2.3;       // half length, m
constexpr double FADE_TIME = 0.15;       // s, for the fade out and again for the fade in
constexpr double STREET_END = 96.0;      // passing z = +-96 starts the wrap
constexpr double REENTRY_Z = 94.0;       // and the car comes back in at -+94
constexpr double HIT_MIN_STEP = 0.0001;  // a refused step this short is no hit
constexpr double STREET_EDGE_X = 9.0;    // the sidewalks' outer edges, x = +-9: the street

// The axis-aligned rectangle around the car's 1.9 m x 4.6 m body turned by heading.
Footprint car_footprint(double x, double z, double heading);

// May a car whose footprint would be `me` stand there, given its footprint `here` where it
// stands now? A static footprint blocks any overlap deeper than the car has where it stands,
// so a car that turned into a wall can slide along it or back out but never drive further in;
// a moving one blocks only if it does not already overlap the car where it stands, so the car
// can always drive out of a traffic car that has run into it.
bool footprint_free(const Footprint& me, const Footprint& here,
                    const std::vector<Footprint>& blockers,
                    const std::vector<Footprint>& dyn_blockers);

struct MoveResult {
    double x = 0.0, z = 0.0;  // where the car ends up
    bool hit = false;         // a step longer than HIT_MIN_STEP was refused on an axis
    double ratio = 0.0;       // distance moved / distance asked for, 0 for a tiny step
};

// Moves (x, z) by (step_x, step_z), x axis first and then z at the new x.
MoveResult move_with_collision(double x, double z, double heading, double step_x, double step_z,
                               const std::vector<Footprint>& blockers,
                               const std::vector<Footprint>& dyn_blockers);

// After a hit: a glancing blow keeps the speed, a scrape costs 1.5 % per update, a nearly
// head-on blow stops the car and kills the lateral velocity.
void apply_hit_response(double ratio, double& car_speed, double& car_vy);

// The wrap and fade state machine: 0 driving, 1 fading out (z held at the street end),
// 2 fading in after the jump to the other end.
struct WrapState {
    int wrap_state = 0;
    double fade = 0.0;
};

// Advances the wrap by dt for a car at z (changed in place).
void wrap_step(WrapState& w, double& z, double dt);

}  // namespace orv
