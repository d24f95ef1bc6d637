#include "game/street_edge.h"

#include <algorithm>

#include "engine/mesh/primitives.h"
#include "engine/scene/instanced_batch.h"
#include "game/materials_cc0.h"
#include "game/world.h"

namespace orv {

namespace {

struct Span {
    double z0, z1;  // along the street
    double face;    // distance of the street-side face from the centre line
};

constexpr double MIN_GAP = 0.05;
constexpr double EDGE_WALL_HEIGHT = 1.1;  // m: a yard wall, lower than the camera
constexpr double EDGE_WALL_THICK = 0.35;  // m

}  // namespace

std::vector<Footprint> street_gap_closers(const std::vector<Footprint>& buildings) {
    std::vector<Footprint> out;
    for (double side : {-1.0, 1.0}) {
        std::vector<Span> spans;
        for (const Footprint& f : buildings) {
            double face = side > 0 ? f.x : -(f.x + f.width);
            if (face < STREET_EDGE_NEAR || face > STREET_EDGE_REACH) continue;
            spans.push_back({f.z, f.z + f.depth, face});
        }
        if (spans.empty()) continue;  // no building line on this side to close
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.z0 < b.z0; });
        double reached = -STREET_EDGE_Z;
        double last_face = spans.front().face;
        auto close = [&](double z0, double z1, double face) {
            if (z1 - z0 < MIN_GAP) return;
            face = std::max(face, STREET_EDGE_X);
            double x = side > 0 ? face : -(face + STREET_EDGE_DEPTH);
            out.push_back(Footprint{x, z0, STREET_EDGE_DEPTH, z1 - z0});
        };
        for (const Span& s : spans) {
            if (s.z0 > reached)
                close(reached, std::min(s.z0, STREET_EDGE_Z), std::min(last_face, s.face));
            if (s.z1 > reached) {
                reached = s.z1;
                last_face = s.face;
            }
            if (reached >= STREET_EDGE_Z) break;
        }
        if (reached < STREET_EDGE_Z) close(reached, STREET_EDGE_Z, last_face);
    }
    return out;
}

void World::_close_street_edge() {
    std::vector<Footprint> closers = street_gap_closers(blockers);
    if (closers.empty()) return;
    // What the player sees of a closer: a low concrete wall along its street-side face, all
    // of them one batch of a unit box.
    std::vector<Transform> walls;
    for (const Footprint& f : closers) {
        blockers.push_back(f);
        const bool plus_x = f.x > 0.0;
        const double x = plus_x ? f.x + EDGE_WALL_THICK / 2 : f.x + f.width - EDGE_WALL_THICK / 2;
        walls.push_back(Transform::translated(
                            Vec3(float(x), float(EDGE_WALL_HEIGHT / 2), float(f.z + f.depth / 2))) *
                        Transform::scaled(
                            Vec3(float(EDGE_WALL_THICK), float(EDGE_WALL_HEIGHT), float(f.depth))));
    }
    auto* batch = emplace_child<InstancedBatch>("EdgeWalls", make_box(Vec3(1.0f)));
    batch->material_override = CC0Materials::get_material("Concrete");
    batch->set_instances(walls);
}

}  // namespace orv
