// tinygltf's code, built into the fuzz targets with their instrumentation. Its default
// image loader is compiled in (the engine's headers name it) but never runs: the engine
// sets its own callback and decodes images itself.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
