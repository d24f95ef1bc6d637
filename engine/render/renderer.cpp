#include "engine/render/renderer.h"

#include <algorithm>

namespace orv {

RenderSettings& render_settings() {
    static RenderSettings settings;
    return settings;
}

float RenderSettings::effective_scale() const {
    if (!(render_scale > 0.0f)) return 1.0f;
    return std::clamp(render_scale, 0.25f, 1.0f);
}

int RenderSettings::effective_atlas() const {
    if (shadow_atlas_size <= 0) return DEFAULT_SHADOW_ATLAS;
    return std::clamp(shadow_atlas_size, 256, 8192);
}

int Renderer::add_overlay_hook(int order, OverlayHook hook) {
    int id = next_overlay_id_++;
    // upper_bound keeps hooks of the same order in the order they were added.
    auto at = std::upper_bound(overlays_.begin(), overlays_.end(), order,
                               [](int o, const Overlay& ov) { return o < ov.order; });
    overlays_.insert(at, Overlay{id, order, std::move(hook)});
    return id;
}

bool Renderer::remove_overlay_hook(int id) {
    auto it = std::find_if(overlays_.begin(), overlays_.end(),
                           [id](const Overlay& ov) { return ov.id == id; });
    if (it == overlays_.end()) return false;
    overlays_.erase(it);
    return true;
}

void Renderer::draw_overlays(SceneTree& tree) {
    // Iterate over a copy: a hook may add or remove hooks while drawing.
    std::vector<Overlay> current = overlays_;
    OverlayFrame frame{tree, view_size_, counters_};
    for (auto& ov : current)
        if (ov.hook) ov.hook(frame);
}

}  // namespace orv
