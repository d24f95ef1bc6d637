// The lean street scene of the close-up programs `hero` and `hero2`: sky, sun, road,
// sidewalks and kerbs, library buildings set on the building line, a low-poly car and a
// camera looking up the street at it. Built at once on entry; at frame 3 the picture is
// saved and the program quits. Lines go to standard error under "[hero]".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/spatial_node.h"

namespace orv {

struct CloseupSlot {
    const char* file;
    double side, z, off;
};

struct CloseupOptions {
    std::vector<CloseupSlot> slots;
    double z_shift = 0.0;    // added to every slot's z
    bool fog = true;         // fog on (its values are set either way)
    bool adjustment = true;  // saturation and contrast
    std::string shot_path;   // under /downloads/renders/
};

std::unique_ptr<SpatialNode> make_street_closeup(CloseupOptions options);

// Every library slot in table order: file, side, z and off of the world's four.
std::vector<CloseupSlot> closeup_library_slots();

}  // namespace orv
