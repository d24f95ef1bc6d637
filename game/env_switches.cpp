/*
 * Takes a snapshot of the environment with flags already reduced to bools and the other switches
 * kept as text, which real_or turns into a number when a caller asks.
 */
#include "game/env_switches.h"

#include "engine/core/env.h"

namespace orv {

EnvSwitches EnvSwitches::read() {
    EnvSwitches s;
    s.autodrive = env_flag("AUTODRIVE");
    s.staged = env_flag("STAGED");
    s.nocar = env_flag("NOCAR");
    s.peds = env_flag("PEDS");
    s.noao = env_flag("NOAO");
    s.skyphoto = env_flag("SKYPHOTO");
    s.noshadow = env_flag("NOSHADOW");
    s.amb = env_get("AMB");
    s.exp = env_get("EXP");
    s.sun = env_get("SUN");
    s.boot_shot = env_get("BOOT_SHOT");
    s.tests = env_get("TESTS");
    s.steer_kmh = env_get("STEER_KMH");
    return s;
}

float EnvSwitches::real_or(const std::string& text, float fallback) {
    // Only empty text selects the fallback, so "0" gives 0, not the default.
    return text.empty() ? fallback : float(parse_real_lenient(text));
}

}  // namespace orv
