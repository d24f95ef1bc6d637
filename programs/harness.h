// The host of the harness programs that run on the world: a root node that creates the World
// from the world scene, unstaged (so it builds all its stages while being added), as its
// first and only child, optionally waits one or two frames, then runs a frame hook before
// the World's own update of every frame (a parent before its child). A program subclasses it:
//
//   class Census : public Harness {
//     public:
//       Census() : Harness("Census", 2) {}
//       void resume() override { ... count ...; quit(); }   // at the start of frame 2
//   };
//
// Quitting ends the program at the end of the current frame; the World writes its save when
// it is destroyed. A screenshot is the picture of the frame being drawn, saved once it has
// been drawn and before it is shown, so it holds what this frame's hooks changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace orv {

class World;
class WorldSceneLoader;

class Harness : public Node {
  public:
    // waits: frames after adding the World before resume() runs (0, 1 or 2).
    Harness(std::string name, int waits);
    ~Harness() override;

    World* world = nullptr;
    int f = 0;  // displayed frames, advanced at the start of the hook; the first is 1

    void on_enter() override;
    void on_frame(double dt) override;

  protected:
    virtual void before_world() {}       // on entry, before the World is added
    virtual void after_world() {}        // straight after the add, before any frame
    virtual void resume() {}             // after the waits: frame `waits`, before hook()
    virtual void hook(double /*dt*/) {}  // every frame, from frame 1 on

    // Creates the World and adds it; the host does this on entry unless a program defers
    // it (add_on_entry false) and calls it itself.
    void add_world();
    bool add_on_entry = true;

    void quit();
    // Saves this frame's picture to `path` once it is drawn; `done` hears whether a file
    // was written and the picture's size. Without a renderer that draws (headless) there is
    // no picture: no file, and done(false).
    void screenshot(const std::string& path, std::function<void(bool ok, IVec2 size)> done = {});
    std::string counters() const;  // "draw_calls=N objects=N primitives=N"

  private:
    int waits_;
    bool resumed_ = false;
    std::unique_ptr<WorldSceneLoader> loader_;  // holds what the world scene decoded
};

double clock_ms();              // milliseconds since the program started
std::string fmt_size(IVec2 s);  // "(1280, 720)"

}  // namespace orv
