/*
 * Turns vertex and fragment source into a linked GL program in two compiles and a link, each
 * failure freeing the GL objects made so far and returning 0, so the caller owns just the program
 * it gets back.
 */
#include "engine/render/gl/gl_program.h"

#include "engine/core/log.h"

namespace orv {

namespace {

// On failure the shader is deleted and log holds GL's message; on success log is left untouched.
GLuint compile(GLenum type, const std::string& src, std::string& log) {
    GLuint sh = glCreateShader(type);
    const char* p = src.c_str();
    // Null lengths make GL read up to the terminator; it copies the text, so a temporary src is
    // enough.
    glShaderSource(sh, 1, &p, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[4096];
        GLsizei n = 0;
        glGetShaderInfoLog(sh, sizeof buf, &n, buf);
        // n leaves out the terminator, so a longer message is cut to 4095 characters.
        log.assign(buf, size_t(n));
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

}  // namespace

GLuint build_gl_program(const std::string& header, const std::string& vs, const std::string& fs,
                        const std::string& what) {
    std::string log;
    GLuint v = compile(GL_VERTEX_SHADER, header + vs, log);
    if (!v) {
        log_warning("vertex shader of " + what + " failed: " + log);
        return 0;
    }
    GLuint f = compile(GL_FRAGMENT_SHADER, header + fs, log);
    if (!f) {
        // The vertex shader has already compiled and would leak here.
        glDeleteShader(v);
        log_warning("fragment shader of " + what + " failed: " + log);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A shader still attached lives as long as its program, with its source and, where the
    // driver compiled it, its whole parsed form: detached, the delete frees it now.
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    // The link result belongs to the program, so detaching the shaders first does not change it.
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[4096];
        GLsizei n = 0;
        glGetProgramInfoLog(p, sizeof buf, &n, buf);
        log_warning("linking " + what + " failed: " + std::string(buf, size_t(n)));
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace orv
