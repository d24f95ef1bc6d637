#pragma once
// The normal, roughness and occlusion maps of a surface read as one map: one texture fetch
// per pixel where three were.

#include <memory>

#include "engine/core/math.h"
#include "engine/material/material.h"

namespace orv {

class Texture;

// The weights of a map's channels that give the value a material reads from it: one channel,
// or the mean of the colour for grey. A one-channel map is grey: each of its colour channels
// is that one.
Vec4 channel_weights(TextureChannel c, const Texture* map);

// Whether the material's normal, roughness and occlusion maps can be read as one: all three
// are there, plain values (not sRGB), of one size, each with its chain of smaller levels,
// read through one uv set, and the normal map has x, y and z.
bool data_maps_packable(const SurfaceMaterial& m);

// The three maps as one: red and green hold x and y of the normal made unit length (z
// follows from them), blue the roughness, alpha the occlusion, each as the material reads it
// from its own map, level by level. Null when the maps cannot be packed. The packed map
// reads its pixels again from the three maps when it has let its own go.
std::shared_ptr<Texture> pack_data_maps(const SurfaceMaterial& m);

}  // namespace orv
