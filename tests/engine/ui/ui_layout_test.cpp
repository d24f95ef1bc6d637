// Layout, hit rectangles, visibility, the pointer filter and button presses, without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/input/input.h"
#include "engine/scene/tree.h"
#include "engine/ui/layer.h"

namespace orv {
namespace {

struct UiTree : ::testing::Test {
    SceneTree tree;
    Node* root = nullptr;
    void SetUp() override {
        tree.set_view_size({1280, 720});
        root = tree.set_root(std::make_unique<Node>("Root"));
    }
};

TEST_F(UiTree, TouchButtonsGrowRightAndDownFromTheirAnchorAndFollowTheView) {
    UiLayer* layer = root->emplace_child<UiLayer>(1);
    struct Case {
        Vec2 anchor;
        IVec2 view;
        Rect want;
    };
    const Case cases[] = {
        {{0.1f, 0.86f}, {1280, 720}, {{128 - 46, 619.2f - 46}, {96, 96}}},
        {{0.88f, 0.72f}, {1280, 720}, {{1126.4f - 46, 518.4f - 46}, {96, 96}}},
        {{0.25f, 0.86f}, {640, 360}, {{160 - 46, 309.6f - 46}, {96, 96}}},
    };
    for (const Case& c : cases) {
        tree.set_view_size(c.view);
        auto* b = layer->emplace_child<Button>("▲", 40);
        b->set_anchor_point(c.anchor, -46, 46);
        b->min_size = {96, 96};
        Rect r = b->rect();
        EXPECT_NEAR(r.position.x, c.want.position.x, 1e-3);
        EXPECT_NEAR(r.position.y, c.want.position.y, 1e-3);
        EXPECT_EQ(r.size, c.want.size);
        // 46 px before and 50 px after the anchor point.
        EXPECT_NEAR(r.end().x - c.anchor.x * float(c.view.x), 50.0f, 1e-3);
    }
}

TEST_F(UiTree, RectContainsLeftAndTopEdgesOnly) {
    Rect r{{10, 20}, {100, 50}};
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_FALSE(r.contains({110, 30}));
    EXPECT_FALSE(r.contains({50, 70}));
    EXPECT_TRUE(r.contains({109.9f, 69.9f}));
    Rect zone = r.grown(12);
    EXPECT_EQ(zone.position, Vec2(-2, 8));
    EXPECT_EQ(zone.size, Vec2(124, 74));
}

TEST_F(UiTree, LabelsSizeToTheirTextUnlessTheyFill) {
    UiLayer* layer = root->emplace_child<UiLayer>(20);
    auto* hud = layer->emplace_child<Label>("FPS --", 14);
    hud->set_position({10, 6});
    Rect r = hud->rect();
    EXPECT_EQ(r.position, Vec2(10, 6));
    EXPECT_GT(r.size.x, 20.0f);
    EXPECT_GT(r.size.y, 14.0f);
    hud->set_text("FPS 60  |  16.7 ms  |  tris 1000  |  calls 10  |  drops 0 (none)");
    EXPECT_GT(hud->rect().size.x, r.size.x * 4);
    hud->set_text("a\nb\nc");
    EXPECT_NEAR(hud->rect().size.y, 3 * r.size.y, 3.0f);

    auto* full = layer->emplace_child<Label>("بنبدأ", 24);
    full->set_full_rect();
    full->fill = true;
    EXPECT_EQ(full->rect(), (Rect{{0, 0}, {1280, 720}}));
}

TEST_F(UiTree, SettingsPageListsHonourMarginsSeparationAndMinimumSizes) {
    UiLayer* layer = root->emplace_child<UiLayer>(30);
    auto* panel = layer->emplace_child<Panel>();
    auto* margin = panel->emplace_child<MarginContainer>();
    margin->set_full_rect();
    margin->margins = Vec4(40, 60, 0, 0);
    auto* vb = margin->emplace_child<VBox>();
    vb->separation = 14;
    auto* summary =
        vb->emplace_child<Label>("جودة الرسم: متوسط\nحساسية التوجيه: 1.0\nالتحكم: لمس", 22);
    auto* action = vb->emplace_child<Button>("تغيير جودة الرسم", 18);
    action->min_size = {260, 52};
    auto* hidden = vb->emplace_child<Button>("hidden", 18);
    hidden->min_size = {260, 52};
    hidden->set_visible(false);
    auto* row = vb->emplace_child<HBox>();
    row->separation = 8;
    auto* title = row->emplace_child<Label>("مسافة الظل", 16);
    title->min_size = {210, 0};
    auto* minus = row->emplace_child<Button>("−", 18);
    minus->min_size = {52, 44};
    auto* value = row->emplace_child<Label>("45 m", 16);
    value->min_size = {96, 0};
    auto* plus = row->emplace_child<Button>("+", 18);
    plus->min_size = {52, 44};

    EXPECT_EQ(panel->rect(), (Rect{{0, 0}, {1280, 720}}));
    EXPECT_EQ(vb->rect().position, Vec2(40, 60));
    EXPECT_EQ(vb->rect().size.x, 1240.0f);  // lists fill across
    Rect s = summary->rect();
    EXPECT_EQ(s.position, Vec2(40, 60));
    // The hidden button takes no room: the row follows the action button directly.
    EXPECT_EQ(action->rect().position.y, s.end().y + 14);
    EXPECT_EQ(action->rect().size.y, 52.0f);
    EXPECT_EQ(row->rect().position.y, action->rect().end().y + 14);
    EXPECT_EQ(row->rect().size.y, 44.0f);
    EXPECT_EQ(title->rect().size.x, 210.0f);
    EXPECT_EQ(minus->rect().position.x, 40 + 210 + 8.0f);
    EXPECT_EQ(minus->rect().size, Vec2(52, 44));
    EXPECT_EQ(value->rect().position.x, minus->rect().end().x + 8);
    EXPECT_EQ(value->rect().size.x, 96.0f);
    EXPECT_EQ(plus->rect().position.x, value->rect().end().x + 8);
    // Each line's text is measured, so a long title widens its row's first column.
    title->set_text("تقسيمات الظل (splits) تقسيمات الظل (splits) تقسيمات الظل");
    EXPECT_GT(title->rect().size.x, 210.0f);
}

// Routes a press and a release at p through the same path the App uses.
void click(SceneTree& tree, Vec2 p, int finger = -1) {
    InputEvent down = finger < 0 ? pointer_button_event(true, 1, p) : touch_event(true, finger, p);
    InputEvent up = finger < 0 ? pointer_button_event(false, 1, p) : touch_event(false, finger, p);
    deliver_input(tree, down);
    deliver_input(tree, up);
}

struct Handler : Node {
    std::vector<InputEvent> seen;
    void on_input(InputEvent& ev) override { seen.push_back(ev); }
};

TEST_F(UiTree, PointerFilterDecidesWhoTakesAPressButTheGameSeesEveryEvent) {
    auto* game = root->emplace_child<Handler>();
    UiLayer* low = root->emplace_child<UiLayer>(20);
    UiLayer* high = root->emplace_child<UiLayer>(30);
    auto* under = low->emplace_child<Button>("⚙", 20);
    under->set_position({100, 100});
    under->min_size = {44, 44};
    auto* cover = high->emplace_child<ColorRect>(Vec4(0, 0, 0, 0));
    cover->set_full_rect();

    struct Case {
        MouseFilter filter;
        bool cover_visible;
        int presses_below;
    };
    const Case cases[] = {
        {MouseFilter::Stop, true, 0},
        {MouseFilter::Pass, true, 1},
        {MouseFilter::Ignore, true, 1},
        {MouseFilter::Stop, false, 1},  // hidden controls take nothing
    };
    for (const Case& c : cases) {
        cover->mouse_filter = c.filter;
        cover->set_visible(c.cover_visible);
        int before = under->press_count;
        size_t seen_before = game->seen.size();
        click(tree, {120, 120});
        EXPECT_EQ(under->press_count - before, c.presses_below) << int(c.filter);
        EXPECT_EQ(game->seen.size() - seen_before, 2u);
    }
    EXPECT_EQ(UiServer::get().control_at({5, 5}), nullptr);  // cover is hidden now
    cover->set_visible(true);
    cover->mouse_filter = MouseFilter::Stop;
    EXPECT_EQ(UiServer::get().control_at({5, 5}), cover);
}

TEST_F(UiTree, ButtonPressesNeedDownAndUpOverItAndPressRunsTheSameAction) {
    UiLayer* layer = root->emplace_child<UiLayer>(20);
    auto* b = layer->emplace_child<Button>("LOG", 12);
    b->set_position({10, 26});
    b->min_size = {52, 24};
    int actions = 0;
    b->on_pressed = [&] { ++actions; };

    click(tree, {20, 30});
    EXPECT_EQ(actions, 1);
    click(tree, {20, 30}, 3);  // a finger works the same
    EXPECT_EQ(actions, 2);
    // Down on it, up elsewhere: no press. Down elsewhere, up on it: none either.
    InputEvent down = pointer_button_event(true, 1, {20, 30});
    InputEvent up = pointer_button_event(false, 1, {300, 300});
    deliver_input(tree, down);
    EXPECT_TRUE(b->is_held());
    deliver_input(tree, up);
    EXPECT_FALSE(b->is_held());
    InputEvent down2 = pointer_button_event(true, 1, {300, 300});
    InputEvent up2 = pointer_button_event(false, 1, {20, 30});
    deliver_input(tree, down2);
    deliver_input(tree, up2);
    EXPECT_EQ(actions, 2);
    b->press();
    EXPECT_EQ(actions, 3);
    EXPECT_EQ(b->press_count, 3);
    // A button removed while held leaves no dangling holder behind.
    InputEvent down3 = touch_event(true, 0, {20, 30});
    deliver_input(tree, down3);
    layer->remove_child(b);
    InputEvent up3 = touch_event(false, 0, {20, 30});
    deliver_input(tree, up3);
    EXPECT_EQ(actions, 3);
}

TEST_F(UiTree, LayersDrawByOrderThenByJoiningAndLeaveWithTheirNode) {
    UiLayer* a = root->emplace_child<UiLayer>(20, "hud");
    UiLayer* b = root->emplace_child<UiLayer>(1, "boot");
    UiLayer* c = root->emplace_child<UiLayer>(1, "touch");
    UiLayer* d = root->emplace_child<UiLayer>(10, "veil");
    auto names = [] {
        std::string s;
        for (UiLayer* l : UiServer::get().layers()) s += l->name() + " ";
        return s;
    };
    EXPECT_EQ(names(), "boot touch veil hud ");
    d->set_order(30);
    EXPECT_EQ(names(), "boot touch hud veil ");
    root->remove_child(b);
    EXPECT_EQ(names(), "touch hud veil ");
    (void)a;
    (void)c;
    tree.clear();
    EXPECT_EQ(names(), "");
}

TEST_F(UiTree, ModulateTintsAControlAndItsText) {
    UiLayer* layer = root->emplace_child<UiLayer>(1);
    auto* b = layer->emplace_child<Button>("▶", 40);
    b->min_size = {96, 96};
    b->modulate = Vec4(1, 1, 1, 0.72f);
    DrawList dl;
    layer->build(dl, {1280, 720});
    ASSERT_GT(dl.quad_count(), 5u);  // background, four border pieces, the glyph
    for (const UiVertex& v : dl.vertices) EXPECT_LE(v.a, 0.72f + 1e-6f);
    EXPECT_NEAR(dl.vertices.back().a, 0.72f, 1e-6f);  // the text, fully opaque before tint
}

// A page taller and wider than a phone's view: the layer shrinks it whole, keeps it inside
// the view, draws its text at the shrunk size, and presses still find their buttons.
TEST_F(UiTree, ShrinkToFitKeepsATallPageOnScreenAndPressable) {
    UiLayer* layer = root->emplace_child<UiLayer>(30);
    layer->shrink_to_fit = true;
    auto* panel = layer->emplace_child<Panel>();
    auto* margins = panel->emplace_child<MarginContainer>();
    margins->set_full_rect();
    margins->margins = Vec4(40, 60, 0, 0);
    auto* list = margins->emplace_child<VBox>();
    list->separation = 14;
    std::vector<Button*> buttons;
    for (int i = 0; i < 12; ++i) {
        buttons.push_back(list->emplace_child<Button>("تمام " + std::to_string(i), 18));
        buttons.back()->min_size = {434, 52};
    }
    struct Case {
        IVec2 view;
        float scale;  // expected
    } cases[] = {
        {{600, 640}, 640.0f / (60 + 12 * 52 + 11 * 14)},  // too short: height decides
        {{360, 640}, 360.0f / 474},                       // both, width the more
        {{300, 2000}, 300.0f / 474},                      // width decides
        {{1280, 2000}, 1.0f},                             // it fits: untouched
    };
    for (const Case& c : cases) {
        tree.set_view_size(c.view);
        Button* last = buttons.back();
        Rect r = last->rect();  // in layer pixels
        EXPECT_NEAR(layer->scale(), c.scale, 1e-4) << c.view.x;
        EXPECT_EQ(r.size.y, 52.0f);  // sizes stay the design sizes in layer pixels
        EXPECT_GE(r.size.x, 434.0f);
        EXPECT_LE(r.end().x * layer->scale(), float(c.view.x) + 1e-3f);
        EXPECT_LE(r.end().y * layer->scale(), float(c.view.y) + 1e-3f);

        DrawList dl;
        layer->build(dl, c.view);
        ASSERT_GT(dl.quad_count(), 0u);
        float max_x = 0, max_y = 0;
        for (const UiVertex& v : dl.vertices) {
            max_x = std::max(max_x, v.x);
            max_y = std::max(max_y, v.y);
        }
        EXPECT_LE(max_x, float(c.view.x) + 0.5f);
        EXPECT_LE(max_y, float(c.view.y) + 0.5f);
        EXPECT_GT(max_y, float(c.view.y) * 0.6f);  // and it is not shrunk further than needed

        // A click at the centre of the last button as it shows on screen presses it, not
        // its neighbour.
        int before = last->press_count;
        int before_prev = buttons[10]->press_count;
        click(tree, (r.position + r.size * 0.5f) * layer->scale());
        EXPECT_EQ(last->press_count, before + 1);
        EXPECT_EQ(buttons[10]->press_count, before_prev);
    }
}

TEST_F(UiTree, ShrunkTextIsRasterisedAtItsShownSize) {
    UiLayer* layer = root->emplace_child<UiLayer>(30);
    layer->shrink_to_fit = true;
    auto* b = layer->emplace_child<Button>("حساسية التوجيه +", 20);
    b->min_size = {1000, 52};  // twice as wide as the view
    DrawList dl;
    layer->build(dl, {500, 400});
    ASSERT_NEAR(layer->scale(), 0.5f, 1e-6);
    TextSystem& ts = TextSystem::get();
    int64_t shaped = ts.shape_count();
    (void)ts.layout("حساسية التوجيه +", 10);  // the shrunk size: already shaped by the draw
    EXPECT_EQ(ts.shape_count(), shaped);
    // The border stays one view pixel wide rather than half a pixel.
    const UiVertex& top_left_of_border = dl.vertices[6];
    const UiVertex& bottom_of_border = dl.vertices[6 + 4];
    EXPECT_NEAR(bottom_of_border.y - top_left_of_border.y, 1.0f, 1e-4);
}

}  // namespace
}  // namespace orv
