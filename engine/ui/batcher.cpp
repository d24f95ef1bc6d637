/*
 * Draws a list of UI triangles over the bound framebuffer with one program, one vertex buffer and
 * one single-channel atlas texture. GL objects are made by the first draw() that has something to
 * show; if that fails, later draws return false until destroy() or abandon() clears the flag. Each
 * draw refreshes the atlas when its revision has moved, sets the GL state, turns leading quads
 * that hide the view into a clear, then uploads and draws the remaining vertices.
 */
#include "engine/ui/batcher.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/core/log.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/gl_program.h"
#include "engine/ui/layer.h"

namespace orv {

namespace {

// Positions are pixels with y pointing down, hence the flipped sign. In a 1280 by 720 view, (0, 0)
// lands on (-1, 1), the top left, and (1280, 720) on (1, -1).
const char* VERTEX_BODY = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_view;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec2 ndc = a_pos / u_view * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

// The atlas's red channel scales alpha only, so the colour stays unmultiplied, as the blend
// function in draw() expects.
const char* FRAGMENT_BODY = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_atlas;
out vec4 o_color;
void main() {
    o_color = vec4(v_color.rgb, v_color.a * texture(u_atlas, v_uv).r);
}
)";

}  // namespace

// Counts the vertices at the start of the list that a plain clear can replace. It stops at the
// first quad that fails a test, because anything after that quad must still blend over it. Two
// covering quads followed by text give 12.
size_t covering_vertices(const DrawList& list, IVec2 view) {
    const std::vector<UiVertex>& v = list.vertices;
    size_t covered = 0;
    for (size_t q = 0; q + 6 <= v.size(); q += 6) {
        const UiVertex* k = &v[q];
        // One texel of the atlas (its solid block) and one colour at all six corners.
        bool solid = true;
        float x0 = k[0].x, x1 = k[0].x, y0 = k[0].y, y1 = k[0].y;
        for (int i = 0; i < 6; ++i) {
            solid = solid && k[i].u == k[0].u && k[i].v == k[0].v && k[i].r == k[0].r &&
                    k[i].g == k[0].g && k[i].b == k[0].b && k[i].a >= 1.0f;
            x0 = std::min(x0, k[i].x);
            x1 = std::max(x1, k[i].x);
            y0 = std::min(y0, k[i].y);
            y1 = std::max(y1, k[i].y);
        }
        // Two triangles over a rectangle (as add_quad makes them): the four corners, the
        // shared ones twice.
        bool rect = true;
        for (int i = 0; i < 6; ++i)
            rect = rect && (k[i].x == x0 || k[i].x == x1) && (k[i].y == y0 || k[i].y == y1);
        // Corners 0 and 4 must be diagonal opposites, which also rejects quads with no width or
        // height.
        rect = rect && k[0].x != k[4].x && k[0].y != k[4].y;
        // Overshooting the view is fine: in 1280 by 720, a quad from (-10, -10) to (1300, 730)
        // passes, while one ending at x = 1279 ends the count.
        bool whole = x0 <= 0.0f && y0 <= 0.0f && x1 >= float(view.x) && y1 >= float(view.y);
        if (!solid || !rect || !whole) break;
        covered = q + 6;
    }
    return covered;
}

UiBatcher::~UiBatcher() = default;  // GL objects go through destroy() or abandon()

