// The settings page: how stage 18 builds it, its texts, and every one of its 19 buttons
// pressed as a player presses them (a click at the button's place on screen, through the
// same input path the App uses), at a desktop size and at a small phone's.
#include <cmath>
#include <vector>

#include "engine/ui/control.h"
#include "engine/ui/layer.h"
#include "tests/game/settings_fixture.h"

namespace orv {
namespace {

class SettingsPage : public orv_test::SettingsTest {
  protected:
    World* open(SceneTree& tree, IVec2 view = {1280, 720}) {
        tree.set_view_size(view);
        World* w = enter(tree);
        w->_settings_open(true);
        return w;
    }

    // The page's buttons in tree order: four actions, minus and plus of each row, close.
    static std::vector<Button*> buttons(Node& n) {
        std::vector<Button*> out;
        if (auto* b = dynamic_cast<Button*>(&n)) out.push_back(b);
        for (const auto& ch : n.children()) {
            std::vector<Button*> more = buttons(*ch);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
    static Button* button(World& w, const std::string& caption, int nth = 0) {
        for (Button* b : buttons(*w.settings_panel))
            if (b->text.text == caption && nth-- == 0) return b;
        return nullptr;
    }
    // The minus (dir -1) or plus button of the row of `key`.
    static Button* step_button(World& w, const std::string& key, int dir) {
        Node* r = row(w, key);
        return r ? dynamic_cast<Button*>(r->find_child_named(dir < 0 ? "Minus" : "Plus")) : nullptr;
    }
    static Node* row(World& w, const std::string& key) {
        return w.settings_panel->find("Margins/Column/List/Row_" + key);
    }

    // A mouse click at the middle of the button as it shows on screen.
    void click(SceneTree& tree, Button* b) {
        ASSERT_NE(b, nullptr);
        Rect r = b->rect();
        float s = b->layer()->scale();
        Vec2 p = (r.position + r.size * 0.5f) * s;
        InputEvent down = pointer_button_event(true, 1, p);
        InputEvent up = pointer_button_event(false, 1, p);
        quietly([&] {
            deliver_input(tree, down);
            deliver_input(tree, up);
        });
    }
    static std::string text_of(Node* n) { return static_cast<Label*>(n)->get_text(); }
    static std::string summary(World& w) { return text_of(w.settings_label); }
};

TEST_F(SettingsPage, Stage18BuildsTheHiddenPageWithItsTextsFilled) {
    SceneTree tree;
    World* w = enter(tree);
    ASSERT_NE(w->settings_panel, nullptr);
    auto* panel = dynamic_cast<Panel*>(w->settings_panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->visible());
    UiLayer* layer = panel->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->order(), 30);
    EXPECT_EQ(layer->parent(), w);

    EXPECT_EQ(summary(*w), "جودة الرسم: متوسط\nحساسية التوجيه: 1.0\nالتحكم: لمس");
    EXPECT_EQ(static_cast<Label*>(w->settings_label)->text.font_size, 22);
    const char* keys[] = {"scale", "shadow", "splits", "view", "traffic", "msaa", "fps"};
    const char* values[] = {"100%", "45 m", "2", "140 m", "3", "off", "on"};
    ASSERT_EQ(w->_item_labels.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(text_of(w->_item_labels.at(keys[i])), values[i]);

    std::vector<Button*> all = buttons(*panel);
    ASSERT_EQ(all.size(), 19u);
    const char* captions[] = {"تغيير جودة الرسم", "حساسية التوجيه +", "حساسية التوجيه -",
                              "تبديل طريقة التحكم"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(all[size_t(i)]->text.text, captions[i]);
    EXPECT_EQ(all.back()->text.text, "تمام");
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(all[size_t(4 + 2 * row)]->text.text, "\u2212");
        EXPECT_EQ(all[size_t(5 + 2 * row)]->text.text, "+");
    }

    // Opening does not refresh the texts, and nothing is written by building or opening.
    w->tier = 0;
    w->_settings_open(true);
    EXPECT_TRUE(panel->visible());
    EXPECT_EQ(summary(*w), "جودة الرسم: متوسط\nحساسية التوجيه: 1.0\nالتحكم: لمس");
    EXPECT_FALSE(file_there());
}

TEST_F(SettingsPage, LayoutAtDesignSizeInsideTheMarginsOnEveryView) {
    for (IVec2 view : {IVec2(1280, 720), IVec2(360, 640), IVec2(1920, 1080)}) {
        SceneTree tree;
        World* w = open(tree, view);
        auto* panel = static_cast<Control*>(w->settings_panel);
        UiLayer* layer = panel->layer();
        Rect page = panel->rect();
        float s = layer->scale();
        // The page covers the whole view, and everything on it stays inside the view.
        EXPECT_NEAR(page.size.x * s, float(view.x), 0.01f);
        EXPECT_GE(page.size.y * s, float(view.y) - 0.01f);
        Button* close = button(*w, "تمام");
        EXPECT_LE(close->rect().end().y * s, float(view.y) + 0.01f) << view.x;
        Button* plus = step_button(*w, "fps", +1);
        EXPECT_LE(plus->rect().end().x * s, float(view.x) + 0.01f) << view.x;
        // A view big enough for the whole page shows it at its design size.
        EXPECT_EQ(s == 1.0f, view.y >= 1080) << view.x;

        auto* summary_label = static_cast<Control*>(w->settings_label);
        EXPECT_EQ(summary_label->rect().position, Vec2(40, 60));
        std::vector<Button*> all = buttons(*panel);
        float y = summary_label->rect().end().y;
        for (int i = 0; i < 4; ++i) {
            Rect r = all[size_t(i)]->rect();
            EXPECT_EQ(r.position.y, y + 14);
            EXPECT_GE(r.size.x, 260.0f);
            EXPECT_EQ(r.size.y, 52.0f);
            EXPECT_EQ(all[size_t(i)]->text.font_size, 18);
            y = r.end().y;
        }
        Node* row = SettingsPage::row(*w, "scale");
        ASSERT_NE(row, nullptr);
        Rect row_r = static_cast<Control*>(row)->rect();
        EXPECT_EQ(row_r.position, Vec2(40, y + 14));
        EXPECT_EQ(row_r.size.y, 44.0f);
        auto* title = static_cast<Control*>(row->find_child_named("Title"));
        auto* minus = step_button(*w, "scale", -1);
        auto* value = static_cast<Label*>(w->_item_labels.at("scale"));
        EXPECT_GE(title->rect().size.x, 210.0f);
        EXPECT_EQ(static_cast<Label*>(title)->text.font_size, 16);
        EXPECT_EQ(minus->rect().position.x, title->rect().end().x + 8);
        EXPECT_EQ(minus->rect().size, Vec2(52, 44));
        EXPECT_EQ(value->rect().position.x, minus->rect().end().x + 8);
        EXPECT_EQ(value->rect().size.x, 96.0f);
        EXPECT_EQ(value->h_align, HAlign::Center);
        EXPECT_EQ(step_button(*w, "scale", +1)->rect().position.x, value->rect().end().x + 8);
        EXPECT_EQ(close->rect().size.y, 52.0f);
    }
}

TEST_F(SettingsPage, ActionButtons) {
    SceneTree tree;
    World* w = open(tree);
    // Tier: round the three, each with its shadow distance; from 2 back to 0 at 26 m.
    Button* tier = button(*w, "تغيير جودة الرسم");
    struct TierStep {
        int tier;
        double shadow;
        const char* name;
        float fog;
    } tiers[] = {{2, 70, "عالي", 0.0026f}, {0, 26, "منخفض", 0.0055f}, {1, 45, "متوسط", 0.0034f}};
    for (const TierStep& t : tiers) {
        click(tree, tier);
        EXPECT_EQ(w->tier, t.tier);
        EXPECT_DOUBLE_EQ(w->shadow_dist, t.shadow);
        EXPECT_FLOAT_EQ(w->sun_node->shadow_max_distance, float(t.shadow));
        EXPECT_FLOAT_EQ(w->env_node->environment.fog_density, t.fog);
        EXPECT_EQ(summary(*w).substr(0, summary(*w).find('\n')),
                  std::string("جودة الرسم: ") + t.name);
        EXPECT_EQ(text_of(w->_item_labels.at("shadow")), strprintf("%.0f m", t.shadow));
    }

    // Steering sensitivity: five "+" from 1.0 reach 2.0 and stay; "-" down to 0.4 and stay.
    Button* up = button(*w, "حساسية التوجيه +");
    Button* down = button(*w, "حساسية التوجيه -");
    const char* ups[] = {"1.2", "1.4", "1.6", "1.8", "2.0", "2.0"};
    for (const char* want : ups) {
        click(tree, up);
        EXPECT_NE(summary(*w).find(std::string("حساسية التوجيه: ") + want), std::string::npos);
    }
    EXPECT_EQ(w->steer_sens, 2.0);
    for (int i = 0; i < 5; ++i) click(tree, down);
    EXPECT_DOUBLE_EQ(w->steer_sens, 1.0);
    for (int i = 0; i < 3; ++i) click(tree, down);
    EXPECT_EQ(w->steer_sens, 0.4);
    click(tree, down);
    EXPECT_EQ(w->steer_sens, 0.4);
    EXPECT_NE(summary(*w).find("حساسية التوجيه: 0.4"), std::string::npos);
    EXPECT_NE(file().find("steer_sens = 0.4\n"), std::string::npos);

    // Control mode: touch, pad, keyboard, touch.
    Button* mode = button(*w, "تبديل طريقة التحكم");
    const char* modes[][2] = {{"pad", "دراعة"}, {"keyboard", "كيبورد"}, {"touch", "لمس"}};
    for (const auto& m : modes) {
        click(tree, mode);
        EXPECT_EQ(w->control_mode, m[0]);
        EXPECT_NE(summary(*w).find(std::string("التحكم: ") + m[1]), std::string::npos);
        EXPECT_NE(file().find(std::string("mode = \"") + m[0] + "\""), std::string::npos);
    }
    // Each action ends with apply, save, refresh, in this order.
    EXPECT_EQ(out.find("[set] items"), 0u) << out;
    EXPECT_LT(out.find("[set] applied"),
              out.find("[set] saved tier=mid sens=0.4 mode=touch err=0"));

    // Close hides the page, and writes nothing.
    std::string before = file();
    click(tree, button(*w, "تمام"));
    EXPECT_FALSE(w->settings_panel->visible());
    EXPECT_EQ(out, "");
    EXPECT_EQ(file(), before);
    // A hidden page takes no clicks.
    click(tree, tier);
    EXPECT_EQ(w->tier, 1);
}

TEST_F(SettingsPage, AStoredModeOfAnotherTextStaysUntilTheModeButton) {
    put("[controls]\nmode = \"gyro\"\n");
    SceneTree tree;
    World* w = open(tree);
    EXPECT_EQ(summary(*w), "جودة الرسم: متوسط\nحساسية التوجيه: 1.0\nالتحكم: gyro");
    click(tree, step_button(*w, "fps", -1));
    EXPECT_EQ(w->control_mode, "gyro");
    EXPECT_NE(file().find("mode = \"gyro\"\n"), std::string::npos);
    click(tree, button(*w, "تبديل طريقة التحكم"));
    EXPECT_EQ(w->control_mode, "touch");
    EXPECT_NE(file().find("mode = \"touch\"\n"), std::string::npos);
}

TEST_F(SettingsPage, EveryItemStepFromItsStartToItsLimits) {
    struct Case {
        const char* key;
        int dir;
        int presses;
        std::vector<std::string> shown;  // the value text after each press
    } cases[] = {
        {"scale",
         -1,
         11,
         {"95%", "90%", "85%", "80%", "75%", "70%", "65%", "60%", "55%", "50%", "50%"}},
        {"scale",
         +1,
         11,
         {"55%", "60%", "65%", "70%", "75%", "80%", "85%", "90%", "95%", "100%", "100%"}},
        {"shadow", +1, 8, {"50 m", "55 m", "60 m", "65 m", "70 m", "75 m", "80 m", "80 m"}},
        {"shadow", -1, 2, {"75 m", "70 m"}},
        {"splits", +1, 4, {"4", "1", "2", "4"}},
        {"splits", -1, 3, {"1", "2", "4"}},  // the sign does not matter
        {"view", +1, 5, {"160 m", "180 m", "200 m", "220 m", "220 m"}},
        {"view",
         -1,
         9,
         {"200 m", "180 m", "160 m", "140 m", "120 m", "100 m", "80 m", "60 m", "60 m"}},
        {"traffic", -1, 4, {"2", "1", "0", "0"}},
        {"traffic", +1, 9, {"1", "2", "3", "4", "5", "6", "7", "8", "8"}},
        {"msaa", +1, 3, {"2x", "4x", "4x"}},
        {"msaa", -1, 3, {"2x", "off", "off"}},
        {"fps", +1, 2, {"off", "on"}},
        {"fps", -1, 1, {"off"}},
    };
    SceneTree tree;
    World* w = open(tree, {360, 640});  // the shrunk page: clicks still land
    TrafficCar car;
    car.node = w->emplace_child<SpatialNode>("Traffic0");
    w->traffic.push_back(car);
    for (const Case& c : cases) {
        Button* b = step_button(*w, c.key, c.dir);
        for (int i = 0; i < c.presses; ++i) {
            click(tree, b);
            EXPECT_EQ(text_of(w->_item_labels.at(c.key)), c.shown[size_t(i)])
                << c.key << " " << c.dir << " press " << i + 1;
            // A press at a limit changes nothing, yet still applies, saves and refreshes;
            // the items are applied once by the step and once by the change sequence.
            size_t first = out.find("[set] items");
            ASSERT_NE(first, std::string::npos);
            EXPECT_NE(out.find("[set] items", first + 1), std::string::npos);
            EXPECT_NE(out.find("[set] applied"), std::string::npos);
            EXPECT_NE(out.find("[set] saved"), std::string::npos);
        }
    }
    // What the steps left is in force and in the file.
    EXPECT_FLOAT_EQ(render_settings().render_scale, 1.0f);
    EXPECT_EQ(render_settings().msaa, 0);
    EXPECT_FLOAT_EQ(w->sun_node->shadow_max_distance, 70.0f);
    EXPECT_EQ(w->sun_node->split_count(), 4);
    EXPECT_FLOAT_EQ(w->cam->far, 60.0f);
    EXPECT_TRUE(w->traffic[0].node->visible());  // the traffic cases left the cap at 8
    EXPECT_FALSE(w->show_fps);
    EXPECT_EQ(file(),
              "[video]\ntier = 1\nrender_scale = 1.0\nshadow_dist = 70.0\nview_dist = 60.0\n"
              "traffic_cap = 8\nmsaa = 0\nshow_fps = false\nshadow_splits = 4\n\n"
              "[controls]\nsteer_sens = 1.0\nmode = \"touch\"\nmouse_sens = 1.0\n");
}

TEST_F(SettingsPage, SplitsFromAStoredThreeOrFourAndShadowDownToItsFloor) {
    put("[video]\nshadow_splits = 3\ntier = 2\n");
    SceneTree tree;
    World* w = open(tree);
    EXPECT_EQ(text_of(w->_item_labels.at("splits")), "3");
    EXPECT_EQ(w->sun_node->split_count(), 4);
    click(tree, step_button(*w, "splits", -1));
    EXPECT_EQ(w->shadow_splits, 2);
    w->shadow_splits = 4;
    click(tree, step_button(*w, "splits", -1));
    EXPECT_EQ(w->shadow_splits, 1);

    // Tier 2 to 0 sets 26 m; the shadow row then goes 21, 16, 11, 10 and stays.
    click(tree, button(*w, "تغيير جودة الرسم"));
    EXPECT_EQ(w->tier, 0);
    EXPECT_DOUBLE_EQ(w->shadow_dist, 26.0);
    for (const char* want : {"21 m", "16 m", "11 m", "10 m", "10 m"}) {
        click(tree, step_button(*w, "shadow", -1));
        EXPECT_EQ(text_of(w->_item_labels.at("shadow")), want);
    }
    EXPECT_FLOAT_EQ(w->sun_node->shadow_max_distance, 10.0f);
}

TEST_F(SettingsPage, ValuesChangedByOtherMeansShowAfterTheNextChange) {
    SceneTree tree;
    World* w = open(tree);
    w->view_dist = 200.0;
    w->steer_sens = 1.6;
    EXPECT_EQ(text_of(w->_item_labels.at("view")), "140 m");
    quietly([&] { w->_item_step("traffic", +1); });
    EXPECT_EQ(text_of(w->_item_labels.at("view")), "200 m");
    EXPECT_NE(summary(*w).find("حساسية التوجيه: 1.6"), std::string::npos);
    // An unknown key changes and writes nothing.
    std::string before = file();
    quietly([&] { w->_item_step("brightness", +1); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(file(), before);
    EXPECT_EQ(w->_item_text("brightness"), "");
}

// Records what the mouse look asks of the platform's pointer.
struct FakePointer : PointerCaptureBackend {
    int captures = 0;
    bool set_captured(bool on) override {
        captures += on ? 1 : 0;
        return true;
    }
};

TEST_F(SettingsPage, ClicksOnThePageLeaveThePointerFreeForTheNextClick) {
    SceneTree tree;
    World* w = open(tree);
    FakePointer pointer;
    Input::get().set_pointer_backend(&pointer);
    click(tree, button(*w, "تغيير جودة الرسم"));
    click(tree, step_button(*w, "msaa", +1));
    EXPECT_EQ(w->tier, 2);
    EXPECT_EQ(w->msaa, 1);
    EXPECT_FALSE(w->mouse_look);
    EXPECT_EQ(pointer.captures, 0);
    click(tree, button(*w, "تمام"));
    EXPECT_EQ(pointer.captures, 0);
    // With the page closed a click on the street starts the mouse look as before.
    quietly([&] {
        InputEvent down = pointer_button_event(true, 1, {900, 300});
        deliver_input(tree, down);
    });
    EXPECT_TRUE(w->mouse_look);
    EXPECT_EQ(pointer.captures, 1);
    Input::get().set_pointer_backend(nullptr);
}

TEST_F(SettingsPage, OpeningBeforeStage18DoesNothing) {
    SceneTree tree;
    World* w = enter(tree, /*staged=*/true);
    w->_settings_open(true);  // no page yet
    EXPECT_EQ(w->settings_panel, nullptr);
    quietly([&] {
        for (int i = 1; i <= 18; ++i) w->_run_stage(i);
    });
    EXPECT_FALSE(w->settings_panel->visible());
}

}  // namespace
}  // namespace orv
