// hero2: the lean close-up: two library buildings 8 m further up the street, no fog and no
// colour adjustment; saved to /downloads/renders/hero_lean.png at frame 3.
#include "programs/registry.h"
#include "programs/street_closeup.h"

ORV_PROGRAM(hero2, "the leaner close-up: two buildings, no fog, no colour adjustment") {
    std::vector<orv::CloseupSlot> slots;
    for (const orv::CloseupSlot& s : orv::closeup_library_slots())
        if (std::string(s.file) == "building_0.glb" || std::string(s.file) == "building_2.glb")
            slots.push_back(s);
    return orv::make_street_closeup({.slots = slots,
                                     .z_shift = 8.0,
                                     .fog = false,
                                     .adjustment = false,
                                     .shot_path = "/downloads/renders/hero_lean.png"});
}
