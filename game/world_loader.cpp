#include "game/world_loader.h"

#include "game/world.h"

namespace orv {

namespace {

class ImmediateWorldLoader : public WorldSceneLoader {
public:
    int request(const std::string&) override {
        requested_ = true;
        return 0;
    }
    LoadStatus status() override { return requested_ ? LoadStatus::loaded : LoadStatus::invalid; }
    double progress() override { return requested_ ? 1.0 : 0.0; }
    std::unique_ptr<World> fetch() override {
        return requested_ ? std::make_unique<World>() : nullptr;
    }

private:
    bool requested_ = false;
};

}  // namespace

std::unique_ptr<WorldSceneLoader> make_world_scene_loader() {
    return std::make_unique<ImmediateWorldLoader>();
}

}  // namespace orv
