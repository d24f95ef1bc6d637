// bench_street [scale=S] [shots=DIR]: boots the real game (the boot screen, every build
// stage, the traffic and, as PEDS=1 asks, the pedestrians, with the settings a new player
// has), then drives a fixed route along the whole street: down it facing -z, a U-turn, back
// up it facing +z and through the wrap at its end. The route is the same at any frame count:
// --frames N (default 600) spreads N frames evenly along it. Every frame is timed with the
// GPU waited for, and the last line on standard output is
//   bench=street frames=N median_ms=... p90_ms=... worst_ms=... boot_ms=... draw_calls=...
//   triangles=... rss_mb=... tex_mb=... size=WxH
// (one line). boot_ms runs from the start of the process to the first frame that shows the
// street; draw_calls and triangles are the medians over the timed frames; rss_mb is the
// peak resident memory and tex_mb what the live GPU textures and buffers hold at the end.
// A line on standard error adds the boot's frames, its longest frame after the first, the
// renderer's CPU time and the time of every boot frame after the first.
//
// scale=S drives with render scale S (0.25..1) instead of the new player's 1.0; shots=DIR
// saves the frames at five fixed places of the route as DIR/street_1.png ... street_5.png.
// The run uses a fresh per-user folder of its own, so no saved settings or car position
// reach it; the GL driver's shader cache is left where it is.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/loader.h"
#include "engine/io/paths.h"
#include "engine/render/gpu_memory.h"
#include "engine/render/render_settings.h"
#include "engine/scene/spatial_node.h"
#include "engine/scene/tree.h"
#include "game/boot.h"
#include "game/world.h"
#include "game/world_loader.h"
#include "programs/registry.h"

