// Overlays drawn by the GL backend into an offscreen window (Mesa's software renderer) and
// compared with golden pictures in golden/. ORV_UPDATE_GOLDEN=1 rewrites the goldens; look
// at them before committing. The comparison allows small differences in anti-aliasing so a
// FreeType update does not fail the suite, but not a moved, missing or unjoined letter.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/app/window.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/ui/layer.h"
#include "tests/support/golden.h"

namespace orv {
namespace {

const std::string GOLDEN_DIR = std::string(ORV_SOURCE_DIR) + "/tests/engine/ui/golden/";

// gtest builds a new fixture for each test, so every test gets its own window, renderer and tree.
// A test fills tree_ through layer(), renders it with draw() and checks the Image that comes back.
class UiRender : public ::testing::Test {
  protected:
    // The goldens are pictures of this size, and the anchored controls move with it, so a change
    // here needs the goldens rewritten. The settings page also relies on the height, as it does
    // not ask its layer to shrink.
    static constexpr int W = 800, H = 960;

    void SetUp() override {
        // SDL reads its driver choice while video starts, so this must come before SDL_Init. The
        // last argument, 1, replaces a value already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LP_NUM_THREADS", "2", 1);
        // A machine without SDL video or a GL window skips the test. Once a window is open, a
        // renderer that fails to start is a real failure, hence the ASSERT below.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        if (!window_.open({.width = W, .height = H, .title = "ui test", .no_vsync = true}))
            GTEST_SKIP() << "no offscreen GL window";
        // GL calls need a context, so the window has to be open first. A failed ASSERT in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(renderer_.init({W, H}));
        // The server is reached through a static get(), but renderer_ dies with this fixture, so
        // TearDown has to detach it.
        UiServer::get().attach(&renderer_);
        tree_.set_view_size({W, H});
        tree_.set_root(std::make_unique<Node>("Root"));
    }
    // Undoes SetUp in reverse: the layers leave with their tree, then the renderer is detached,
    // and only then do the window and SDL go. gtest calls this even when SetUp skipped, so these
    // calls also run with no window opened and no root set.
    void TearDown() override {
        tree_.clear();
        UiServer::get().detach();
        window_.close();
        SDL_Quit();
    }

    Image draw() {
        renderer_.draw(tree_);
        Image img;
        // EXPECT rather than ASSERT, because a gtest ASSERT returns nothing and cannot stand in a
        // function that returns an Image.
        EXPECT_TRUE(renderer_.read_pixels(img));
        return img;
    }

    void compare_with_golden(const Image& img, const std::string& name) {
        test::expect_matches_golden(img, GOLDEN_DIR, name);
    }

    // Adds to whatever root is current, so call it again after set_root. Higher orders are drawn
    // later: a layer of order 20 lies over one of order 1.
    UiLayer* layer(int order) { return tree_.root()->emplace_child<UiLayer>(order); }

