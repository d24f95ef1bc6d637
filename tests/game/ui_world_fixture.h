// Shared by the player-interface tests: a World on a bare SceneTree with a view size of the
// test's choosing, an empty resource root (or one the test writes into), its own user dir,
// and events delivered the way the App delivers them (Input state, handlers, controls).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/scene/tree.h"
#include "engine/ui/layer.h"
#include "game/world.h"

namespace orv_test {

class UiWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : {"STAGED", "NOCAR", "PEDS", "TESTS", "AUTODRIVE"}) unsetenv(v);
        char tmpl[] = "/tmp/orv_ui_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir + "/root/assets");
        std::filesystem::create_directories(dir + "/user");
        orv::clear_resource_cache();
        orv::set_resource_root(dir + "/root");
        orv::set_user_data_dir(dir + "/user");
        orv::Input::get().reset();
    }
    void TearDown() override {
        tree.reset();
        for (const char* v : {"STAGED", "NOCAR", "PEDS", "TESTS", "AUTODRIVE"}) unsetenv(v);
        orv::Input::get().reset();
        orv::Input::get().set_pointer_backend(nullptr);
        orv::set_resource_root("");
        orv::set_user_data_dir("");
        orv::clear_resource_cache();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A World built in full (every stage), its hero car a plain node, in a view of `view`.
    orv::World* make_world(orv::IVec2 view = {1280, 720}, bool with_car = true) {
        tree = std::make_unique<orv::SceneTree>();
        tree->set_view_size(view);
        auto w = std::make_unique<orv::World>();
        if (with_car)
            w->scene_loader = [](const std::string&) {
                return std::make_unique<orv::SpatialNode>("Car");
            };
        else
            w->scene_loader = nullptr;
        testing::internal::CaptureStdout();
        world = static_cast<orv::World*>(tree->set_root(std::move(w)));
        entry_out = testing::internal::GetCapturedStdout();
        return world;
    }

    void send(orv::InputEvent ev) { orv::deliver_input(*tree, ev); }
    void touch(bool down, int finger, orv::Vec2 at) { send(orv::touch_event(down, finger, at)); }
    void mouse(bool down, orv::Vec2 at, int button = 1) {
        send(orv::pointer_button_event(down, button, at));
    }
    // Runs n updates, returning what went to standard error.
    std::string frames(int n, double dt = 1.0 / 60.0) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; ++i) tree->process_frame(dt);
        return testing::internal::GetCapturedStderr();
    }
    // Centre of a touch button.
    orv::Vec2 centre(const std::string& prop) const {
        orv::Rect r = world->_btn_nodes.at(prop)->rect();
        return r.position + r.size * 0.5f;
    }

    std::string dir;
    std::unique_ptr<orv::SceneTree> tree;
    orv::World* world = nullptr;
    std::string entry_out;
};

}  // namespace orv_test
