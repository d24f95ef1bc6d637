// The data files of the resource tree: the vehicle reference figures the dynamics model
// reads, the extra gamepad mappings for pads whose layout SDL does not know or gets wrong,
// and the world package: the list of files the world reads, which the boot screen decodes
// in the background before the build stages run.
#pragma once

#include <string>

namespace orv::assetgen {

std::string vehicle_reference_json();
std::string pad_mappings_json();
std::string world_package_json();

}  // namespace orv::assetgen
