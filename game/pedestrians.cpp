// Stage 13 and the pedestrian update: twelve simple figures (with PEDS=1) walking the two
// sidewalks, bobbing and swinging arms and legs, wrapping at the street's ends. They leave
// no footprints. Everyone shares the same four piece meshes (torso, head, leg, arm); each
// person has its own three materials, shirt, trousers and skin.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/mesh_instance.h"
#include "game/street_cars.h"
#include "game/world.h"

namespace orv {

namespace {

constexpr double PED_KEEP = 1.2;  // m, centre to centre, kept behind a slower walker

constexpr Vec3 SKIN_LIGHT{0.72f, 0.58f, 0.46f};
constexpr Vec3 SKIN_DARK{0.45f, 0.33f, 0.24f};
constexpr Vec3 SHIRTS[6] = {{0.2f, 0.28f, 0.45f}, {0.55f, 0.2f, 0.18f},  {0.3f, 0.34f, 0.3f},
                            {0.68f, 0.62f, 0.5f}, {0.15f, 0.15f, 0.17f}, {0.42f, 0.44f, 0.5f}};
constexpr Vec3 TROUSERS[3] = {{0.16f, 0.17f, 0.2f}, {0.28f, 0.25f, 0.22f}, {0.12f, 0.14f, 0.18f}};

std::shared_ptr<SurfaceMaterial> cloth(const char* name, const Vec3& c, float roughness) {
    auto m = std::make_shared<SurfaceMaterial>(name);
    m->albedo = Color(c.x, c.y, c.z);
    m->roughness = roughness;
    return m;
}

MeshInstance* piece(SpatialNode& parent, const char* name, const std::shared_ptr<Mesh>& mesh,
                    const Vec3& at, const std::shared_ptr<Material>& mat) {
    auto* m = parent.emplace_child<MeshInstance>(name, mesh);
    m->set_position(at);
    m->material_override = mat;
    return m;
}

// The person's own three materials: its torso's (shirt), its head's (skin) and a leg's
// (trousers).
std::array<Material*, 3> own_materials(const Pedestrian& p) {
    std::array<Material*, 3> out{};
    auto mat = [](const Node* n) -> Material* {
        auto* m = dynamic_cast<const MeshInstance*>(n);
        return m ? m->material_override.get() : nullptr;
    };
    if (p.node) out[0] = mat(p.node->child(0)), out[1] = mat(p.node->child(1));
    if (p.legs[0]) out[2] = mat(p.legs[0]->child(0));
    return out;
}

// Fades a person out before the wrap and in after it, so nobody blinks out of the
// sidewalk at one end and into it at the other. Its materials are its own to change.
void fade_person(const Pedestrian& p, double alpha) {
    for (Material* m : own_materials(p)) {
        auto* sm = dynamic_cast<SurfaceMaterial*>(m);
        if (!sm) continue;
        sm->transparent = alpha < 1.0;
        sm->albedo.a = float(alpha);
    }
}

// Turns a pivot about its own x axis to `sign` times `angle` (right-handed: +y toward +z),
// replacing what it was turned by before and keeping where it is.
void swing(SpatialNode* pivot, double angle, float sign) {
    if (!pivot) return;
    const float c = float(std::cos(angle)), sn = sign * float(std::sin(angle));
    Transform xf = pivot->transform();
    xf.basis = Mat3(Vec3(1, 0, 0), Vec3(0, c, sn), Vec3(0, -sn, c));
    pivot->set_transform(xf);
}

}  // namespace

Pedestrian World::_make_person(Rng& rng, std::unique_ptr<SpatialNode>& figure) {
    if (!_ped_meshes[0]) {
        _ped_meshes[0] =
            make_capsule({.radius = 0.19f, .height = 0.98f, .radial_segments = 12, .rings = 3});
        _ped_meshes[1] =
            make_sphere({.radius = 0.115f, .height = 0.23f, .radial_segments = 12, .rings = 6});
        _ped_meshes[2] = make_box({0.15f, 0.78f, 0.17f});
        _ped_meshes[3] = make_box({0.1f, 0.6f, 0.12f});
    }
    const double blend = rng.randf();
    const Vec3 skin_c = glm::mix(SKIN_LIGHT, SKIN_DARK, float(blend));
    const Vec3 shirt_c = SHIRTS[rng.randi() % 6];
    const Vec3 trousers_c = TROUSERS[rng.randi() % 3];
    auto shirt = cloth("shirt", shirt_c, 0.85f);
    auto trousers = cloth("trousers", trousers_c, 0.9f);
    auto skin = cloth("skin", skin_c, 0.7f);

    Pedestrian p;
    auto root = std::make_unique<SpatialNode>("Pedestrian");
    piece(*root, "Torso", _ped_meshes[0], {0.0f, 1.14f, 0.0f}, shirt);
    piece(*root, "Head", _ped_meshes[1], {0.0f, 1.72f, 0.0f}, skin);
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        auto* hip = root->emplace_child<SpatialNode>("Hip");
        hip->set_position({0.09f * side, 0.8f, 0.0f});
        piece(*hip, "Leg", _ped_meshes[2], {0.0f, -0.39f, 0.0f}, trousers);
        auto* shoulder = root->emplace_child<SpatialNode>("Shoulder");
        shoulder->set_position({0.235f * side, 1.5f, 0.0f});
        piece(*shoulder, "Arm", _ped_meshes[3], {0.0f, -0.3f, 0.0f}, shirt);
        p.legs[size_t(i)] = hip;
        p.arms[size_t(i)] = shoulder;
    }
    p.phase = rng.randf() * TAU;
    p.node = root.get();
    figure = std::move(root);
    return p;
}

