// The application: SDL start-up, the window (or none when headless), the renderer and the
// frame loop around one SceneTree. It attaches the overlay layers (engine/ui) to its
// renderer and gives the Input service its pointer capture.
//
//   App app(options);                 // parsed command line, see options.h
//   int code = app.run(std::move(root));
//
// Each frame: poll SDL events and deliver them (then the injected ones) through
// deliver_input, which updates the Input state, runs the nodes' handlers and the controls;
// run the per-frame hooks with the frame time, draw, tell the frame-drawn listeners (they may
// capture: the frame is read back before it is shown), show it, then honour a quit request. The
// frame time is measured (clamped to MAX_DT) or fixed by --dt; frames are paced by vsync where it
// works, otherwise capped at 60 per second by sleeping; --dt runs are not paced. A window-close
// request reaches the nodes' close hooks and quits at the end of that frame. When run() returns the
// tree has been torn down, so every exit hook has run (while the GL context still exists).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/app/options.h"
#include "engine/app/sdl_events.h"
#include "engine/app/window.h"
#include "engine/render/renderer.h"
#include "engine/scene/tree.h"

namespace orv {

// Wall-clock frame times of a run, for the [stats] line.
struct FrameTimes {
    int64_t frames = 0;
    double total_sec = 0.0;
    double worst_sec = 0.0;

    void add(double sec);
    double mean_ms() const { return frames > 0 ? total_sec * 1000.0 / double(frames) : 0.0; }
    double worst_ms() const { return worst_sec * 1000.0; }
};

// "[stats] frames=... mean_ms=... worst_ms=... draw_calls=... objects=... primitives=..."
std::string stats_line(const FrameTimes& times, const RenderStats& stats);

class SdlPointerCapture;

class App {
  public:
    static constexpr double MAX_DT = 0.25;        // longest measured frame time passed on
    static constexpr double FALLBACK_FPS = 60.0;  // cap when vsync does not pace frames

    explicit App(AppOptions options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs root until something quits; returns the exit code (1 when start-up fails).
    int run(std::unique_ptr<Node> root);

    SceneTree& tree() { return tree_; }
    Renderer* renderer() { return renderer_.get(); }
    const AppOptions& options() const { return options_; }
    const FrameTimes& frame_times() const { return times_; }

  private:
    bool start();
    void shutdown();
    bool step();   // one frame; false once the tree quit
    int finish();  // after the last frame: the [stats] line, teardown, the exit code
    static void web_frame(void* self);                  // the page's main loop
    static int web_leaving(void* self, SDL_Event* ev);  // the page is hidden or left
    void poll_events();
    double next_dt(double now);
    void pace(double frame_start);
    bool capture_to(const std::string& path);

    AppOptions options_;
    SceneTree tree_;
    Window window_;
    std::unique_ptr<Renderer> renderer_;
    SdlEventTranslator translator_;
    std::unique_ptr<SdlPointerCapture> pointer_capture_;
    FrameTimes times_;
    bool sdl_started_ = false;
    bool close_requested_ = false;
    double last_frame_start_ = -1.0;
    int64_t displayed_ = 0;
    double pace_interval_ = 1.0 / FALLBACK_FPS;
};

}  // namespace orv
