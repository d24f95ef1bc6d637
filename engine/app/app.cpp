#include "engine/app/app.h"

#include <SDL.h>
#include <signal.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/audio/audio_out.h"
#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/null_renderer.h"
#include "engine/ui/layer.h"

namespace orv {

void FrameTimes::add(double sec) {
    ++frames;
    total_sec += sec;
    worst_sec = std::max(worst_sec, sec);
}

std::string stats_line(const FrameTimes& t, const RenderStats& s) {
    return strprintf(
        "[stats] frames=%lld mean_ms=%.2f worst_ms=%.2f draw_calls=%lld objects=%lld "
        "primitives=%lld",
        (long long)t.frames, t.mean_ms(), t.worst_ms(), (long long)s.draw_calls,
        (long long)s.objects, (long long)s.primitives);
}

// Pointer capture for mouse look: SDL's relative mode hides the pointer, holds it in the
// window and reports relative motion.
class SdlPointerCapture : public PointerCaptureBackend {
  public:
    explicit SdlPointerCapture(Window& w) : window_(w) {}
    bool set_captured(bool on) override {
        if (!window_.is_open()) return false;
        SDL_SetWindowGrab(window_.sdl_window(), on ? SDL_TRUE : SDL_FALSE);
        bool ok = SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
        SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
        return ok;
    }

  private:
    Window& window_;
};

namespace {
// SDL turns SIGINT and SIGTERM into a quit event, which writes the save on the way out; a
// closed terminal (SIGHUP) would otherwise end the game on the spot, without one.
volatile sig_atomic_t g_hangup = 0;
bool g_hangup_installed = false;
struct sigaction g_old_hup;

void on_hangup(int) {
    g_hangup = 1;
}

void catch_hangup() {
    if (g_hangup_installed) return;
    struct sigaction old;
    if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;  // nohup
    struct sigaction sa {};
    sa.sa_handler = on_hangup;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGHUP, &sa, &g_old_hup) == 0) g_hangup_installed = true;
}

void release_hangup() {
    if (!g_hangup_installed) return;
    sigaction(SIGHUP, &g_old_hup, nullptr);
    g_hangup_installed = false;
}
}  // namespace

App::App(AppOptions options) : options_(std::move(options)) {}

App::~App() {
    shutdown();
}

bool App::start() {
    // Offscreen and unfocused windows never get focus; without this gamepad events are lost.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");

    Uint32 base = options_.headless ? SDL_INIT_EVENTS : SDL_INIT_VIDEO;
    if (SDL_Init(base | SDL_INIT_GAMECONTROLLER) != 0) {
        log_warning(std::string("gamepads unavailable: ") + SDL_GetError());
        if (SDL_Init(base) != 0) {
            log_err(std::string("cannot start SDL: ") + SDL_GetError());
            return false;
        }
    }
    sdl_started_ = true;
    catch_hangup();
    if (!options_.root.empty()) {
        std::string why = root_problem(options_.root);
        if (!why.empty())
            log_warning("--root " + options_.root + ": " + why + "; nothing can be loaded from it");
    }

    IVec2 view = options_.size;
    if (options_.headless) {
        renderer_ = std::make_unique<NullRenderer>();
    } else {
        WindowDesc desc{.width = view.x, .height = view.y, .title = "Orvandel"};
#ifdef __EMSCRIPTEN__
        desc.resizable = true;  // the page follows the browser's size and rotation
#endif
        if (!window_.open(desc)) {
            log_err("cannot open the window (use --headless to run without one)");
            return false;
        }
        view = window_.drawable_size();
        renderer_ = std::make_unique<GlRenderer>();
        // Vsync paces the loop where the driver honours it; the sleep cap is the safety net
        // (offscreen and virtual X servers accept the swap interval but never wait).
        int hz = window_.refresh_rate();
        pace_interval_ = 1.0 / std::max(FALLBACK_FPS, double(hz));
    }
    if (!renderer_->init(view)) {
        log_err(std::string("cannot start the ") + renderer_->backend_name() + " renderer");
        return false;
    }
    tree_.headless = options_.headless;
    tree_.set_view_size(view);
    tree_.set_window_size(options_.headless ? view : window_.size());
    translator_.set_sizes(view, options_.headless ? view : window_.size());
    if (!options_.headless)
        tree_.resize_window = [this](IVec2 s) {
            if (!window_.is_open() || s.x <= 0 || s.y <= 0) return false;
            SDL_SetWindowSize(window_.sdl_window(), s.x, s.y);
            return true;
        };
    tree_.capture_png = [this](const std::string& path) { return capture_to(path); };
    if (!options_.headless) UiServer::get().attach(renderer_.get());  // nothing to draw on else
    pointer_capture_ = std::make_unique<SdlPointerCapture>(window_);
    Input::get().set_pointer_backend(pointer_capture_.get());
    // A device that cannot open leaves the game silent, never stopped.
    if (options_.audio && !options_.headless) AudioOut::get().open();
#ifdef __EMSCRIPTEN__
    SDL_AddEventWatch(&App::web_leaving, this);
#endif
    return true;
}

