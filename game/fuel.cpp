/*
 * Runs one update of a car's fuel on state the caller lends by reference: burning first, then the
 * empty-tank stop, then refuelling at a station.
 */
#include "game/fuel.h"

#include <algorithm>
#include <cmath>

#include "game/world.h"

namespace orv {

void fuel_step(double& fuel, bool& refuelling, double& car_speed, double gas, double x, double z,
               double dt) {
    if (gas > 0.0 && fuel > 0.0) fuel = std::max(fuel - FUEL_BURN * gas * dt, 0.0);
    // Comes before the station check, so a car that runs dry beside a station already has zero
    // speed there and refills in the same update.
    if (fuel <= 0.0 && car_speed > 0.0) car_speed = 0.0;

    refuelling = false;
    for (const Station& st : STATIONS) {
        // The stations are over 90 m apart, so at most one can add fuel per update.
        if (std::hypot(x - st.x, z - st.z) < REFUEL_RADIUS && std::fabs(car_speed) < REFUEL_SPEED) {
            refuelling = true;
            fuel = std::min(fuel + REFUEL_RATE * dt, FUEL_MAX);
        }
    }
}

}  // namespace orv

// ---- the World's fuel step -----------------------------------------------------------------

namespace orv {

static_assert(World::FUEL_MAX == FUEL_MAX && World::FUEL_BURN == FUEL_BURN);

void World::_fuel_step(double gas, double dt) {
    if (!car) return;
    Vec3 pos = car->position();
    fuel_step(fuel, _refuelling, car_speed, gas, pos.x, pos.z, dt);
}

}  // namespace orv
