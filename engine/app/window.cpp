/*
 * Owns an SDL window and its GL context as a pair: both exist after a successful open, neither
 * after close or a failed open. open drops any earlier window, lets create try each kind of
 * context in turn, and sets the swap interval once a context is current. The size, rate and id
 * queries return zeros while there is no window.
 */
#include "engine/app/window.h"

#include <SDL.h>

#include "engine/core/log.h"

namespace orv {

Window::~Window() {
    close();
}

bool Window::create(const WindowDesc& desc, bool gles) {
    // SDL keeps these attributes between calls, so a second attempt must not inherit the first
    // one's. They are set before the window is created because SDL uses them to choose its pixel
    // format.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    // With high DPI allowed the GL surface may have more pixels than the window has units, so size
    // and drawable_size can differ.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    int w = desc.width > 0 ? desc.width : 1280;
    int h = desc.height > 0 ? desc.height : 720;
    window_ = SDL_CreateWindow(desc.title ? desc.title : "Orvandel", SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) return false;
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        // Removing the window as well lets the next attempt start clean and keeps is_open false.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    gles_ = gles;
    return true;
}

bool Window::open(const WindowDesc& desc) {
    close();
    if (!create(desc, true)) {
        // Copied now because the second attempt can overwrite SDL's error text.
        std::string es_error = SDL_GetError();
        if (!create(desc, false)) {
            log_warning("cannot open a GLES 3.0 window (" + es_error + ") nor a GL 3.3 core one (" +
                        SDL_GetError() + ")");
            return false;
        }
    }
    // The swap interval applies to the current context, so this has to follow create. A refusal
    // only leaves vsync_ false; the window stays open.
    vsync_ = !desc.no_vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (desc.no_vsync) SDL_GL_SetSwapInterval(0);
    return true;
}

void Window::close() {
    // The context goes before its window. Clearing both pointers makes a repeated close harmless,
    // as when the destructor follows an explicit one.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

IVec2 Window::size() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

IVec2 Window::drawable_size() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

int Window::refresh_rate() const {
    if (!window_) return 0;
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) != 0) return 0;
    return mode.refresh_rate;
}

uint32_t Window::id() const {
    return window_ ? SDL_GetWindowID(window_) : 0;
}

}  // namespace orv
