// A world-scene loader for Boot tests: answers one scripted (status, progress) pair per poll,
// counts the requests and polls, and hands over a bare World once the script says Loaded.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/world.h"
#include "game/world_loader.h"

namespace orv::test {

// The last pair of the script repeats.
class ScriptedLoader : public WorldSceneLoader {
  public:
    struct Poll {
        LoadStatus status;
        double progress;
    };
    int refuse_with = 0;
    bool fetch_fails = false;
    std::deque<Poll> script{{LoadStatus::Loaded, 1.0}};
    std::vector<std::string> requests;
    int polls = 0;

    int request(const std::string& path) override {
        requests.push_back(path);
        return refuse_with;
    }
    LoadStatus status() override {
        ++polls;
        if (script.size() > 1 && polls > 1) script.pop_front();
        return script.front().status;
    }
    double progress() override { return script.front().progress; }
    std::unique_ptr<World> fetch() override {
        if (fetch_fails || script.front().status != LoadStatus::Loaded) return nullptr;
        return std::make_unique<World>();
    }
};

}  // namespace orv::test
