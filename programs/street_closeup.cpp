/*
 * Builds a fixed street scene when its root node enters the tree, then takes one picture of it.
 * Entry adds the environment, sun, road, buildings, car and camera in turn, each helper attaching
 * its nodes to the root. The frame hook counts frames and on the third leaves a listener with the
 * tree to save the picture, then asks the tree to quit. The options are moved into the node: the
 * building and environment settings are used during entry, the picture's path only on that third
 * frame.
 */
#include "programs/street_closeup.h"

#include <optional>

#include "engine/core/clock.h"
#include "engine/core/env.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/lowpoly_car.h"
#include "game/materials_cc0.h"
#include "game/scene_instance.h"
#include "game/world.h"
#include "programs/harness.h"

namespace orv {

// A negative side is the -x side of the street. The off value shifts a front from the building
// line, toward the road when positive.
std::vector<CloseupSlot> closeup_library_slots() {
    return {{"building_0.glb", -1.0, 22.0, 0.02},
            {"building_1.glb", -1.0, 3.0, 0.18},
            {"building_2.glb", 1.0, 22.0, 0.01},
            {"building_3.glb", 1.0, 2.0, -0.14}};
}

namespace {

// Makes a new material on each call, so a caller can change one, as car() does with the lamp's
// emission, without affecting the others.
std::shared_ptr<SurfaceMaterial> mat(Vec3 albedo, float roughness, float metallic) {
    auto m = std::make_shared<SurfaceMaterial>();
    m->albedo = Color(albedo.x, albedo.y, albedo.z);
    m->roughness = roughness;
    m->metallic = metallic;
    return m;
}

class StreetCloseup : public SpatialNode {
  public:
    explicit StreetCloseup(CloseupOptions o) : SpatialNode("Hero"), o_(std::move(o)) {}

    void on_enter() override {
        t0_ = clock_ms();
        environment();
        sun();
        road();
        buildings();
        car();
        auto* cam = emplace_child<Camera>("Camera");
        cam->fov_deg = 62.0f;
        // The camera stands at z = 46 and looks toward -z, slightly upward (1.55 to 2.2), with the
        // car 13 units ahead at z = 33.
        cam->set_position({1.2f, 1.55f, 46.0f});
        cam->look_at({-0.6f, 2.2f, 8.0f});
        cam->make_current();
        log_err("[hero] built at " + fmt_real(clock_ms() - t0_) + " ms");
    }

    void on_frame(double) override {
        // Counted before the tests, so the first call is frame 1.
        ++f_;
        if (f_ % 2 == 0)
            log_err("[hero] frame " + std::to_string(f_) + " at " + fmt_real(clock_ms() - t0_) +
                    " ms");
        if (f_ != 3) return;
        SceneTree* t = tree();
        const std::string path = o_.shot_path;
        // The listener holds its own copies of the path and the tree pointer and does not capture
        // this node, so it does not rely on the node's members when it runs.
        t->add_frame_drawn_listener([t, path] {
            // A headless run skips the save and reports a failure.
            const bool ok = !t->headless && t->save_screenshot(path);
            log_err(ok ? "[hero] SHOT ok " + fmt_size(t->view_size())
                       : std::string("[hero] SHOT failed"));
            return false;
        });
        t->quit(0);
    }

  private:
    void environment() {
        auto* node = emplace_child<EnvironmentNode>("Environment");
        Environment& e = node->environment;
        e.background = Background::Sky;
        e.sky.top_color = Color(0.3f, 0.5f, 0.82f);
        e.sky.horizon_color = Color(0.78f, 0.84f, 0.92f);
        e.sky.ground_bottom_color = Color(0.2f, 0.19f, 0.17f);
        e.sky.ground_horizon_color = Color(0.7f, 0.74f, 0.78f);
        e.sky.sun_angle_max_deg = 18.0f;
        e.sky.sun_curve = 0.12f;
        e.ambient_source = AmbientSource::Sky;
        e.ambient_sky_contribution = 1.0f;
        e.ambient_energy = 1.0f;
        e.fog_enabled = o_.fog;
        e.fog_light_color = Color(0.79f, 0.84f, 0.91f);
        const std::string fog = env_get("FOG");
        // FOG replaces only the density; whether fog is on comes from the options alone.
        e.fog_density = fog.empty() ? 0.01f : float(parse_real_lenient(fog));
        e.fog_aerial_perspective = 0.65f;
        e.fog_sky_affect = 0.35f;
        e.tonemap = Tonemap::Filmic;
        e.exposure = 0.85f;
        e.adjustment_enabled = o_.adjustment;
        // With adjustment off, saturation and contrast keep the environment's own defaults.
        if (o_.adjustment) {
            e.saturation = 1.06f;
            e.contrast = 1.05f;
        }
    }

