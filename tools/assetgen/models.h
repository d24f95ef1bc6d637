// The generated models: five plain kit masses for the street-front buildings, four detailed
// library buildings (fronts on +z, sized for their street slots) and the hero car (nose on
// +z, wheels on y = 0). Each function builds the same model every time.
#pragma once

#include <string>

#include "tools/assetgen/mesh.h"

namespace orv::assetgen {

constexpr int KIT_COUNT = 5;
constexpr int LIBRARY_COUNT = 4;

struct LibraryFootprint {
    float w, d;  // along x (the street) and along z (into the plot)
};
// The width and depth each library building is made to.
LibraryFootprint library_footprint(int index);

Model make_kit_building(int index);                              // "building_N00" ...
Model make_library_building(int index, int texture_size = 256);  // "building_0" ...
Model make_hero_car();

}  // namespace orv::assetgen