namespace {

constexpr int DEFAULT_FRAMES = 600;
constexpr double BOOT_FRAME_S = 1.0 / 60.0;  // the game's pace on a 60 Hz display
constexpr double FREEZE_MS = 100.0;          // a route frame longer than this is a freeze
constexpr double LOAD_PATIENCE_S = 4.0;

double ticks_now() {
    return orv::ticks_sec_precise();
}
constexpr double PI = 3.14159265358979323846;

// ---- the route ------------------------------------------------------------------------------
// Down the street facing -z at x = -3 from z = 88 to -88, a U-turn of radius 3 across the
// road, and back up facing +z at x = 3 past the +z end, through the wrap and on to z = -60
// after re-entering at -94. Positions are unwrapped: the wrap itself is the World's.
constexpr double LANE_X = 3.0;
constexpr double LEG_A = 176.0;                          // z 88 -> -88
constexpr double TURN = PI * LANE_X;                     // the half circle
constexpr double LEG_B = (96.0 + 88.0) + (94.0 - 60.0);  // z -88 -> 96, then -94 -> -60
constexpr double ROUTE_LENGTH = LEG_A + TURN + LEG_B;

struct RoutePose {
    double x, z, heading;
};

RoutePose route_at(double s) {
    s = std::clamp(s, 0.0, ROUTE_LENGTH);
    if (s <= LEG_A) return {-LANE_X, 88.0 - s, PI};
    s -= LEG_A;
    if (s <= TURN) {
        double a = s / LANE_X;  // 0 .. pi round the centre (0, -88)
        return {-LANE_X * std::cos(a), -88.0 - LANE_X * std::sin(a), PI - a};
    }
    s -= TURN;
    return {LANE_X, -88.0 + s, 0.0};
}

// The five fixed places of the screenshots, as fractions of the route: the far end of the
// first leg's start, the library buildings on the way down, the U-turn, the library buildings
// on the way up, and the street after the wrap.
constexpr std::array<double, 5> SHOT_PLACES{0.05, 0.19, 0.45, 0.68, 0.97};

// ---- measuring --------------------------------------------------------------------------

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t rank = size_t(std::ceil(p * double(v.size())));  // nearest rank
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// Seconds since this process started, from the kernel's start time (10 ms steps).
double seconds_since_process_start() {
    std::ifstream f("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return -1.0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    // Fields after the name start at 3 (state); the start time is field 22.
    for (int i = 3; i < 22 && rest >> field; ++i) {
    }
    unsigned long long start_ticks = 0;
    if (!(rest >> start_ticks)) return -1.0;
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1.0;
    double hz = double(sysconf(_SC_CLK_TCK));
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - double(start_ticks) / hz;
}

double peak_rss_mb() {
    rusage ru{};
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0.0;
    return double(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The run's own per-user folder, removed when the process ends (after the World wrote its
// save into it on the way out).
struct ScratchUserDir {
    std::string path;
    ~ScratchUserDir() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
ScratchUserDir g_scratch;

struct Args {
    double scale = 0.0;  // 0: what the settings give
    std::string shots;
    std::string error;
};

Args parse_args(const std::vector<std::string>& words) {
    Args a;
    for (const std::string& w : words) {
        if (w.rfind("scale=", 0) == 0) {
            char* end = nullptr;
            std::string v = w.substr(6);
            a.scale = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(a.scale >= 0.25 && a.scale <= 1.0))
                a.error = "scale= needs a render scale from 0.25 to 1, got '" + v + "'";
        } else if (w.rfind("shots=", 0) == 0 && w.size() > 6) {
            a.shots = w.substr(6);
        } else {
            a.error =
                "unknown word '" + w + "' (usage: orvandel bench_street [scale=S] [shots=DIR])";
        }
    }
    return a;
}

class StreetBench : public orv::Node {
  public:
    StreetBench(int frames, Args args)
        : Node("StreetBench"), frames_(frames), args_(std::move(args)) {}

    void on_enter() override {
        if (!args_.error.empty()) {
            orv::log_err("[bench] " + args_.error);
            tree()->quit(2);
            return;
        }
        // The world scene loads in the background as it does in the game, so the boot is
        // timed as a player sees it (its frame count depends on the machine; the drive that
        // follows does not).
        boot_ = add(std::make_unique<orv::Boot>(orv::make_world_scene_loader(nullptr, false)));
        tree()->add_frame_drawn_listener([this] { return frame_drawn(); });
    }

    // Runs before the World's update (parents first): the car is put where the route says and
    // left standing, so the World's own step moves it no further and its wrap does the rest.
    void on_frame(double) override {
        if (!driving_) return;
        orv::World* w = boot_->main_node;
        if (!w || !w->car) return;
        ++step_;
        RoutePose p = route_at(ROUTE_LENGTH * double(step_) / double(frames_));
        orv::Vec3 pos = w->car->position();
        if (step_ == 1) {
            pos.z = float(p.z);
        } else {
            // Along z the car moves on from where it stands, which the wrap may have changed.
            RoutePose prev = route_at(ROUTE_LENGTH * double(step_ - 1) / double(frames_));
            pos.z += float(p.z - prev.z);
        }
        pos.x = float(p.x);
        w->car->set_position(pos);
        w->car_heading = p.heading;
        w->car->set_rotation_y(float(p.heading));
        w->car_speed = 0.0;
        w->car_vy = 0.0;
        w->yaw_rate = 0.0;
    }

  private:
    bool frame_drawn() {
        orv::SceneTree* t = tree();
        double now = orv::ticks_sec_precise();
        const orv::RenderStats& st = t->stats();
        if (!driving_) {
            // Boot frames: the first shows the boot screen; the longest after it is a freeze
            // the player would see.
            if (boot_frames_ > 0 && last_end_ > 0.0) {
                boot_worst_ms_ = std::max(boot_worst_ms_, (now - last_end_) * 1000.0);
                boot_times_ += orv::strprintf("%s%.0f", boot_times_.empty() ? "" : ",",
                                              (now - last_end_) * 1000.0);
            }
            ++boot_frames_;
            if (first_ < 0.0) first_ = now;
            // The game paces its frames to the display; so do the boot frames here, or they
            // would spin against the background load for the same two cores.
            double wait = last_end_ + BOOT_FRAME_S - ticks_now();
            if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            // A machine so slow (or so busy) that the load outlasts the boot's patience: wait
            // for it in one frame rather than let the watchdog end the run.
            if (boot_->phase == "load" && boot_->requested &&
                ticks_now() - first_ > LOAD_PATIENCE_S &&
                orv::resource_exists(orv::WORLD_SCENE_PATH))
                orv::background_loader().wait(orv::WORLD_SCENE_PATH);
            if (!boot_->failed.empty()) {
                orv::log_err("[bench] the boot failed: " + boot_->failed);
                t->quit(1);
                return false;
            }
            last_end_ = ticks_now();
            if (boot_->done && !boot_->ui) {
                // The boot screen's last frame: the street shows in the next one.
                orv::World* w = boot_->main_node;
                if (!w || !w->car) {
                    orv::log_err("[bench] the street has no hero car to drive");
                    t->quit(1);
                    return false;
                }
                if (args_.scale > 0.0) {
                    w->render_scale = args_.scale;
                    w->_apply_item_settings();
                }
                driving_ = true;
            }
            return true;
        }

        times_.push_back((now - last_end_) * 1000.0);
        if (times_.size() == 1) boot_ms_ = seconds_since_process_start() * 1000.0;
        // Route frames over the freeze limit, by step: where on the drive a freeze is.
        if (times_.back() > FREEZE_MS)
            slow_times_ +=
                orv::strprintf("%s%d:%.0f", slow_times_.empty() ? "" : ",", step_, times_.back());
        last_end_ = now;
        cpu_.push_back(st.cpu_ms);
        calls_.push_back(double(st.draw_calls));
        tris_.push_back(double(st.primitives));
        save_shot_if_due();
        if (step_ < frames_) return true;

        orv::IVec2 size = t->view_size();
        orv::log_err(orv::strprintf(
            "[bench] boot_frames=%d boot_worst_ms=%.1f cpu_median_ms=%.2f cpu_p90_ms=%.2f "
            "objects=%lld shadow_draw_calls=%lld route_m=%.0f route_slow=%s boot_frame_ms=%s",
            boot_frames_, boot_worst_ms_, percentile(cpu_, 0.5), percentile(cpu_, 0.9),
            (long long)st.objects, (long long)st.shadow_draw_calls, ROUTE_LENGTH,
            slow_times_.empty() ? "none" : slow_times_.c_str(), boot_times_.c_str()));
        orv::log_out(orv::strprintf(
            "bench=street frames=%zu median_ms=%.2f p90_ms=%.2f worst_ms=%.2f boot_ms=%.0f "
            "draw_calls=%.0f triangles=%.0f rss_mb=%.1f tex_mb=%.1f size=%dx%d",
            times_.size(), percentile(times_, 0.5), percentile(times_, 0.9),
            *std::max_element(times_.begin(), times_.end()), boot_ms_, percentile(calls_, 0.5),
            percentile(tris_, 0.5), peak_rss_mb(),
            double(orv::gpu_memory_bytes()) / (1024.0 * 1024.0), size.x, size.y));
        t->quit(0);
        return false;
    }

    void save_shot_if_due() {
        if (args_.shots.empty() || next_shot_ >= SHOT_PLACES.size()) return;
        int due = std::max(1, int(std::lround(SHOT_PLACES[next_shot_] * frames_)));
        if (step_ < due) return;
        std::string path = args_.shots + "/street_" + std::to_string(next_shot_ + 1) + ".png";
        ++next_shot_;
        if (!tree()->save_screenshot(path)) orv::log_warning("cannot save " + path);
    }

    int frames_;
    Args args_;
    orv::Boot* boot_ = nullptr;
    bool driving_ = false;
    int step_ = 0;
    int boot_frames_ = 0;
    size_t next_shot_ = 0;
    double last_end_ = -1.0;
    double first_ = -1.0;  // end of the first boot frame
    double boot_ms_ = 0.0;
    double boot_worst_ms_ = 0.0;
    std::string slow_times_;  // route frames over FREEZE_MS, "step:ms,..."
    std::vector<double> times_, cpu_, calls_, tris_;
    std::string boot_times_;  // each boot frame after the first, in ms
};

}  // namespace

ORV_SELF_TIMED_PROGRAM(bench_street,
                       "[scale=S] [shots=DIR]: boots the game and times a drive along the street") {
    Args args = parse_args(options.program_args);
    // The street as a new player sees it: people on the sidewalks, nothing scripted, no
    // settings or save of an earlier run.
    setenv("PEDS", "1", 1);
    for (const char* name : {"NOCAR", "STAGED", "TESTS", "AUTODRIVE", "STEER_KMH", "SKYPHOTO",
                             "AMB", "EXP", "SUN", "NOSHADOW", "NOAO", "HQ"})
        unsetenv(name);
    char tmpl[] = "/tmp/orv_bench_street_XXXXXX";
    if (mkdtemp(tmpl)) {
        g_scratch.path = tmpl;
        orv::set_user_data_dir(g_scratch.path);
    } else {
        args.error = "cannot make a scratch per-user folder in /tmp";
    }
    orv::render_settings().finish_each_frame = true;
    int frames = options.frames > 0 ? options.frames : DEFAULT_FRAMES;
    return std::make_unique<StreetBench>(frames, std::move(args));
}
