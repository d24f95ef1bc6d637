// The SDL window with its GL context. open() asks for GLES 3.0 first and falls back to
// desktop GL 3.3 core; it works with SDL_VIDEODRIVER=offscreen (Mesa through EGL), where
// the surface never follows a resize, so the window is created at its final size.
//
//   Window w;
//   if (!w.open({.width = 1280, .height = 720, .title = "Orvandel"})) ...
//   ... draw ... w.swap();
#pragma once

#include <string>

#include "engine/core/math.h"

struct SDL_Window;

namespace orv {

// Zero values mean "default".
struct WindowDesc {
    int width = 0;                // 0 = 1280
    int height = 0;               // 0 = 720
    const char* title = nullptr;  // nullptr = "Orvandel"
    bool no_vsync = false;        // vsync is asked for unless this is set
    bool resizable = false;
};

class Window {
  public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool open(const WindowDesc& desc);  // needs SDL's video subsystem; warns on failure
    void close();
    bool is_open() const { return window_ != nullptr; }

    void swap();
    IVec2 size() const;           // window size in screen coordinates
    IVec2 drawable_size() const;  // pixels of the GL surface
    bool is_gles() const { return gles_; }
    bool vsync() const { return vsync_; }  // the driver accepted a swap interval
    int refresh_rate() const;              // Hz of the display, 0 when unknown
    uint32_t id() const;                   // SDL window id, for matching window events
    SDL_Window* sdl_window() const { return window_; }

  private:
    bool create(const WindowDesc& desc, bool gles);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    bool gles_ = false;
    bool vsync_ = false;
};

}  // namespace orv