    Window window_;
    GlRenderer renderer_;
    SceneTree tree_;
};

TEST_F(UiRender, EveryStageNameAfterItsBuildingPrefix) {
    const char* names[] = {"السما",     "الإضاءة",        "السحاب",           "الأرض",
                           "الشارع",    "وسخ الأسفلت",    "المباني",          "مباني المكتبة",
                           "الديكور",   "العربية",        "العربيات الواقفة", "المرور",
                           "المشاة",    "الكاميرا",       "أزرار اللمس",      "العدّاد",
                           "الإعدادات", "شاشة الإعدادات", "الدراعة"};
    std::string text;
    // The 19 names are numbered 57% to 75%. Each line mixes digits, a percent sign and
    // right-to-left words, so both the joining of letters and the order of the runs show in the
    // picture.
    int pct = 57;
    for (const char* n : names) {
        text += std::to_string(pct++) + "%  بنبني: " + n + "\n";
    }
    // The loop ended its last line with a newline, so this adds two more lines, 21 in all.
    text += "100%\nجاهز";
    UiLayer* ui = layer(1);
    ui->emplace_child<ColorRect>(Vec4(0.05f, 0.07f, 0.11f, 1.0f))->set_full_rect();
    auto* label = ui->emplace_child<Label>(text, 22);
    label->set_full_rect();
    // Without fill the label would shrink to its text, and the alignments below would have no
    // spare room to work in.
    label->fill = true;
    label->h_align = HAlign::Right;
    label->v_align = VAlign::Center;
    compare_with_golden(draw(), "stage_names");
}

TEST_F(UiRender, HudLinesWithOutlinesOverTheView) {
    UiLayer* hud = layer(20);
    struct Line {
        const char* text;
        Vec2 at;
        int size;
        Vec4 color;
        int outline;
    };
    const Line lines[] = {
        {"FPS 60  |  16.7 ms  |  tris 48210  |  calls 212  |  drops 3 (hit)",
         {10, 6},
         14,
         {1, 1, 1, 0.95f},
         4},
        {"pad Virtual Pad guid=03000000de1c00000100000000000000 pads=1  stick/trig -0.25/1.00",
         {10, 52},
         12,
         {1, 1, 1, 0.9f},
         3},
        {"fuel 73%  REFUEL", {10, 70}, 13, {1, 0.92f, 0.6f, 0.95f}, 3},
    };
    for (const Line& l : lines) {
        auto* label = hud->emplace_child<Label>(l.text, l.size);
        label->set_position(l.at);
        label->text.color = l.color;
        label->text.outline_color = Vec4(0, 0, 0, 0.9f);
        label->text.outline_size = l.outline;
    }
    // With its minimum height of 24 the button spans y 26 to 50, between the status line at 6 and
    // the pad line at 52.
    auto* log = hud->emplace_child<Button>("LOG", 12);
    log->set_position({10, 26});
    log->min_size = {52, 24};
    auto* gear = hud->emplace_child<Button>("⚙", 20);
    gear->set_anchor_point({0.93f, 0.03f}, -22, 22);
    // The touch buttons beneath, half tinted, to see the order of layers.
    UiLayer* touch = tree_.root()->emplace_child<UiLayer>(1);
    const char* glyphs[] = {"◀", "▶", "▲", "▼"};
    const Vec2 anchors[] = {{0.1f, 0.86f}, {0.25f, 0.86f}, {0.88f, 0.72f}, {0.88f, 0.92f}};
    for (int i = 0; i < 4; ++i) {
        auto* b = touch->emplace_child<Button>(glyphs[i], 40);
        // Each button starts 46 px left of and above its anchor. For the first, 0.1 * 800 - 46 =
        // 34 and 0.86 * 960 - 46 = 779.6. The lowest one starts at 837.2 and ends at 933.2, still
        // inside the 960 px view.
        b->set_anchor_point(anchors[i], -46, 46);
        b->min_size = {96, 96};
        // Only the third button, ▲, keeps full opacity, so the golden holds tinted and untinted
        // buttons side by side.
        b->modulate = Vec4(1, 1, 1, i == 2 ? 1.0f : 0.72f);
    }
    Image img = draw();
    compare_with_golden(img, "hud");
    // The status line's outline darkens the pixels right around the white text.
    int dark = 0;
    // The box stays around the status line and stops at y 26, where the LOG button begins. Pixels
    // are rows of W with four bytes each, and only the first byte, red, is tested.
    for (int y = 4; y < 26; ++y)
        for (int x = 8; x < 200; ++x)
            if (img.rgba[(size_t(y) * W + size_t(x)) * 4] < 40) ++dark;
    EXPECT_GT(dark, 200);
}

// A layer whose first control is an opaque colour over the whole view (the boot screen's
// background) is drawn by a clear to that colour, then everything on it as before: the
// picture is the one drawn when the same colour comes in two halves, which are shaded.
TEST_F(UiRender, AnOpaqueBackgroundOverTheWholeViewLooksTheSameAsItsHalves) {
    const Vec4 ground(0.05f, 0.07f, 0.11f, 1.0f);
    // Every call starts from a new root, so the second picture is built without the controls of
    // the first.
    auto build = [&](bool halves) {
        tree_.set_root(std::make_unique<Node>("Root"));
        UiLayer* ui = layer(1);
        // Neither half covers the view alone, so the batcher finds nothing to replace by a clear.
        // Taking H - H / 2 for the lower half leaves no gap even if H were odd.
        if (halves) {
            auto* top = ui->emplace_child<ColorRect>(ground);
            top->set_position({0, 0});
            top->min_size = {float(W), float(H / 2)};
            auto* bottom = ui->emplace_child<ColorRect>(ground);
            bottom->set_position({0, float(H / 2)});
            bottom->min_size = {float(W), float(H - H / 2)};
        } else {
            ui->emplace_child<ColorRect>(ground)->set_full_rect();
        }
        // At alpha 0.7 the bar blends with what lies under it, so a wrong background would show
        // through here too.
        auto* bar = ui->emplace_child<ColorRect>(Vec4(0.9f, 0.6f, 0.2f, 0.7f));
        bar->set_position({100, 400});
        bar->min_size = {500, 30};
        auto* label = ui->emplace_child<Label>("57%  بنبني: الشارع", 22);
        label->set_position({120, 300});
        return draw();
    };
    Image cleared = build(false);
    Image shaded = build(true);
    // Must stop the test on a mismatch, since the loop indexes both pictures by the size of the
    // first.
    ASSERT_EQ(cleared.rgba.size(), shaded.rgba.size());
    int worst = 0;
    for (size_t i = 0; i < cleared.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(cleared.rgba[i]) - int(shaded.rgba[i])));
    // One step of 255 is allowed because a clear and a shader may round differently: 0.05 * 255 is
    // 12.75, which lies between two byte values.
    EXPECT_LE(worst, 1);
    // And it is the background, not the window's leftovers: a corner has its colour.
    EXPECT_NEAR(cleared.rgba[0], 0.05f * 255.0f, 1.5f);
    // Blue is 0.11 * 255 = 28.05, so bytes 27 to 29 pass. For red above, 12 to 14 do.
    EXPECT_NEAR(cleared.rgba[2], 0.11f * 255.0f, 1.5f);
}

TEST_F(UiRender, SettingsPage) {
    // Margin, buttons, rows and the 12 gaps take 60 + 5 * 52 + 7 * 44 + 12 * 14 = 796 px, which
    // leaves 164 of the 960 for the summary's three lines.
    UiLayer* ui = layer(30);
    auto* panel = ui->emplace_child<Panel>();
    auto* margin = panel->emplace_child<MarginContainer>();
    margin->set_full_rect();
    margin->margins = Vec4(40, 60, 0, 0);
    auto* vb = margin->emplace_child<VBox>();
    vb->separation = 14;
    auto* summary =
        vb->emplace_child<Label>("جودة الرسم: متوسط\nحساسية التوجيه: 1.0\nالتحكم: لمس", 22);
    (void)summary;
    for (const char* cap :
         {"تغيير جودة الرسم", "حساسية التوجيه +", "حساسية التوجيه -", "تبديل طريقة التحكم"}) {
        auto* b = vb->emplace_child<Button>(cap, 18);
        b->min_size = {260, 52};
    }
    struct Row {
        const char* title;
        const char* value;
    };
    const Row rows[] = {{"دقة الرندر الداخلية", "100%"}, {"مسافة الظل", "45 m"},
                        {"تقسيمات الظل (splits)", "2"},  {"مسافة الرؤية", "140 m"},
                        {"عدد عربيات الشارع", "3"},      {"تنعيم الحواف (MSAA)", "off"},
                        {"عرض الفريمات والزمن", "on"}};
    for (const Row& r : rows) {
        auto* hb = vb->emplace_child<HBox>();
        hb->separation = 8;
        // A shared minimum width lines the rows up: with a title no wider than 210, minus starts
        // at 40 + 210 + 8 = 258, the value at 318 and plus at 422. Height 0 leaves the height to
        // the text.
        hb->emplace_child<Label>(r.title, 16)->min_size = {210, 0};
        hb->emplace_child<Button>("−", 18)->min_size = {52, 44};
        auto* value = hb->emplace_child<Label>(r.value, 16);
        value->min_size = {96, 0};
        value->h_align = HAlign::Center;
        hb->emplace_child<Button>("+", 18)->min_size = {52, 44};
    }
    vb->emplace_child<Button>("تمام", 18)->min_size = {260, 52};
    compare_with_golden(draw(), "settings");
}

}  // namespace
}  // namespace orv
