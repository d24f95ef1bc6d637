/*
 * Adapts the engine's background loader to the request, poll and fetch steps of WorldSceneLoader.
 * The request settles one path and kind that polling and fetching reuse, so it must come first.
 * Fetching keeps the decoded resource here and returns a newly constructed World.
 */
#include "game/world_loader.h"

#include "engine/io/paths.h"
#include "game/world.h"

namespace orv {

namespace {

class BackgroundWorldLoader : public WorldSceneLoader {
  public:
    BackgroundWorldLoader(BackgroundLoader& bl, bool finish_before_poll)
        : bl_(bl), finish_before_poll_(finish_before_poll) {}

    int request(const std::string& path) override {
        // Only a missing WORLD_SCENE_PATH is swapped for the hero car; any other missing path goes
        // to the loader unchanged.
        if (resource_exists(path) || path != WORLD_SCENE_PATH) {
            path_ = path;
            kind_ = LoadKind::ScenePackage;
        } else {
            path_ = World::HERO_CAR_PATH;
            kind_ = LoadKind::Scene;
        }
        return bl_.request(path_, kind_);
    }
    LoadStatus status() override {
        if (finish_before_poll_) bl_.wait(path_);
        return bl_.status(path_, &progress_);
    }
    double progress() override { return progress_; }
    std::unique_ptr<World> fetch() override {
        // Asks afresh, without the optional wait and without updating progress_.
        if (bl_.status(path_) != LoadStatus::Loaded) return nullptr;
        // Holding what was decoded keeps it for the stages even if the cache lets go.
        if (kind_ == LoadKind::ScenePackage) {
            package_ = bl_.fetch_package(path_);
            if (!package_) return nullptr;
        } else {
            scene_ = bl_.fetch_scene(path_);
            if (!scene_) return nullptr;
        }
        return std::make_unique<World>();
    }

  private:
    // Held by reference, so the loader must outlive this object.
    BackgroundLoader& bl_;
    bool finish_before_poll_;
    std::string path_;
    LoadKind kind_ = LoadKind::ScenePackage;
    double progress_ = 0.0;
    // At most one of these two is set per fetch, following kind_; the hold ends when this object
    // is destroyed.
    std::shared_ptr<ScenePackage> package_;
    std::shared_ptr<SceneResource> scene_;
};

}  // namespace

std::unique_ptr<WorldSceneLoader> make_world_scene_loader(BackgroundLoader* loader,
                                                          bool finish_before_poll) {
    return std::make_unique<BackgroundWorldLoader>(loader ? *loader : background_loader(),
                                                   finish_before_poll);
}

}  // namespace orv