    void sun() {
        auto* s = emplace_child<DirectionalLight>("Sun");
        s->energy = 1.5f;
        s->color = Color(1.0f, 0.96f, 0.89f);
        s->shadow_enabled = true;
        s->shadow_splits = 2;
        s->blend_splits = true;
        s->shadow_max_distance = 45.0f;
        s->angular_size_deg = 3.0f;
        s->shadow_blur = 1.6f;
        s->set_rotation_euler({float(deg_to_rad(-34.0)), float(deg_to_rad(-58.0)), 0.0f});
    }

    void road() {
        // Duplicated so that the scale and normal settings below change this road's copy and not
        // the material that get_material returned. The sidewalk is handled the same way, while the
        // concrete is used unchanged.
        auto asphalt = CC0Materials::get_material("Asphalt")->duplicate_as<SurfaceMaterial>();
        asphalt->uv_scale = Vec3(6.0f, 60.0f, 6.0f);
        asphalt->normal_enabled = true;
        auto* r = emplace_child<MeshInstance>("Road", make_plane({13.0f, 200.0f}, 0, 0, asphalt));
        r->set_position({0.0f, 0.02f, 0.0f});
        auto sidewalk = CC0Materials::get_material("Sidewalk")->duplicate_as<SurfaceMaterial>();
        sidewalk->uv_scale = Vec3(2.0f, 2.0f, 40.0f);
        auto concrete = CC0Materials::get_material("Concrete");
        // One pass for each side of the street. The road is 13 wide, so its edge is at 6.5, where
        // the kerb is centred. The sidewalk is 3 wide around 8, so it runs from 6.5 to 9.5, the
        // building line used in buildings(). Each y is half the box's height, which puts its base
        // at 0.
        for (float s : {-1.0f, 1.0f}) {
            auto* walk =
                emplace_child<MeshInstance>("Sidewalk", make_box({3.0f, 0.15f, 200.0f}, sidewalk));
            walk->set_position({8.0f * s, 0.075f, 0.0f});
            auto* kerb =
                emplace_child<MeshInstance>("Kerb", make_box({0.25f, 0.22f, 200.0f}, concrete));
            kerb->set_position({6.5f * s, 0.11f, 0.0f});
        }
    }

    void buildings() {
        for (const CloseupSlot& slot : o_.slots) {
            std::unique_ptr<SpatialNode> b =
                load_scene_instance(std::string("assets/buildings4/") + slot.file);
            if (!b) continue;  // a slot that does not load stays empty
            // Turns the model's +z face toward the road: to +x on the negative side, to -x on the
            // other.
            b->set_rotation_y(float(slot.side < 0.0 ? PI / 2.0 : -PI / 2.0));
            // The turn and the zero position must come before the measuring, because front is used
            // below as the distance from the node's origin to its road-facing side.
            b->set_position(Vec3(0.0f));
            std::optional<Aabb> box;
            World::_subtree_aabb(*b, Transform(), box);
            if (!box) continue;
            const double front = slot.side < 0.0 ? box->end().x : box->position.x;
            // Subtracting front puts the building's face, not its origin, at the line. With side =
            // -1, off = 0.02 and a front of 5, x is -9.5 + 0.02 - 5 = -14.48, so the face lands at
            // -9.48. An off of -0.14 on the +x side puts the face at 9.64, back from the road.
            b->set_position(Vec3(float(9.5 * slot.side - slot.off * slot.side - front), 0.0f,
                                 float(slot.z + o_.z_shift)));
            add_child(std::move(b));
        }
    }

    void car() {
        auto dark = mat({0.1f, 0.11f, 0.12f}, 0.35f, 0.4f);
        auto paint = mat({0.62f, 0.1f, 0.09f}, 0.25f, 0.5f);
        auto light = mat({1.0f, 0.95f, 0.85f}, 1.0f, 0.0f);
        light->emission_enabled = true;
        light->emission = Color(1.0f, 0.92f, 0.75f);
        auto red = mat({0.5f, 0.05f, 0.05f}, 1.0f, 0.0f);
        auto rim = mat({0.72f, 0.72f, 0.74f}, 0.3f, 0.7f);
        auto* c = emplace_child<MeshInstance>("LowpolyCar",
                                              LowpolyCar::build(0, paint, dark, light, red, rim));
        // The same height as the road surface, 0.02, so the car stands on it.
        c->set_position({-2.4f, 0.02f, 33.0f});
        c->set_rotation_y(float(PI));  // nose toward +z, toward the camera
    }

    CloseupOptions o_;
    double t0_ = 0.0;
    int f_ = 0;
};

}  // namespace

std::unique_ptr<SpatialNode> make_street_closeup(CloseupOptions options) {
    return std::make_unique<StreetCloseup>(std::move(options));
}

}  // namespace orv
