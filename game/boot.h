// The boot loader: root of the game's start scene. Puts up the boot screen, loads the world
// scene in the background, creates the World with `staged` set, adds it under itself and
// runs one build stage per displayed frame, showing a percentage and the stage's name. A
// watchdog turns a stalled load or build into a final error screen. When the last stage has
// run the boot screen goes and the Boot stays as the World's parent, doing nothing more.
//
//   auto boot = std::make_unique<Boot>();              // the game's loader
//   auto boot = std::make_unique<Boot>(std::move(l));  // any WorldSceneLoader (tests)
//
// The boot screen is an overlay layer at draw order 1 holding a full-screen opaque rectangle
// and one centred label; it is released (with everything in it) once the build is done.
#pragma once

#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/node.h"
#include "engine/ui/control.h"
#include "engine/ui/layer.h"
#include "game/world_loader.h"

namespace orv {

class World;

class Boot : public Node {
  public:
    static constexpr int BUILD_CODE = 25;
    static constexpr const char* BUILD_NAME = "0.3.4";
    static constexpr double LOAD_SHARE = 0.55;  // share of the scale given to the load
    static constexpr double STALL_SEC = 10.0;   // seconds without progress before failing
    // Longest wait after the last stage for the renderer to build what the view needs
    // beneath the screen (it builds a little each frame); then the street shows regardless.
    static constexpr double READY_WAIT_SEC = 3.0;

    explicit Boot(std::unique_ptr<WorldSceneLoader> loader = nullptr);

    static constexpr Vec4 SCREEN_COLOR{0.05f, 0.07f, 0.11f, 1.0f};
    static constexpr Vec4 TEXT_COLOR{0.95f, 0.96f, 1.0f, 1.0f};
    static constexpr int FONT_SIZE = 24;

    UiLayer* ui = nullptr;
    // The boot screen once released: it stays up for the frame that shows "100%" and
    // "ready", and goes at the start of the next update.
    UiLayer* ui_leaving = nullptr;
    Label* label = nullptr;
    World* main_node = nullptr;
    int stage = 0;               // last stage run
    std::string phase = "load";  // "load", then "build" once the World exists
    double t_total = 0.0;        // frame times of the updates past the done/failed test
    double t_last = 0.0;         // t_total when progress was last recorded
    double t_stages_done = 0.0;  // t_total when the last stage ran
    int last_pct = -1;
    std::string failed;  // failure reason; empty while there is none
    bool done = false;
    std::string shot_path;   // BOOT_SHOT, read once at creation
    bool shot_a = false;     // loading screenshot requested
    bool shot_b = false;     // building screenshot requested
    bool requested = false;  // world scene requested

    void on_enter() override;  // builds the boot screen and shows the first text
    void on_frame(double dt) override;

    // Composes the boot text and sets it on the label.
    void _show(int pct, const std::string& what, const std::string& note = "");
    // Captures the next drawn frame to a PNG at path, without holding up the updates.
    void _save_shot(const std::string& path);

    // Percentage after stage `stage` of `total`, and for a load progress fraction.
    static int build_percent(int stage, int total);
    static int load_percent(double progress);
    // shot_path without the extension of its file name: "/tmp/b.png" -> "/tmp/b".
    static std::string shot_stem(const std::string& path);

  private:
    std::unique_ptr<WorldSceneLoader> loader_;
};

}  // namespace orv
