// Beneath an overlay that hides the view, the renderer builds the view's programs a slice per
// frame and says how many it left for a later frame. Every hidden frame builds at least one,
// so the count reaches 0 within as many frames as there are programs, and the view then
// shows everything it holds.
#include "engine/render/renderer.h"
#include "engine/scene/directional_light.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

using CoveredBuildsGl = GlTest;

TEST_F(CoveredBuildsGl, WhatHiddenFramesLeaveForLaterComesDownToNothing) {
    Node* r = scene({0, 5, 9}, {0, 0.5f, 0});
    add_sun(r, glm::normalize(Vec3(0.3f, -1.0f, -0.4f)), true);
    add_mesh(r, make_plane({40, 40}), flat(Color(0.3f, 0.3f, 0.3f)), {0, 0, 0});
    // Six boxes whose looks each need a program of their own, bright against the ground.
    const int looks = 6;
    for (int i = 0; i < looks; ++i) {
        auto m = flat(Color(1.0f, 0.85f, 0.2f));
        m->both_faces = (i & 1) != 0;
        m->triplanar = (i & 2) != 0;
        m->unlit = (i & 4) != 0;
        add_mesh(r, make_box({1.2f, 1.2f, 1.2f}), m, {-5.0f + 2.0f * float(i), 0.6f, 0});
    }

    tree_.cover_view(true);
    RenderStats st;
    int frames = 0;
    do {
        renderer_->draw(tree_);
        renderer_->stats(st);
        ++frames;
    } while (st.builds_deferred > 0 && frames < 3 * looks);
    EXPECT_EQ(st.builds_deferred, 0);
    EXPECT_LE(frames, looks + 1);  // the ground's program, then at least one more a frame
    tree_.cover_view(false);

    Image shown = render();
    renderer_->stats(st);
    EXPECT_EQ(st.builds_deferred, 0);  // only hidden frames leave builds for later
    save(shown, "covered_builds.png");
    // Every box is drawn: a bright spot stands at each one's place along the middle row.
    std::vector<float> row(size_t(size_.x));
    for (int x = 0; x < size_.x; ++x) row[size_t(x)] = luma(shown, x, size_.y / 2);
    int bright_runs = 0;
    bool in_run = false;
    for (float l : row) {
        bool bright = l > 0.45f;
        if (bright && !in_run) ++bright_runs;
        in_run = bright;
    }
    EXPECT_EQ(bright_runs, looks);
}

// A hidden frame only has to make what is new in it: the draws an earlier hidden frame made
// are left out, while something added beneath the cover is drawn in the next one. Once the
// view shows, every surface is drawn again, and so it is under a later cover.
TEST_F(CoveredBuildsGl, HiddenFramesDrawOnlyWhatIsNewInThem) {
    Node* r = scene({0, 5, 9}, {0, 0.5f, 0});
    add_sun(r, glm::normalize(Vec3(0.3f, -1.0f, -0.4f)), true);
    add_mesh(r, make_plane({40, 40}), flat(Color(0.3f, 0.3f, 0.3f)), {0, 0, 0});
    add_mesh(r, make_box({1.2f, 1.2f, 1.2f}), flat(Color(1.0f, 0.85f, 0.2f)), {-2, 0.6f, 0});
    RenderStats shown;
    render();
    renderer_->stats(shown);

    auto covered_frame = [&] {
        RenderStats st;
        renderer_->draw(tree_);
        renderer_->stats(st);
        return st;
    };
    tree_.cover_view(true);
    RenderStats first = covered_frame();
    ASSERT_EQ(first.builds_deferred, 0);
    RenderStats again = covered_frame();
    EXPECT_LE(again.draw_calls, first.draw_calls - 2);  // the ground and the box left out

    add_mesh(r, make_box({1.2f, 1.2f, 1.2f}), flat(Color(0.2f, 0.4f, 1.0f)), {2, 0.6f, 0});
    RenderStats added = covered_frame();
    EXPECT_GT(added.draw_calls, again.draw_calls);
    EXPECT_EQ(covered_frame().draw_calls, again.draw_calls);

    tree_.cover_view(false);
    RenderStats after;
    render();
    renderer_->stats(after);
    EXPECT_GT(after.draw_calls, shown.draw_calls);
    // Forgotten once shown: the ground and both boxes are drawn again under a new cover.
    tree_.cover_view(true);
    EXPECT_EQ(covered_frame().draw_calls, first.draw_calls + (added.draw_calls - again.draw_calls));
}

// Beneath the cover the whole scene is drawn, not only what the camera sees, so that what it
// turns to first once the view shows is ready too; the view itself draws only what is in it.
TEST_F(CoveredBuildsGl, HiddenFramesDrawWhatTheCameraDoesNotSeeToo) {
    Node* r = scene({0, 5, 9}, {0, 0.5f, 0});
    add_sun(r, glm::normalize(Vec3(0.3f, -1.0f, -0.4f)), true);
    add_mesh(r, make_plane({40, 40}), flat(Color(0.3f, 0.3f, 0.3f)), {0, 0, 0});
    add_mesh(r, make_box({1.2f, 1.2f, 1.2f}), flat(Color(1.0f, 0.85f, 0.2f)), {0, 0.6f, 0});
    auto behind = flat(Color(0.2f, 0.4f, 1.0f));
    behind->unlit = true;  // a look of its own
    add_mesh(r, make_box({1.2f, 1.2f, 1.2f}), behind, {0, 0.6f, 30});

    // Each object is drawn once beneath the cover, over as many frames as its programs take.
    RenderStats st;
    tree_.cover_view(true);
    int64_t drawn = 0;
    for (int frames = 0; frames < 8; ++frames) {
        renderer_->draw(tree_);
        renderer_->stats(st);
        drawn += st.objects;
        if (st.builds_deferred == 0) break;
    }
    EXPECT_EQ(st.builds_deferred, 0);
    EXPECT_EQ(drawn, 3);
    tree_.cover_view(false);
    render();
    renderer_->stats(st);
    EXPECT_EQ(st.objects, 2);
}