void World::_pedestrians() {
    Rng rng(4402);
    _ped_things = _sidewalk_things();
    for (int i = 0; i < 12; ++i) {
        const double side = i % 2 == 0 ? -1.0 : 1.0;
        std::unique_ptr<SpatialNode> root;
        Pedestrian p = _make_person(rng, root);
        const double x = side * rng.randf_range(6.95, 8.35);
        const double z = -80.0 + 14.5 * double(i) + rng.randf_range(-3.0, 3.0);
        root->set_name("Pedestrian_" + std::to_string(i));
        root->set_position(
            Vec3(float(pedestrian_x(x, z, _ped_things)), float(SIDEWALK_TOP_Y - 0.02), float(z)));
        root->set_rotation_y(side > 0.0 ? float(PI) : 0.0f);
        add(std::move(root));
        p.dir = side > 0.0 ? -1.0 : 1.0;
        p.speed = rng.randf_range(1.0, 1.5);
        p.lane_x = x;
        peds.push_back(p);
    }
    log_err("[demo] pedestrians=" + std::to_string(peds.size()));
}

void World::_update_pedestrians(double delta, double t) {
    const size_t n = peds.size();
    // Someone who catches up with a slower walker in its way keeps to that pace behind
    // it rather than walking through it (people on one side all walk the same way). Each
    // keeps to the one just ahead of it, which keeps to the one ahead of it, and so on.
    _ped_spd.resize(n);
    _ped_leader.assign(n, -1);
    for (size_t i = 0; i < n; ++i) {
        _ped_spd[i] = peds[i].speed;
        if (!peds[i].node) continue;
        const Vec3 me = peds[i].node->position();
        double nearest = PED_KEEP;
        for (size_t j = 0; j < n; ++j) {
            if (j == i || !peds[j].node || peds[j].dir != peds[i].dir) continue;
            const Vec3 other = peds[j].node->position();
            if (std::fabs(double(other.x) - double(me.x)) >= 2.0 * PED_HALF_W) continue;
            const double gap = loop_gap(me.z, other.z, peds[i].dir, PED_LOOP);
            if (gap > 0.0 && gap < nearest) nearest = gap, _ped_leader[i] = int(j);
        }
    }
    for (size_t round = 1; round < n; ++round) {
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            if (_ped_leader[i] < 0) continue;
            const double lead = _ped_spd[size_t(_ped_leader[i])];
            if (lead < _ped_spd[i]) _ped_spd[i] = lead, changed = true;
        }
        if (!changed) break;
    }
    for (size_t i = 0; i < n; ++i) {
        Pedestrian& p = peds[i];
        if (!p.node) continue;
        Vec3 pos = p.node->position();
        const double z = wrap_pedestrian_z(double(pos.z) + p.dir * _ped_spd[i] * delta);
        const double s = std::sin(p.phase + 5.4 * t);
        pos.x = float(pedestrian_x(p.lane_x, z, _ped_things));
        pos.z = float(z);
        // Soles on the sidewalk when the legs hang straight, bobbing up from there.
        pos.y = float(SIDEWALK_TOP_Y - 0.02 + 0.03 * std::fabs(s));
        p.node->set_position(pos);
        swing(p.legs[0], 0.45 * s, 1.0f);
        swing(p.legs[1], 0.45 * s, -1.0f);
        swing(p.arms[0], 0.35 * s, -1.0f);
        swing(p.arms[1], 0.35 * s, 1.0f);
        fade_person(p, wrap_fade(z, p.dir, PED_END, PED_END, PED_FADE));
    }
}

}  // namespace orv
