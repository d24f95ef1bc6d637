#include "engine/render/gl_renderer.h"

#include <epoxy/gl.h>

#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/core/log.h"

namespace orv {

bool GlRenderer::init(IVec2 view_size) {
    view_size_ = view_size;
    version_ = epoxy_gl_version();
    if (version_ == 0) {
        log_warning("no current GL context for the renderer");
        return false;
    }
    gles_ = !epoxy_is_desktop_gl();
    int needed = gles_ ? 30 : 33;
    if (version_ < needed) {
        log_warning(strprintf("GL %s %d.%d is too old (need %d.%d)", gles_ ? "ES" : "",
                              version_ / 10, version_ % 10, needed / 10, needed % 10));
        return false;
    }
    const GLubyte* name = glGetString(GL_RENDERER);
    renderer_name_ = name ? reinterpret_cast<const char*>(name) : "";
    return true;
}

void GlRenderer::draw(SceneTree& tree) {
    counters_.begin_frame();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, view_size_.x, view_size_.y);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(CLEAR_COLOR[0], CLEAR_COLOR[1], CLEAR_COLOR[2], CLEAR_COLOR[3]);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    draw_overlays(tree);
    counters_.end_frame(ticks_sec_precise());
}

bool GlRenderer::read_pixels(Image& out) {
    if (view_size_.x <= 0 || view_size_.y <= 0) return false;
    out.resize(view_size_.x, view_size_.y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        log_warning(strprintf("reading the frame back failed (GL error 0x%04x)", err));
        return false;
    }
    out.flip_rows();  // GL rows start at the bottom
    return true;
}

}  // namespace orv
