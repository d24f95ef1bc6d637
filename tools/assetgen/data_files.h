// The two data files of the resource tree: the vehicle reference figures the dynamics model
// reads, and the extra gamepad mappings for pads whose layout SDL does not know or gets wrong.
#pragma once

#include <string>

namespace orv::assetgen {

std::string vehicle_reference_json();
std::string pad_mappings_json();

}  // namespace orv::assetgen
