// Shared helpers of the io tests: a temporary folder removed afterwards, and file writing.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace orv_test {

// The folder lives exactly as long as the object, so a test that sets it as the resource root must
// reset that root before the object goes out of scope.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a literal.
        char tmpl[] = "/tmp/orv_io_XXXXXX";
        char* d = mkdtemp(tmpl);
        path = d ? d : "/tmp";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Binary mode and the string's own length keep NUL bytes and line ends exactly as given.
inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace orv_test
