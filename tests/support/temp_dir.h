// A folder of its own under /tmp for one test, removed with everything in it when the
// object goes:
//
//   orv::test::TempDir tmp_{"orv_boot_run"};   // /tmp/orv_boot_run_XXXXXX
//   std::string dir_ = tmp_.path();
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace orv::test {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix) {
        std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
        if (mkdtemp(tmpl.data()))
            path_ = tmpl;
        else
            ADD_FAILURE() << "cannot make a folder like " << tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty() && std::filesystem::remove_all(path_, ec) == static_cast<uintmax_t>(-1))
            ADD_FAILURE() << "cannot remove " << path_ << ": " << ec.message();
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace orv::test
