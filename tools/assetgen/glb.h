// Writes a generated Model as a binary glTF (.glb) file: one node holding one mesh, one
// primitive per material, every array and every texture image in buffer 0 (so all of it
// lands in the file's binary chunk). Tangents are written for normal-mapped materials.
#pragma once

#include <string>

#include "tools/assetgen/mesh.h"

namespace orv::assetgen {

bool write_glb(const std::string& path, const Model& model);

}  // namespace orv::assetgen
