// The GL entry points and the few questions the GL code asks about its context, on every
// platform: libepoxy on the desktop (it loads GL 3.3 core or GLES 3 at run time), the
// browser's WebGL 2 through emscripten's GLES 3 headers in the page.
//
//   #include "engine/render/gl/gl_api.h"
//   if (gl_context_version() == 0) return;   // no current context
//   bool es = !gl_is_desktop();              // picks the shader header
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// The extension names (anisotropic filtering) need the core types first.
#include <GLES2/gl2ext.h>
#include <emscripten/html5.h>

#include <cstring>
#else
#include <epoxy/gl.h>
#endif

namespace orv {

#ifdef __EMSCRIPTEN__
// WebGL 2 is GLES 3.0 to the code; 0 when no context is current.
inline int gl_context_version() {
    return emscripten_webgl_get_current_context() != 0 ? 30 : 0;
}
inline bool gl_is_desktop() {
    return false;
}
// WebGL allows no blocking wait on a fence (its longest wait is 0 ns); the browser bounds
// the frames in flight itself.
constexpr bool GL_BLOCKING_FENCE_WAITS = false;
// The page enables every extension it offers when the context is made.
inline bool gl_has_extension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const GLubyte* e = glGetStringi(GL_EXTENSIONS, GLuint(i));
        if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
    }
    return false;
}
#else
constexpr bool GL_BLOCKING_FENCE_WAITS = true;
inline int gl_context_version() {
    return epoxy_gl_version();
}
inline bool gl_is_desktop() {
    return epoxy_is_desktop_gl();
}
inline bool gl_has_extension(const char* name) {
    return epoxy_has_gl_extension(name);
}
#endif

}  // namespace orv
