// Fuzzes glTF loading (.glb and .gltf from memory): decoding, then what the game does with
// a loaded scene (its bounds and an instance in the node tree).
#include <cstdint>
#include <string>

#include "engine/io/gltf_scene.h"
#include "engine/scene/spatial_node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto scene = orv::decode_gltf(data, size, "", "fuzz", &error);
    if (!scene) return 0;
    volatile float sink = scene->bounds().size.x;
    (void)sink;
    auto node = scene->instantiate();
    return node ? 0 : 1;
}