void App::shutdown() {
#ifdef __EMSCRIPTEN__
    if (sdl_started_) SDL_DelEventWatch(&App::web_leaving, this);
#endif
    // Exit hooks first, while the GL context still exists for anything they release.
    tree_.clear();
    tree_.capture_png = nullptr;
    tree_.resize_window = nullptr;
    UiServer::get().detach();
    Input::get().release_pointer();
    Input::get().set_pointer_backend(nullptr);
    pointer_capture_.reset();
    Gamepads::get().close_all();
    AudioOut::get().close();
    renderer_.reset();
    window_.close();
    if (sdl_started_) SDL_Quit();
    sdl_started_ = false;
    release_hangup();
}

bool App::capture_to(const std::string& path) {
    if (!renderer_) return false;
    Image img;
    if (!renderer_->read_pixels(img)) {
        log_warning("cannot read the frame back for " + path);
        return false;
    }
    return write_png(path, img);
}

void App::poll_events() {
    if (g_hangup && !close_requested_) {
        g_hangup = 0;
        close_requested_ = true;
        tree_.notify_close_request();
    }
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT ||
            (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE)) {
            if (!close_requested_) {
                close_requested_ = true;
                tree_.notify_close_request();
            }
            continue;
        }
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
            window_.is_open()) {
            IVec2 view = window_.drawable_size();
            renderer_->resize(view);
            tree_.set_view_size(view);
            tree_.set_window_size(window_.size());
            translator_.set_sizes(view, window_.size());
            continue;
        }
        if (ev.type == SDL_CONTROLLERDEVICEREMAPPED) {
            Input::get().refresh_pad(ev.cdevice.which);
            continue;
        }
        InputEvent in;
        if (translator_.translate(ev, in)) deliver_input(tree_, in);
    }
    // Made-up events take the same road, after the real ones of this frame.
    for (InputEvent& in : Input::get().take_injected()) deliver_input(tree_, in);
}

double App::next_dt(double now) {
    if (options_.dt > 0.0) return options_.dt;
    double dt = last_frame_start_ < 0.0 ? 1.0 / FALLBACK_FPS : now - last_frame_start_;
    return std::clamp(dt, 0.0, MAX_DT);
}

void App::pace(double frame_start) {
    if (options_.dt > 0.0) return;
#ifdef __EMSCRIPTEN__
    // The browser paces the page's frames; a sleep would only block its thread.
    (void)frame_start;
    return;
#endif
    double wait = pace_interval_ - (ticks_sec_precise() - frame_start);
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

bool App::step() {
    double frame_start = ticks_sec_precise();
    double dt = next_dt(frame_start);
    last_frame_start_ = frame_start;

    poll_events();
    tree_.process_frame(dt);
    renderer_->draw(tree_);
    renderer_->stats(tree_.stats());
    ++displayed_;

    tree_.notify_frame_drawn();
    if (options_.frames > 0 && displayed_ >= options_.frames && !tree_.quit_requested())
        tree_.quit(0);
    if (close_requested_ && !tree_.quit_requested()) tree_.quit(0);
    bool last = tree_.quit_requested();
    // The picture is read back before the swap: afterwards the back buffer is undefined.
    if (last && !options_.screenshot.empty()) capture_to(options_.screenshot);
    window_.swap();

    pace(frame_start);
    times_.add(ticks_sec_precise() - frame_start);
    return !last;
}

int App::finish() {
    if (options_.stats) log_out(stats_line(times_, tree_.stats()));
    int code = tree_.exit_code();
    shutdown();
    return code;
}

#ifdef __EMSCRIPTEN__
// The page's loop: the browser calls one frame per animation frame and the program never
// leaves run(); the App and everything on the caller's stack stay alive meanwhile.
void App::web_frame(void* self) {
    App& app = *static_cast<App*>(self);
    if (app.step()) return;
    emscripten_cancel_main_loop();
    int code = app.finish();
    emscripten_force_exit(code);
}

// A page is never asked to close: it is hidden (a phone switching apps) or left (reload,
// another address), and the next frame may never come. SDL reports both while the browser
// handles the event, between frames, so the close hooks (the save) run right then; the
// game goes on if the page comes back.
int App::web_leaving(void* self, SDL_Event* ev) {
    App& app = *static_cast<App*>(self);
    bool hidden = ev->type == SDL_WINDOWEVENT && ev->window.event == SDL_WINDOWEVENT_HIDDEN;
    if ((hidden || ev->type == SDL_APP_TERMINATING) && app.tree_.root())
        app.tree_.notify_close_request();
    return 0;
}
#endif

int App::run(std::unique_ptr<Node> root) {
    if (!start()) {
        shutdown();
        return 1;
    }
    tree_.set_root(std::move(root));

    displayed_ = 0;
    if (tree_.quit_requested()) return finish();
#ifdef __EMSCRIPTEN__
    emscripten_set_main_loop_arg(&App::web_frame, this, 0, 1);
#endif
    while (step()) {
    }
    return finish();
}

}  // namespace orv
