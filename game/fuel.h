// Fuel: burnt in proportion to the gas input, an empty tank stops forward driving (reverse
// still works, so the car can back up to a station), and standing slow near one of the two
// stations refills the tank. Runs after the speed law and before the move.
#pragma once

namespace orv {

constexpr double FUEL_MAX = 55.0;   // tank capacity, units
constexpr double FUEL_BURN = 0.02;  // units per second at full gas
constexpr double FUEL_START = 40.0;
constexpr double REFUEL_RADIUS = 11.0;  // m, the distance must be below this
constexpr double REFUEL_SPEED = 1.5;    // m/s, either direction, must be below this
constexpr double REFUEL_RATE = 9.0;     // units per second

struct Station {
    double x, z;
};
constexpr Station STATIONS[2] = {{-8.0, -30.0}, {8.0, 62.0}};

// Burn, out-of-fuel cut and refuelling for a car at (x, z) with this update's gas.
void fuel_step(double& fuel, bool& refuelling, double& car_speed, double gas, double x, double z,
               double dt);

}  // namespace orv
