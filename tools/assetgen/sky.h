// The clear noon sky panorama: an equirectangular image (longitude across, latitude down)
// with a deep blue zenith, a pale hazy horizon, the sun high in the south-west with its glow,
// and a soft grey-brown ground haze below the horizon.
#pragma once

#include "tools/assetgen/image.h"

namespace orv::assetgen {

Image make_sky(int width, int height);

}  // namespace orv::assetgen
