// Fuzzes the world's scene package reader (data/world.json): a list of files to decode.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/io/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto pkg = orv::parse_scene_package(std::string(reinterpret_cast<const char*>(data), size),
                                        "data/world.json", &error);
    if (!pkg && error.empty()) std::abort();  // a refusal says why
    return 0;
}
