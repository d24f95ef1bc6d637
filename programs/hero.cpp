// hero: a close-up of the street with the four library buildings and a low-poly car,
// saved to /downloads/renders/hero_frame.png at frame 3. FOG sets the fog density.
#include "programs/registry.h"
#include "programs/street_closeup.h"

ORV_PROGRAM(hero, "street close-up with the library buildings and a low-poly car (FOG)") {
    return orv::make_street_closeup(
        {.slots = orv::closeup_library_slots(), .shot_path = "/downloads/renders/hero_frame.png"});
}
