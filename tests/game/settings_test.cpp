// The player's settings: defaults, what a stored file loads as (clamps, conversions, values
// that are not finite), damaged files, the written file and its round trip, failed and
// interrupted writes, and what stage 17 and every later change apply to the renderer, the
// sun, the fog, the camera and the traffic.
#include <cerrno>
#include <cmath>

#include "tests/game/settings_fixture.h"
#include "tests/support/killed_write.h"

namespace orv {
namespace {

using orv_test::SettingsTest;

const char* const DEFAULT_FILE =
    "[video]\ntier = 1\nrender_scale = 1.0\nshadow_dist = 45.0\nview_dist = 140.0\n"
    "traffic_cap = 3\nmsaa = 0\nshow_fps = true\nshadow_splits = 2\n\n"
    "[controls]\nsteer_sens = 1.0\nmode = \"touch\"\nmouse_sens = 1.0\n";

void expect_defaults(const World& w, const std::string& why) {
    EXPECT_EQ(w.tier, 1) << why;
    EXPECT_DOUBLE_EQ(w.render_scale, 1.0) << why;
    EXPECT_DOUBLE_EQ(w.shadow_dist, 45.0) << why;
    EXPECT_DOUBLE_EQ(w.view_dist, 140.0) << why;
    EXPECT_EQ(w.traffic_cap, 3) << why;
    EXPECT_EQ(w.msaa, 0) << why;
    EXPECT_TRUE(w.show_fps) << why;
    EXPECT_EQ(w.shadow_splits, 2) << why;
    EXPECT_DOUBLE_EQ(w.steer_sens, 1.0) << why;
    EXPECT_EQ(w.control_mode, "touch") << why;
    EXPECT_DOUBLE_EQ(w.mouse_sens, 1.0) << why;
}

TEST_F(SettingsTest, WithoutAFileTheDefaultsAreAppliedAndNothingIsWritten) {
    SceneTree tree;
    World* w = enter(tree);
    expect_defaults(*w, "no file");
    // No "[set] loaded" line: there was nothing to load. Stage 17 applied the defaults.
    EXPECT_EQ(out,
              "[set] items scale=1.00 shadow=45 view=140 traffic=3 msaa=0 splits=2 mode=1 "
              "fps=true\n"
              "[set] applied tier=mid shadow_dist=45.0\n");
    EXPECT_FLOAT_EQ(render_settings().render_scale, 1.0f);
    EXPECT_EQ(render_settings().msaa, 0);
    ASSERT_NE(w->sun_node, nullptr);
    EXPECT_TRUE(w->sun_node->shadow_enabled);
    EXPECT_FLOAT_EQ(w->sun_node->shadow_max_distance, 45.0f);
    EXPECT_EQ(w->sun_node->split_count(), 2);
    ASSERT_NE(w->cam, nullptr);
    EXPECT_FLOAT_EQ(w->cam->far, 140.0f);
    ASSERT_NE(w->env_node, nullptr);
    EXPECT_FLOAT_EQ(w->env_node->environment.fog_density, 0.0034f);
    EXPECT_FLOAT_EQ(w->env_node->environment.fog_aerial_perspective, 0.45f);
    for (int i = 0; i < 30; ++i) tree.process_frame(1.0 / 60);
    tree.clear();
    EXPECT_FALSE(file_there());  // a World nobody changed never writes the file
}

TEST_F(SettingsTest, StoredValuesAreClampedConvertedOrTakeTheirDefault) {
    struct Case {
        const char* text;  // the file
        int tier, msaa, splits, traffic;
        double sens, scale, shadow, view, mouse;
        bool fps;
        const char* mode;
    } cases[] = {
        // The clamps of the issue: tier 7, msaa 5, sensitivity 0.1; splits 3 is kept.
        {"[video]\ntier = 7\nmsaa = 5\nshadow_splits = 3\n[controls]\nsteer_sens = 0.1\n", 2, 2, 3,
         3, 0.4, 1.0, 45, 140, 1.0, true, "touch"},
        {"[video]\ntier = -4\nmsaa = -1\nshadow_splits = 0\ntraffic_cap = 99\n"
         "render_scale = 0.2\nshadow_dist = 200.0\nview_dist = 10.0\n"
         "[controls]\nsteer_sens = 9.0\nmouse_sens = 0.01\n",
         0, 0, 1, 8, 2.0, 0.5, 80, 60, 0.2, true, "touch"},
        {"[video]\nshadow_splits = 9\ntraffic_cap = -2\nrender_scale = 3\n"
         "[controls]\nmouse_sens = 3.5\n",
         1, 0, 4, 0, 1.0, 1.0, 45, 140, 3.0, true, "touch"},
        // Every value kept as it stands.
        {"[video]\ntier = 0\nrender_scale = 0.75\nshadow_dist = 26.0\nview_dist = 220.0\n"
         "traffic_cap = 8\nmsaa = 1\nshow_fps = false\nshadow_splits = 4\n"
         "[controls]\nsteer_sens = 1.6\nmode = \"keyboard\"\nmouse_sens = 2.5\n",
         0, 1, 4, 8, 1.6, 0.75, 26, 220, 2.5, false, "keyboard"},
        // Not finite: the default, as the save game does, not the end of the range.
        {"[video]\nrender_scale = nan\nshadow_dist = inf\nview_dist = -inf\ntier = nan\n"
         "[controls]\nsteer_sens = inf\nmouse_sens = nan\n",
         1, 0, 2, 3, 1.0, 1.0, 45, 140, 1.0, true, "touch"},
        // Other types convert: a real or a number text to an integer (cut toward zero),
        // integers to reals, numbers and words to booleans, anything to the mode's text.
        {"[video]\ntier = 1.7\nmsaa = \"2\"\nshadow_dist = 30\nshow_fps = 0\n"
         "shadow_splits = 1e300\n[controls]\nsteer_sens = \" 1.2 \"\nmode = 5\n",
         1, 2, 4, 3, 1.2, 1.0, 30, 140, 1.0, false, "5"},
        {"[video]\nshow_fps = \"off\"\ntraffic_cap = true\n[controls]\nmode = false\n", 1, 0, 2, 1,
         1.0, 1.0, 45, 140, 1.0, false, "false"},
        // Texts that are no number keep the default.
        {"[video]\ntier = \"high\"\nview_dist = \"far\"\nshow_fps = \"maybe\"\n", 1, 0, 2, 3, 1.0,
         1.0, 45, 140, 1.0, true, "touch"},
        // Keys of no section we know, and sections of no key we know, change nothing.
        {"[audio]\ntier = 2\n[video]\nbrightness = 3\n", 1, 0, 2, 3, 1.0, 1.0, 45, 140, 1.0, true,
         "touch"},
    };
    for (const Case& c : cases) {
        put(c.text);
        World w;
        quietly([&] { w._settings_load(); });
        EXPECT_EQ(w.tier, c.tier) << c.text;
        EXPECT_EQ(w.msaa, c.msaa) << c.text;
        EXPECT_EQ(w.shadow_splits, c.splits) << c.text;
        EXPECT_EQ(w.traffic_cap, c.traffic) << c.text;
        EXPECT_DOUBLE_EQ(w.steer_sens, c.sens) << c.text;
        EXPECT_DOUBLE_EQ(w.render_scale, c.scale) << c.text;
        EXPECT_DOUBLE_EQ(w.shadow_dist, c.shadow) << c.text;
        EXPECT_DOUBLE_EQ(w.view_dist, c.view) << c.text;
        EXPECT_DOUBLE_EQ(w.mouse_sens, c.mouse) << c.text;
        EXPECT_EQ(w.show_fps, c.fps) << c.text;
        EXPECT_EQ(w.control_mode, c.mode) << c.text;
        EXPECT_EQ(out.rfind("[set] loaded tier=", 0), 0u) << c.text;
        EXPECT_EQ(file(), c.text);  // reading never touches the file
    }
}

TEST_F(SettingsTest, LoadedLineAndTheWarningForAValueThatIsNoNumber) {
    put("[video]\ntier = 7\n[controls]\nsteer_sens = \"fast\"\nmode = \"gyro\"\n");
    World w;
    quietly([&] { w._settings_load(); });
    EXPECT_EQ(out, "[set] loaded tier=high sens=1.0 mode=gyro\n");
    EXPECT_NE(err.find("WARNING: "), std::string::npos);
    EXPECT_NE(err.find("steer_sens"), std::string::npos) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
}

TEST_F(SettingsTest, ADamagedFileWarnsKeepsTheDefaultsAndStaysUntilAChange) {
    const std::string damaged[] = {
        "[video\ntier = 2\n",
        "tier = 2\n",  // a key before any section
        "[video]\ntier = \n",
        "[video]\ntier = 2 3\n",
        "[controls]\nmode = \"unterminated\n",
        std::string("\x89PNG\r\n\x1a\n\0\0\0", 12),
        std::string(5000, 'z'),
    };
    for (const std::string& text : damaged) {
        put(text);
        World w;
        w.tier = 2;  // fields keep what they held
        quietly([&] { w._settings_load(); });
        EXPECT_EQ(out, "") << text;  // no "[set] loaded" line
        EXPECT_NE(err.find("WARNING: "), std::string::npos) << text;
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_EQ(w.tier, 2);
        w.tier = 1;
        expect_defaults(w, text);
        EXPECT_EQ(file(), text);  // nothing is lost by reading it
    }
    // The next change replaces it with a whole file.
    World w;
    quietly([&] {
        w._settings_load();
        w._settings_changed();
    });
    EXPECT_EQ(file(), DEFAULT_FILE);
}

TEST_F(SettingsTest, SavedFileHoldsAllElevenKeysInOrderAndReadsBack) {
    put("[video]\ntier = 2\nfuture_key = 5\n[controls]\nmode = \"gyro\"\n[extra]\nx = 1\n");
    World w;
    quietly([&] { w._settings_load(); });
    w.render_scale = 0.85;
    w.shadow_dist = 70.0;
    w.view_dist = 200.0;
    w.traffic_cap = 0;
    w.msaa = 2;
    w.show_fps = false;
    w.shadow_splits = 3;
    w.steer_sens = 1.4;
    w.mouse_sens = 0.3;
    quietly([&] { w._settings_save(); });
    EXPECT_EQ(out, "[set] saved tier=high sens=1.4 mode=gyro err=0\n");
    // Unknown keys and sections are dropped; the unknown mode is saved back unchanged.
    EXPECT_EQ(file(),
              "[video]\ntier = 2\nrender_scale = 0.85\nshadow_dist = 70.0\nview_dist = 200.0\n"
              "traffic_cap = 0\nmsaa = 2\nshow_fps = false\nshadow_splits = 3\n\n"
              "[controls]\nsteer_sens = 1.4\nmode = \"gyro\"\nmouse_sens = 0.3\n");
    World back;
    quietly([&] { back._settings_load(); });
    EXPECT_EQ(out, "[set] loaded tier=high sens=1.4 mode=gyro\n");
    EXPECT_EQ(back.tier, 2);
    EXPECT_DOUBLE_EQ(back.render_scale, 0.85);
    EXPECT_DOUBLE_EQ(back.shadow_dist, 70.0);
    EXPECT_DOUBLE_EQ(back.view_dist, 200.0);
    EXPECT_EQ(back.traffic_cap, 0);
    EXPECT_EQ(back.msaa, 2);
    EXPECT_FALSE(back.show_fps);
    EXPECT_EQ(back.shadow_splits, 3);
    EXPECT_DOUBLE_EQ(back.steer_sens, 1.4);
    EXPECT_EQ(back.control_mode, "gyro");
    EXPECT_DOUBLE_EQ(back.mouse_sens, 0.3);

    // A mode with quotes and a line break survives the text notation too.
    back.control_mode = "a \"b\"\nc";
    quietly([&] { back._settings_save(); });
    World again;
    quietly([&] { again._settings_load(); });
    EXPECT_EQ(again.control_mode, "a \"b\"\nc");
}

TEST_F(SettingsTest, AFailedWriteIsReportedAndTheValuesStayInForce) {
    put(DEFAULT_FILE);
    SceneTree tree;
    World* w = enter(tree);
    set_write_hook([](int, const char*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    w->msaa = 2;
    w->tier = 0;
    quietly([&] { w->_settings_changed(); });
    EXPECT_NE(
        out.find("[set] saved tier=low sens=1.0 mode=touch err=" + std::to_string(ENOSPC) + "\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(file(), DEFAULT_FILE);
    EXPECT_EQ(render_settings().msaa, 4);  // applied all the same
    EXPECT_FLOAT_EQ(w->env_node->environment.fog_density, 0.0055f);
    set_write_hook(nullptr);
    quietly([&] { w->_settings_save(); });
    EXPECT_NE(out.find("err=0"), std::string::npos);
    EXPECT_NE(file().find("msaa = 2\n"), std::string::npos);
}

TEST_F(SettingsTest, AKillDuringTheWriteLeavesTheOldFile) {
    const std::string old = "[video]\ntier = 0\n[controls]\nsteer_sens = 1.8\n";
    put(old);
    ASSERT_TRUE(orv::test::write_killed_halfway([] {
        World w;
        w.tier = 2;
        w._settings_save();
    }));
    EXPECT_EQ(file(), old);
    World w;
    quietly([&] { w._settings_load(); });
    EXPECT_EQ(out, "[set] loaded tier=low sens=1.8 mode=touch\n");
}

TEST_F(SettingsTest, EntryLoadsBeforeTheSaveAndAppliesNothingUntilStage17) {
    put("[video]\ntier = 0\nview_dist = 80.0\nrender_scale = 0.5\nmsaa = 1\n"
        "shadow_dist = 20.0\nshadow_splits = 1\n");
    ASSERT_TRUE(write_text_file_atomic(user_path("save.cfg"), "[game]\ncoins = 3\n"));
    SceneTree tree;
    testing::internal::CaptureStdout();
    World* w = static_cast<World*>(tree.set_root([] {
        auto nw = std::make_unique<World>();
        nw->staged = true;
        nw->scene_loader = [](const std::string&) { return std::make_unique<SpatialNode>("Car"); };
        return nw;
    }()));
    std::string printed = testing::internal::GetCapturedStdout();
    size_t set_at = printed.find("[set] loaded tier=low sens=1.0 mode=touch\n");
    ASSERT_NE(set_at, std::string::npos) << printed;
    EXPECT_LT(set_at, printed.find("[save] loaded"));
    EXPECT_EQ(w->tier, 0);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 16; ++i) w->_run_stage(i);
    out = SettingsTest::set_lines(testing::internal::GetCapturedStdout());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_FLOAT_EQ(render_settings().render_scale, 0.0f);  // the renderer's own default
    EXPECT_FLOAT_EQ(w->env_node->environment.fog_density, 0.0034f);
    EXPECT_FLOAT_EQ(w->sun_node->shadow_max_distance, 45.0f);
    EXPECT_FLOAT_EQ(w->cam->far, 320.0f);

    quietly([&] { w->_run_stage(17); });
    EXPECT_EQ(out,
              "[set] items scale=0.50 shadow=20 view=80 traffic=3 msaa=1 splits=1 mode=0 "
              "fps=true\n"
              "[set] applied tier=low shadow_dist=20.0\n");
    EXPECT_FLOAT_EQ(render_settings().render_scale, 0.5f);
    EXPECT_EQ(render_settings().msaa, 2);
    EXPECT_FLOAT_EQ(w->env_node->environment.fog_density, 0.0055f);
    EXPECT_FLOAT_EQ(w->env_node->environment.fog_aerial_perspective, 0.25f);
    EXPECT_EQ(w->sun_node->split_count(), 1);
    EXPECT_FLOAT_EQ(w->cam->far, 80.0f);
}

TEST_F(SettingsTest, TierFogAndTheSunsShadowsFollowTheirOwnSettings) {
    struct Case {
        int tier;
        double shadow;
        int splits;
        float fog, aerial;
        int sun_splits, mode;
    } cases[] = {
        {2, 45.0, 2, 0.0026f, 0.62f, 2, 1},  // tier 2 leaves the shadow settings alone
        {0, 80.0, 4, 0.0055f, 0.25f, 4, 2}, {1, 10.0, 1, 0.0034f, 0.45f, 1, 0},
        {2, 30.0, 3, 0.0026f, 0.62f, 4, 2},  // 3 splits stays 3 and is applied as four
        {5, 45.0, 2, 0.0026f, 0.62f, 2, 1},  // a tier out of range counts as high
    };
    setenv("NOSHADOW", "1", 1);  // a sun made without shadows gets them at stage 17
    SceneTree tree;
    World* w = enter(tree);
    EXPECT_TRUE(w->sun_node->shadow_enabled);
    for (const Case& c : cases) {
        w->tier = c.tier;
        w->shadow_dist = c.shadow;
        w->shadow_splits = c.splits;
        w->sun_node->shadow_enabled = false;
        quietly([&] { w->_settings_apply(); });
        EXPECT_FLOAT_EQ(w->env_node->environment.fog_density, c.fog) << c.tier;
        EXPECT_FLOAT_EQ(w->env_node->environment.fog_aerial_perspective, c.aerial) << c.tier;
        EXPECT_FLOAT_EQ(w->sun_node->shadow_max_distance, float(c.shadow));
        EXPECT_TRUE(w->sun_node->shadow_enabled);
        EXPECT_EQ(w->sun_node->split_count(), c.sun_splits);
        EXPECT_EQ(w->shadow_splits, c.splits);
        EXPECT_NE(out.find(" splits=" + std::to_string(c.splits) +
                           " mode=" + std::to_string(c.mode) + " "),
                  std::string::npos)
            << out;
    }
}

TEST_F(SettingsTest, WithNothingBuiltApplyingSkipsTheSunFogAndCamera) {
    World w;
    w.render_scale = 0.65;
    w.msaa = 2;
    quietly([&] { w._settings_apply(); });
    EXPECT_EQ(out,
              "[set] items scale=0.65 shadow=45 view=140 traffic=3 msaa=2 splits=2 mode=-1 "
              "fps=true\n"
              "[set] applied tier=mid shadow_dist=-1.0\n");
    EXPECT_FLOAT_EQ(render_settings().render_scale, 0.65f);
    EXPECT_EQ(render_settings().msaa, 4);
    EXPECT_EQ(w._visible_traffic(), 0);
}

TEST_F(SettingsTest, TrafficCapShowsTheFirstCarsOfTheListAndHidesTheRest) {
    SceneTree tree;
    World* w = enter(tree);
    // Five records, the third without a car node: the count still advances over it.
    w->traffic.clear();  // in place of the street's own three
    std::vector<SpatialNode*> nodes;
    for (int i = 0; i < 5; ++i) {
        TrafficCar t;
        if (i != 2) {
            t.node = w->emplace_child<SpatialNode>("Traffic" + std::to_string(i));
            nodes.push_back(t.node);
        }
        w->traffic.push_back(t);
    }
    struct Case {
        int cap;
        std::vector<bool> shown;  // of the four nodes
        int visible;
    } cases[] = {
        {0, {false, false, false, false}, 0}, {2, {true, true, false, false}, 2},
        {3, {true, true, false, false}, 2},  // the third record has no car to show
        {4, {true, true, true, false}, 3},    {8, {true, true, true, true}, 4},
    };
    for (const Case& c : cases) {
        w->traffic_cap = c.cap;
        quietly([&] { w->_apply_item_settings(); });
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(nodes[i]->visible(), c.shown[i]) << c.cap << " node " << i;
        EXPECT_EQ(w->_visible_traffic(), c.visible) << c.cap;
        EXPECT_EQ(w->traffic.size(), 5u);  // hiding is the only effect
    }
}

}  // namespace
}  // namespace orv