// A draw beyond the shadow's reach has a program without the shadow, but only to save pixel
// work: a shown frame that has built a program already draws it by the full program if that
// one is ready, and leaves the narrow one to the next frame. The picture stays the same.
TEST_F(CoveredBuildsGl, AShownFrameLeavesTheNarrowProgramOfAFarDrawToTheNext) {
    Node* r = scene({0, 2, 10}, {0, 2, -100});
    add_sun(r, glm::normalize(Vec3(0.3f, -1.0f, -0.4f)), true);  // shadows reach 100 m
    // One look in two colours: one program for both boxes.
    add_mesh(r, make_box({2, 2, 2}), flat(Color(0.2f, 0.4f, 0.8f)), {-2.0f, 1.5f, 0});  // 10 m
    add_mesh(r, make_box({200, 80, 2}), flat(Color(0.8f, 0.35f, 0.2f)), {0, 2.0f, -250.0f});
    struct Frame {
        const char* what;
        int64_t built;
    };
    const Frame frames[] = {
        {"first: the near draw's program; the far draw borrows it", 1},
        {"second: the far draw's own", 1},
        {"third: nothing left", 0},
    };
    std::vector<Image> shots;
    for (const Frame& f : frames) {
        shots.push_back(render());
        RenderStats st;
        renderer_->stats(st);
        EXPECT_EQ(st.programs_built, f.built) << f.what;
    }
    save(shots[0], "narrow_borrowed.png");
    for (size_t k = 1; k < shots.size(); ++k) {
        ASSERT_EQ(shots[k].rgba.size(), shots[0].rgba.size());
        int worst = 0;
        for (size_t i = 0; i < shots[0].rgba.size(); ++i)
            worst = std::max(worst, std::abs(int(shots[k].rgba[i]) - int(shots[0].rgba[i])));
        EXPECT_LE(worst, 1) << "frame " << k;
    }
    // The far box fills the middle of the view, and the near one stands left of it: both
    // are drawn, not only the background.
    tree_.clear();
    scene({0, 2, 10}, {0, 2, -100});
    Image empty = render();
    for (const IVec2& at :
         {IVec2(size_.x / 2, size_.y / 2), IVec2(size_.x * 37 / 100, size_.y * 56 / 100)})
        EXPECT_GT(glm::length(px(shots[0], at.x, at.y) - px(empty, at.x, at.y)), 0.05f)
            << at.x << "," << at.y;
}

// A world that builds itself beneath a cover may add its camera last: hidden frames before
// it draw through a stand-in, so the programs are ready when the camera comes and the view
// shows. A shown frame with no camera still draws nothing but the clear colour.
TEST_F(CoveredBuildsGl, HiddenFramesBuildProgramsBeforeTheWorldHasACamera) {
    Node* r = scene({0, 5, 9}, {0, 0.5f, 0});
    auto* cam = static_cast<Camera*>(r->find_child_named("Camera"));
    cam->clear_current();
    add_sun(r, glm::normalize(Vec3(0.3f, -1.0f, -0.4f)), true);
    add_mesh(r, make_plane({40, 40}), flat(Color(0.3f, 0.3f, 0.3f)), {0, 0, 0});
    auto lamp = flat(Color(1.0f, 0.85f, 0.2f));
    lamp->unlit = true;  // a look of its own
    add_mesh(r, make_box({1.2f, 1.2f, 1.2f}), lamp, {0, 0.6f, 0});

    RenderStats st;
    Image bare = render();
    renderer_->stats(st);
    EXPECT_EQ(st.programs_built, 0) << "shown without a camera";
    EXPECT_EQ(st.draw_calls, 0);

    tree_.cover_view(true);
    int64_t built = 0;
    for (int frames = 0; frames < 8; ++frames) {
        renderer_->draw(tree_);
        renderer_->stats(st);
        built += st.programs_built;
        if (st.builds_deferred == 0) break;
    }
    EXPECT_EQ(st.builds_deferred, 0);
    EXPECT_GE(built, 2);  // the ground's look and the lamp's
    cam->make_current();
    tree_.cover_view(false);
    Image shown = render();
    renderer_->stats(st);
    EXPECT_EQ(st.programs_built, 0) << "everything was built beneath the cover";
    save(shown, "built_before_camera.png");
    // The lamp stands in the middle of the view, bright over the grey ground.
    EXPECT_GT(luma(shown, size_.x / 2, size_.y / 2), 0.6f);
    EXPECT_GT(glm::length(px(shown, size_.x / 2, size_.y / 2) - px(bare, size_.x / 2, size_.y / 2)),
              0.2f);
}

}  // namespace
}  // namespace orv::test
