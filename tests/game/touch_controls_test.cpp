// The on-screen buttons and the World's input handler: zones and their edges, overlaps in
// narrow views, several fingers and the mouse, presses whose release never came, drags, the
// buttons' look, and the mouse look that a press outside the zones starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/control.h"
#include "tests/game/ui_world_fixture.h"

namespace orv {
namespace {

using orv_test::UiWorld;
using TouchControls = UiWorld;

TEST_F(TouchControls, ButtonsSitAtTheirAnchorsWithGlyphsOnTheirOwnLayer) {
    World* w = make_world();
    struct Case {
        const char* prop;
        const char* glyph;
        float fx, fy;
    } cases[] = {{"touch_left", "◀", 0.1f, 0.86f},
                 {"touch_right", "▶", 0.25f, 0.86f},
                 {"touch_up", "▲", 0.88f, 0.72f},
                 {"touch_down", "▼", 0.88f, 0.92f}};
    ASSERT_EQ(w->_btn_nodes.size(), 4u);
    for (const Case& c : cases) {
        Button* b = w->_btn_nodes.at(c.prop);
        EXPECT_EQ(b->text.text, c.glyph);
        EXPECT_EQ(b->text.font_size, 40);
        EXPECT_EQ(b->mouse_filter, MouseFilter::Ignore) << c.prop;
        Rect r = b->rect();
        EXPECT_FLOAT_EQ(r.position.x, c.fx * 1280.0f - 46.0f) << c.prop;
        EXPECT_FLOAT_EQ(r.position.y, c.fy * 720.0f - 46.0f) << c.prop;
        EXPECT_FLOAT_EQ(r.size.x, 96.0f);
        EXPECT_FLOAT_EQ(r.size.y, 96.0f);
        EXPECT_EQ(b->layer()->order(), 1);
        EXPECT_EQ(b->modulate, Vec4(1.0f));  // untinted until first set
    }
    // The veil is there too, and over the buttons.
    ASSERT_NE(w->veil, nullptr);
    EXPECT_EQ(w->veil->layer()->order(), 10);
}

TEST_F(TouchControls, ZonesHoldTheirLeftAndTopEdgesButNotTheirRightAndBottomOnes) {
    World* w = make_world();
    // ◀'s zone: 58 px before to 62 px after its anchor point (128, 619.2).
    const float ax = 0.1f * 1280.0f, ay = 0.86f * 720.0f;
    const float e = 0.01f;
    struct Case {
        float x, y;
        const char* want;
    } cases[] = {
        {ax - 58.0f, ay, "touch_left"},
        {ax - 58.0f - e, ay, ""},
        {ax + 62.0f - e, ay, "touch_left"},
        {ax + 62.0f, ay, ""},
        {ax, ay - 58.0f, "touch_left"},
        {ax, ay - 58.0f - e, ""},
        {ax, ay + 62.0f - e, "touch_left"},
        {ax, ay + 62.0f, ""},
        {640.0f, 360.0f, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w->_prop_at(Vec2(c.x, c.y)), c.want) << c.x << ", " << c.y;
}

// A phone's view, upright or on its side, would put ▶ over ◀ or ▲ over ▼ and buttons past
// the edges: there every button stays whole on screen and its zone clear of the others', so a
// press on what the player sees is the control it shows. Large views keep the anchors.
TEST_F(TouchControls, SmallViewsKeepEveryButtonOnScreenAndApart) {
    const char* props[] = {"touch_left", "touch_right", "touch_up", "touch_down"};
    struct Case {
        IVec2 view;
        bool at_anchors;
    } cases[] = {{{360, 640}, false}, {{412, 915}, false}, {{640, 360}, false},
                 {{700, 500}, false}, {{1280, 720}, true}, {{1920, 1080}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.view.x) + "x" + std::to_string(c.view.y));
        World* w = make_world(c.view);
        frames(1);  // the World fits its buttons to the view each frame too
        std::vector<Rect> zones;
        for (const char* p : props) {
            Rect r = w->_btn_nodes.at(p)->rect();
            EXPECT_GE(r.position.x, 4.0f - 1e-3f) << p;
            EXPECT_GE(r.position.y, 4.0f - 1e-3f) << p;
            EXPECT_LE(r.end().x, float(c.view.x) - 4.0f + 1e-3f) << p;
            EXPECT_LE(r.end().y, float(c.view.y) - 4.0f + 1e-3f) << p;
            EXPECT_EQ(w->_prop_at(r.position + r.size * 0.5f), p);
            zones.push_back(r.grown(12.0f));
        }
        for (size_t i = 0; i < zones.size(); ++i)
            for (size_t j = i + 1; j < zones.size(); ++j) {
                const Rect &a = zones[i], &b = zones[j];
                bool apart = a.end().x <= b.position.x || b.end().x <= a.position.x ||
                             a.end().y <= b.position.y || b.end().y <= a.position.y;
                EXPECT_TRUE(apart) << props[i] << " and " << props[j];
            }
        if (c.at_anchors) {
            const float fx[] = {0.1f, 0.25f, 0.88f, 0.88f}, fy[] = {0.86f, 0.86f, 0.72f, 0.92f};
            for (int i = 0; i < 4; ++i) {
                Rect r = w->_btn_nodes.at(props[i])->rect();
                EXPECT_FLOAT_EQ(r.position.x, fx[i] * float(c.view.x) - 46.0f) << props[i];
                EXPECT_FLOAT_EQ(r.position.y, fy[i] * float(c.view.y) - 46.0f) << props[i];
            }
        }
    }
}

TEST_F(TouchControls, FingersHoldControlsUntilTheLastLetsGo) {
    World* w = make_world();
    // Index 0 on gas, index 1 on left: both on; lifting 1 leaves gas.
    touch(true, 0, centre("touch_up"));
    touch(true, 1, centre("touch_left"));
    EXPECT_TRUE(w->touch_up);
    EXPECT_TRUE(w->touch_left);
    touch(false, 1, centre("touch_left"));
    EXPECT_FALSE(w->touch_left);
    EXPECT_TRUE(w->touch_up);
    touch(false, 0, centre("touch_up"));
    EXPECT_FALSE(w->touch_up);
    EXPECT_TRUE(w->_fingers.empty());

    // Two fingers on one button, then a finger and the mouse on one button.
    touch(true, 0, centre("touch_right"));
    touch(true, 1, centre("touch_right") + Vec2(20.0f, 0.0f));
    touch(false, 0, centre("touch_right"));
    EXPECT_TRUE(w->touch_right);
    touch(false, 1, Vec2(640.0f, 100.0f));  // released wherever the finger is now
    EXPECT_FALSE(w->touch_right);

    touch(true, 2, centre("touch_down"));
    mouse(true, centre("touch_down"));
    EXPECT_EQ(w->_fingers.at(-1), "touch_down");
    touch(false, 2, centre("touch_down"));
    EXPECT_TRUE(w->touch_down);
    mouse(false, centre("touch_down"));
    EXPECT_FALSE(w->touch_down);
    EXPECT_TRUE(w->_fingers.empty());
}

TEST_F(TouchControls, APressWhoseReleaseNeverCameLetsGoOfTheOldControlFirst) {
    World* w = make_world();
    touch(true, 0, centre("touch_left"));
    touch(true, 0, centre("touch_right"));  // same index: its release was lost
    EXPECT_FALSE(w->touch_left);
    EXPECT_TRUE(w->touch_right);
    EXPECT_EQ(w->_fingers.size(), 1u);

    // ... unless another finger still holds the old one.
    touch(true, 1, centre("touch_right"));
    touch(true, 1, centre("touch_up"));
    EXPECT_TRUE(w->touch_right);
    EXPECT_TRUE(w->touch_up);

    // Pressing again on the button it already holds leaves it on.
    touch(true, 1, centre("touch_up"));
    EXPECT_TRUE(w->touch_up);
    EXPECT_EQ(w->_fingers.at(1), "touch_up");

    // The same for the mouse.
    mouse(true, centre("touch_down"));
    mouse(true, centre("touch_left"));
    EXPECT_FALSE(w->touch_down);
    EXPECT_TRUE(w->touch_left);
}

TEST_F(TouchControls, DragsNeitherPressNorRelease) {
    World* w = make_world();
    // Starts outside every zone, slides onto ▲: nothing; its release changes nothing.
    touch(true, 0, Vec2(640.0f, 300.0f));
    EXPECT_TRUE(w->_fingers.empty());
    send(touch_drag_event(0, centre("touch_up"), centre("touch_up") - Vec2(640.0f, 300.0f)));
    EXPECT_FALSE(w->touch_up);
    touch(false, 0, centre("touch_up"));
    EXPECT_FALSE(w->touch_up);

    // Holds ◀, slides off it and onto ▶: keeps ◀, does not press ▶.
    touch(true, 1, centre("touch_left"));
    send(touch_drag_event(1, Vec2(640.0f, 300.0f), Vec2(0.0f)));
    send(touch_drag_event(1, centre("touch_right"), Vec2(0.0f)));
    EXPECT_TRUE(w->touch_left);
    EXPECT_FALSE(w->touch_right);
    touch(false, 1, centre("touch_right"));
    EXPECT_FALSE(w->touch_left);
}

TEST_F(TouchControls, ButtonsShowTheirStateButNotFlagsSetDirectly) {
    World* w = make_world();
    Button* up = w->_btn_nodes.at("touch_up");
    touch(true, 0, centre("touch_up"));
    EXPECT_FLOAT_EQ(up->modulate.a, 1.0f);
    touch(false, 0, centre("touch_up"));
    EXPECT_FLOAT_EQ(up->modulate.a, 0.72f);
    EXPECT_EQ(Vec3(up->modulate), Vec3(1.0f));

    Button* left = w->_btn_nodes.at("touch_left");
    w->touch_left = true;  // as a test mode does
    EXPECT_EQ(left->modulate, Vec4(1.0f));
    w->_set_touch("touch_left", false);
    EXPECT_FALSE(w->touch_left);
    EXPECT_FLOAT_EQ(left->modulate.a, 0.72f);
}

TEST_F(TouchControls, NothingCanBePressedBeforeTheButtonsExist) {
    setenv("STAGED", "1", 1);
    World* w = make_world();
    EXPECT_TRUE(w->_btn_nodes.empty());
    EXPECT_EQ(w->_prop_at(Vec2(128.0f, 619.0f)), "");
    touch(true, 0, Vec2(128.0f, 619.0f));
    EXPECT_FALSE(w->touch_left);
    EXPECT_TRUE(w->_fingers.empty());
}

TEST_F(TouchControls, OtherPointerButtonsAreIgnored) {
    World* w = make_world();
    mouse(true, centre("touch_up"), 3);
    EXPECT_FALSE(w->touch_up);
    mouse(true, centre("touch_up"));
    mouse(false, centre("touch_up"), 3);
    EXPECT_TRUE(w->touch_up);
}

struct FakeCapture : PointerCaptureBackend {
    std::vector<bool> calls;
    bool set_captured(bool on) override {
        calls.push_back(on);
        return true;
    }
};

TEST_F(TouchControls, MouseLookStartsOnlyOnAPressOutsideZonesAndOverlayButtons) {
    FakeCapture cap;
    Input::get().set_pointer_backend(&cap);
    World* w = make_world();

    // On a touch control: drives, no capture.
    mouse(true, centre("touch_up"));
    mouse(false, centre("touch_up"));
    EXPECT_FALSE(w->mouse_look);
    EXPECT_TRUE(cap.calls.empty());

    // On the HUD's gear and log buttons: the button gets the click, the pointer stays free.
    Control* gear = w->hud_label->layer()->find_as<Control>("HudSettings");
    ASSERT_NE(gear, nullptr);
    Vec2 g = gear->rect().position + gear->rect().size * 0.5f;
    mouse(true, g);
    mouse(false, g);
    EXPECT_FALSE(w->mouse_look);
    EXPECT_TRUE(cap.calls.empty());

    // The gear opened the settings page, which covers the street: a press on it is the
    // page's and leaves the pointer free too. Closed again, the street is free to look at.
    ASSERT_NE(w->settings_panel, nullptr);
    EXPECT_TRUE(w->settings_panel->visible());
    mouse(true, Vec2(640.0f, 300.0f));
    mouse(false, Vec2(640.0f, 300.0f));
    EXPECT_FALSE(w->mouse_look);
    EXPECT_TRUE(cap.calls.empty());
    w->_settings_open(false);

    // On the street: captured, mouse look on; motion turns the view; Escape frees it.
    mouse(true, Vec2(640.0f, 300.0f));
    EXPECT_TRUE(w->mouse_look);
    ASSERT_EQ(cap.calls.size(), 1u);
    EXPECT_TRUE(cap.calls[0]);
    EXPECT_FALSE(w->touch_up || w->touch_down || w->touch_left || w->touch_right);
    send(pointer_motion_event(Vec2(650.0f, 300.0f), Vec2(10.0f, 0.0f)));
    EXPECT_EQ(w->mm_events, 1);
    EXPECT_NEAR(w->cam_mouse_yaw, -0.022, 1e-9);
    send(key_event(true, KEY_ESCAPE, 0));
    EXPECT_FALSE(w->mouse_look);
    EXPECT_FALSE(cap.calls.back());
}

}  // namespace
}  // namespace orv
