// Shared by the settings tests: an empty resource root and a data directory of the test's
// own, a whole World (stand-in hero car) built in a tree, the "[set]" lines of what ran,
// and the process-wide renderer settings put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/format.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/io/text_file.h"
#include "engine/render/render_settings.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/tree.h"
#include "game/world.h"
#include "tests/support/tagged_lines.h"

namespace orv_test {

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : {"STAGED", "NOCAR", "NOSHADOW", "TESTS", "PEDS"}) unsetenv(v);
        char tmpl[] = "/tmp/orv_settings_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        orv::set_resource_root(dir);
        orv::set_user_data_dir(dir);
        orv::render_settings() = orv::RenderSettings{};
        orv::Input::get().reset();
        path = orv::user_path("settings.cfg");
        ASSERT_FALSE(path.empty());
    }
    void TearDown() override {
        orv::set_write_hook(nullptr);
        orv::render_settings() = orv::RenderSettings{};
        orv::Input::get().reset();
        orv::Input::get().set_pointer_backend(nullptr);
        unsetenv("NOSHADOW");
        unsetenv("STAGED");
        orv::set_resource_root("");
        orv::set_user_data_dir("");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void put(const std::string& text) { ASSERT_TRUE(orv::write_text_file_atomic(path, text)); }
    std::string file() const { return orv::read_text_file(path).value_or("<none>"); }
    bool file_there() const { return std::filesystem::exists(path); }

    // A World with a stand-in car entered in `tree` (so built, unless staged); `out` gets the
    // "[set]" lines its entry printed, `err` what went to standard error.
    orv::World* enter(orv::SceneTree& tree, bool staged = false) {
        auto w = std::make_unique<orv::World>();
        w->staged = staged;
        w->scene_loader = [](const std::string&) {
            return std::make_unique<orv::SpatialNode>("Car");
        };
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto* world = static_cast<orv::World*>(tree.set_root(std::move(w)));
        out = set_lines(testing::internal::GetCapturedStdout());
        err = testing::internal::GetCapturedStderr();
        return world;
    }

    // Runs f with standard output and error captured into `out` ("[set]" lines only) and `err`.
    template <class F>
    void quietly(F&& f) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        f();
        out = set_lines(testing::internal::GetCapturedStdout());
        err = testing::internal::GetCapturedStderr();
    }

    static std::string set_lines(const std::string& text) {
        return orv::test::tagged_lines(text, "[set]");
    }

    std::string dir, path, out, err;
};

}  // namespace orv_test
