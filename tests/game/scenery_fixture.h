// Shared by the scenery tests: the generated asset tree of the build, a temporary resource
// root to copy parts of it into (or to damage), and output capture around a stage.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"

namespace orv_test {

// The resource root the build generated beside the orvandel executable, or "".
inline std::string generated_root() {
    std::string bin = ORV_BINARY;
    return orv::find_resource_root(bin.substr(0, bin.rfind('/')));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempRoot {
  public:
    TempRoot() {
        char tmpl[] = "/tmp/orv_scenery_XXXXXX";
        char* d = mkdtemp(tmpl);
        path = d ? d : "/tmp/orv_scenery_fallback";
        std::filesystem::create_directories(path + "/assets");
    }
    ~TempRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Copies one file (path relative to the root) from another root.
    void copy_from(const std::string& other_root, const std::string& rel) {
        std::filesystem::path dst = path + "/" + rel;
        std::filesystem::create_directories(dst.parent_path());
        std::filesystem::copy_file(other_root + "/" + rel, dst,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void write(const std::string& rel, const std::string& bytes) {
        std::filesystem::path dst = path + "/" + rel;
        std::filesystem::create_directories(dst.parent_path());
        std::ofstream out(dst, std::ios::binary);
        out << bytes;
    }
    std::string path;
};

// Points the resource root somewhere for one test and forgets every decoded file around it,
// so a file missing in one test is not remembered as missing in the next.
class RootScope {
  public:
    explicit RootScope(const std::string& root) {
        orv::clear_resource_cache();
        orv::set_resource_root(root);
    }
    ~RootScope() {
        orv::set_resource_root("");
        orv::clear_resource_cache();
    }
};

}  // namespace orv_test
