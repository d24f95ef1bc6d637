// The environment switches the game reads, each with what it does. They are read once, when
// the World (or the Boot) is made, into an EnvSwitches value; nothing reads the environment
// again while the game runs, so a switch cannot change under a running street.
//
//   World w;                                  // w.env holds the switches as they were
//   if (w.env.nocar) ...;                      // never env_flag("NOCAR") in game code
//
// Flags are on only for "1"; the numbers (AMB, EXP, SUN) are read leniently ("1.3abc" is
// 1.3) and apply only when set and non-empty, their text kept for the log lines.
#pragma once

#include <string>

namespace orv {

struct EnvSwitches {
    bool autodrive =
        false;  // AUTODRIVE: the car drives itself (gas, a steady steer); no device is read
    bool staged = false;  // STAGED: the World builds no stage itself on entry; its owner runs them
    bool nocar = false;   // NOCAR: neither the hero car nor the parked cars are built
    bool peds = false;    // PEDS: the pedestrians are built (stage 13) and walk
    bool noao = false;    // NOAO: the street-front buildings get no ambient-occlusion maps
    bool skyphoto = false;  // SKYPHOTO: the sky is the panorama photo where it loads
    bool noshadow = false;  // NOSHADOW: the sun casts no shadows
    std::string amb;        // AMB: the ambient light's energy instead of 0.72
    std::string exp;        // EXP: the exposure instead of 0.45
    std::string sun;        // SUN: the sun's energy instead of 0.85
    std::string boot_shot;  // BOOT_SHOT: the Boot saves a picture of its last frame to this path
    std::string tests;  // TESTS: the scripted test mode's name; set at all, collisions are logged
    std::string steer_kmh;  // STEER_KMH: the speed the "steer" test mode holds, km/h

    // The switches as the environment holds them now.
    static EnvSwitches read();
    // A number switch's value where it is set, else the fallback.
    static float real_or(const std::string& text, float fallback);
};

}  // namespace orv