bool UiBatcher::setup() {
    if (gl_context_version() == 0) return false;
    // Both shader bodies are shared by desktop GL and ES; only this head differs. ES fragment
    // shaders have no default float precision, so it is declared here.
    std::string head =
        gl_is_desktop() ? "#version 330 core\n" : "#version 300 es\nprecision mediump float;\n";
    program_ = build_gl_program(head, VERTEX_BODY, FRAGMENT_BODY, "the overlay program");
    if (!program_) return false;
    view_loc_ = glGetUniformLocation(program_, "u_view");
    glUseProgram(program_);
    // Unit 0 is fixed here once; draw() must therefore bind the atlas to GL_TEXTURE0.
    glUniform1i(glGetUniformLocation(program_, "u_atlas"), 0);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Locations 0, 1 and 2 match the vertex shader. The pointers read 2, 2 and 4 consecutive
    // floats, so the fields following x, u and r in UiVertex must stay adjacent and in order.
    const GLsizei stride = sizeof(UiVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(UiVertex, x));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(UiVertex, u));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(UiVertex, r));
    glBindVertexArray(0);

    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GlyphAtlas::SIZE, GlyphAtlas::SIZE, 0, GL_RED,
                 GL_UNSIGNED_BYTE, nullptr);
    // The texture has a single level; the default minifying filter expects mipmaps and would leave
    // it incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The new texture has no pixels yet, so the remembered revision is reset for draw() to upload
    // an atlas whose revision differs from 0.
    atlas_revision_ = 0;
    return true;
}

bool UiBatcher::draw(const DrawList& list, IVec2 view, const GlyphAtlas& atlas) {
    if (list.vertices.empty() || failed_ || view.x <= 0 || view.y <= 0) return false;
    if (!ready_) {
        ready_ = setup();
        if (!ready_) {
            // Remembered so that set-up is not retried, and the warning not repeated, on every
            // frame.
            failed_ = true;
            log_warning("overlays cannot be drawn: GL set-up failed");
            return false;
        }
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (atlas.revision() != atlas_revision_) {
        // Only the shelves in use; the rest of the texture is never sampled.
        int rows = std::min(atlas.used_height() + 1, GlyphAtlas::SIZE);
        // Rows are single bytes without padding, while GL assumes rows aligned to four by default.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GlyphAtlas::SIZE, rows, GL_RED, GL_UNSIGNED_BYTE,
                        atlas.pixels().data());
        atlas_revision_ = atlas.revision();
    }

    // Every piece of GL state the overlays rely on is set here, whatever the 3D renderer (or
    // anything else drawing before them) left behind; only the target framebuffer is the
    // caller's choice.
    glViewport(0, 0, view.x, view.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    // The colour mask limits glClear as well as drawing, so it must be open before the clear
    // below.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.75, where the
    // colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindSampler(0, 0);  // the atlas texture's own filtering
    glUseProgram(program_);
    glUniform2f(view_loc_, float(view.x), float(view.y));
    // Straight alpha over the view, opaque: what the covering quads leave is their colour.
    size_t skip = covering_vertices(list, view);
    if (skip > 0) {
        // The last covering quad lies on top of the earlier ones, and its six corners share one
        // colour.
        const UiVertex& c = list.vertices[skip - 1];
        // glClear ignores the viewport but obeys the scissor box, which keeps it inside the view
        // when the target is larger.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, view.x, view.y);
        glClearColor(c.r, c.g, c.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    size_t count = list.vertices.size() - skip;
    glBindVertexArray(vao_);
    // The vertex array does not restore this binding, and the buffer calls below act on it.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    size_t bytes = count * sizeof(UiVertex);
    if (bytes > vbo_capacity_) {
        // Doubling leaves headroom: a need of 6000 bytes allocates 12000, and later lists up to
        // that size reuse the storage.
        vbo_capacity_ = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbo_capacity_), nullptr, GL_STREAM_DRAW);
    }
    if (count > 0) {
        // The upload starts past the skipped vertices, so drawing starts at 0.
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), list.vertices.data() + skip);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(count));
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    // A closed depth mask would also block a later depth clear.
    glDepthMask(GL_TRUE);
    return true;
}

void UiBatcher::destroy() {
    // Names can only be deleted with a context present; without one they are just forgotten.
    if (ready_ && gl_context_version() != 0) {
        glDeleteTextures(1, &texture_);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }
    abandon();
}

// Drops the GL names without calling GL. The next draw() then sets up again, even after a failure,
// and the zero capacity makes it allocate storage for the new buffer.
void UiBatcher::abandon() {
    ready_ = false;
    failed_ = false;
    program_ = vao_ = vbo_ = texture_ = 0;
    vbo_capacity_ = 0;
}

}  // namespace orv
