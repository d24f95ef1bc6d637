/*
 * Checks the fuel rules by calling fuel_step directly on a small struct, with no World or scene.
 * Each call updates the tank, the refuelling flag and the speed in place, so state carries over
 * from step to step. The cases cover burning by gas, the speed cut on an empty tank, and filling
 * beside a station.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/fuel.h"

namespace orv {
namespace {

constexpr double DT = 1.0 / 60.0;

struct Car {
    double fuel = FUEL_START;
    bool refuelling = false;
    double speed = 0.0;
    double x = 0.0, z = 40.0;  // the start place, far from both stations
};

// Rounding the step count keeps a quotient that lands just under a whole number from losing a
// step.
void run(Car& c, double gas, double seconds) {
    int n = int(std::lround(seconds / DT));
    for (int i = 0; i < n; ++i) fuel_step(c.fuel, c.refuelling, c.speed, gas, c.x, c.z, DT);
}

// Full gas burns 0.02 a second, so 60 s burns 1.2 and half gas 0.6.
TEST(FuelBurn, ProportionalToGas) {
    struct Case {
        double gas, burnt;
    } cases[] = {{1.0, 1.2}, {0.5, 0.6}, {0.0, 0.0}};
    for (const Case& k : cases) {
        Car c;
        c.speed = 10.0;
        run(c, k.gas, 60.0);
        EXPECT_NEAR(FUEL_START - c.fuel, k.burnt, 1e-9) << k.gas;
        EXPECT_FALSE(c.refuelling);
    }
    // Against a wall the speed is 0 but the gas still burns.
    Car wall;
    run(wall, 1.0, 1.0);
    EXPECT_NEAR(FUEL_START - wall.fuel, 0.02, 1e-9);
}

TEST(FuelBurn, EmptyTankCutsForwardSpeedOnly) {
    Car c;
    c.fuel = 0.001;
    c.speed = 5.0;
    // One step of a whole second would burn 0.02, far more than the 0.001 left, so the clamp at 0
    // and the speed cut both happen in this call.
    fuel_step(c.fuel, c.refuelling, c.speed, 1.0, c.x, c.z, 1.0);
    EXPECT_EQ(c.fuel, 0.0);  // never below 0
    EXPECT_EQ(c.speed, 0.0);
    c.speed = -2.0;  // reversing still works
    fuel_step(c.fuel, c.refuelling, c.speed, 0.0, c.x, c.z, DT);
    EXPECT_EQ(c.speed, -2.0);
}

// Both limits are exclusive: 11.0 m away or 1.5 m/s in either direction is already too much. Half
// a second at 9 units a second adds 4.5, hence 14.5.
TEST(FuelRefuel, DistanceAndSpeedLimits) {
    struct Case {
        double dx, speed;
        bool refuels;
    } cases[] = {
        {10.9, 0.0, true},  {11.0, 0.0, false}, {10.9, 1.4, true},   {10.9, -1.4, true},
        {10.9, 1.5, false}, {0.0, 2.0, false},  {10.9, -1.5, false},
    };
    for (const Station& st : STATIONS) {
        for (const Case& k : cases) {
            Car c;
            c.fuel = 10.0;
            c.x = st.x + k.dx;
            c.z = st.z;
            c.speed = k.speed;
            fuel_step(c.fuel, c.refuelling, c.speed, 0.0, c.x, c.z, 0.5);
            EXPECT_EQ(c.refuelling, k.refuels) << st.z << " " << k.dx << " " << k.speed;
            EXPECT_NEAR(c.fuel, k.refuels ? 14.5 : 10.0, 1e-9);
        }
    }
}

TEST(FuelRefuel, FillsToTheBrimAndStaysRefuelling) {
    Car c;
    c.fuel = 0.0;
    c.x = -8.0;
    c.z = -30.0;
    run(c, 0.0, 6.0);
    // Six seconds give 54. The next 0.2 s would make 55.8, so the tank has to be held at its
    // maximum.
    EXPECT_LT(c.fuel, FUEL_MAX);
    run(c, 0.0, 0.2);
    EXPECT_EQ(c.fuel, FUEL_MAX);
    run(c, 0.0, 1.0);
    EXPECT_EQ(c.fuel, FUEL_MAX);
    EXPECT_TRUE(c.refuelling);
}

TEST(FuelRefuel, SeesTheSpeedAfterTheCut) {
    // An empty tank cuts 3 m/s to 0, so a car beside a station refuels on that update.
    Car c;
    c.fuel = 0.0;
    c.speed = 3.0;
    c.x = 8.0;
    c.z = 60.0;
    // Full gas takes nothing off the expected 0.9, which is the whole 9 x 0.1 gained in this step.
    fuel_step(c.fuel, c.refuelling, c.speed, 1.0, c.x, c.z, 0.1);
    EXPECT_TRUE(c.refuelling);
    EXPECT_NEAR(c.fuel, 0.9, 1e-12);
}

}  // namespace
}  // namespace orv
