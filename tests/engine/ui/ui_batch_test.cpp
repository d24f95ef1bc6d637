// Which quads at the start of a draw list the batcher may replace by a clear: solid, opaque
// rectangles over the whole view, and nothing after the first that is not one.
#include <gtest/gtest.h>

#include "engine/ui/batcher.h"
#include "engine/ui/layer.h"

namespace orv {
namespace {

struct Quad {
    Rect r;
    Vec4 color;
    bool textured = false;  // text: uvs over a glyph, not the atlas' solid block
};

TEST(UiBatch, OnlySolidOpaqueQuadsOverTheWholeViewAtTheStartCount) {
    const IVec2 view{320, 200};
    const Rect whole{{0, 0}, {320, 200}};
    const Vec4 opaque(0.1f, 0.2f, 0.3f, 1.0f);
    struct Case {
        const char* what;
        std::vector<Quad> quads;
        size_t covering;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"one background", {{whole, opaque}}, 6},
        {"bigger than the view", {{{{-5, -5}, {400, 300}}, opaque}}, 6},
        {"two backgrounds", {{whole, opaque}, {whole, Vec4(1, 0, 0, 1)}}, 12},
        {"a background, then a bar", {{whole, opaque}, {{{10, 10}, {50, 8}}, opaque}}, 6},
        {"a bar first", {{{{10, 10}, {50, 8}}, opaque}, {whole, opaque}}, 0},
        {"see-through", {{whole, Vec4(0.1f, 0.2f, 0.3f, 0.99f)}}, 0},
        {"one pixel short", {{{{0, 0}, {319, 200}}, opaque}}, 0},
        {"textured", {{whole, opaque, true}}, 0},
    };
    for (const Case& c : cases) {
        DrawList list;
        for (const Quad& q : c.quads) {
            if (q.textured)
                list.add_quad(q.r.position.x, q.r.position.y, q.r.end().x, q.r.end().y, 0.1f, 0.1f,
                              0.2f, 0.2f, q.color);
            else
                list.add_rect(q.r, q.color);
        }
        EXPECT_EQ(covering_vertices(list, view), c.covering) << c.what;
    }
}

TEST(UiBatch, ATriangleThatIsNoRectangleDoesNotCount) {
    DrawList list;
    list.add_rect({{0, 0}, {320, 200}}, Vec4(1.0f));
    list.vertices[2].x = 160.0f;  // one corner pulled in: the pair no longer fills the view
    EXPECT_EQ(covering_vertices(list, {320, 200}), 0u);
}

}  // namespace
}  // namespace orv
