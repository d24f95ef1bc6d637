// Stages 11 and 12 and the traffic update: parked cars along both kerbs, three traffic cars
// that drive the two lanes, stop for the hero car and wrap at the street's ends, and the
// footprints the hero car collides with. Every street car is a low-poly car of one of three
// kinds; cars of a kind share one mesh and differ only in the paint on surface 0, so the
// whole street needs at most 3 meshes and 12 materials.
#include "game/street_cars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/scene/mesh_instance.h"
#include "game/lowpoly_car.h"
#include "game/world.h"

namespace orv {

bool traffic_holds(double hero_x, double hero_z, double heading, double car_x, double car_z,
                   double dir) {
    const double gap = (hero_z - car_z) * dir;
    const double hw = std::fabs(std::cos(heading)) * 0.95 + std::fabs(std::sin(heading)) * 2.3;
    return std::fabs(hero_x - car_x) < hw + TRAFFIC_HALF_X && gap > 0.0 && gap < HOLD_GAP;
}

double wrap_traffic_z(double z) {
    if (z < -TRAFFIC_END) return TRAFFIC_REENTRY;
    if (z > TRAFFIC_END) return -TRAFFIC_REENTRY;
    return z;
}

double wrap_pedestrian_z(double z) {
    if (z < -PED_END) return PED_END;
    if (z > PED_END) return -PED_END;
    return z;
}

double loop_gap(double z, double ahead_z, double dir, double loop) {
    // Both lie on the street, so the difference is less than two rounds either way.
    double g = (ahead_z - z) * dir;
    while (g < 0.0) g += loop;
    while (g >= loop) g -= loop;
    return g;
}

double wrap_fade(double z, double dir, double end, double reentry, double fade) {
    const double s = z * dir;  // along the way: it leaves at s = end and comes back at -reentry
    const double a = std::min((end - s) / fade, (s + reentry) / fade);
    return std::clamp(a, 0.0, 1.0);
}

void fade_street_car(MeshInstance& body, StreetCarFade& f, double alpha) {
    if (!body.mesh) return;
    if (alpha >= 1.0) {
        if (!f.on) return;
        body.set_surface_override(0, f.paint);
        for (size_t i = 1; i < f.see_through.size(); ++i) body.set_surface_override(i, nullptr);
        f.on = false;
        return;
    }
    if (!f.see_through[0]) {
        f.paint = body.surface_override(0);
        for (size_t i = 0; i < f.see_through.size() && i < body.mesh->surface_count(); ++i) {
            auto* src = dynamic_cast<const SurfaceMaterial*>(body.active_material(i).get());
            auto copy =
                src ? src->duplicate_as<SurfaceMaterial>() : std::make_shared<SurfaceMaterial>();
            copy->transparent = true;
            copy->cast_shadows = false;
            f.glow[i] = copy->emission_energy;
            f.see_through[i] = copy;
        }
    }
    for (size_t i = 0; i < f.see_through.size(); ++i) {
        if (!f.see_through[i]) continue;
        f.see_through[i]->albedo.a = float(alpha);
        f.see_through[i]->emission_energy = f.glow[i] * float(alpha);
        if (!f.on) body.set_surface_override(i, f.see_through[i]);
    }
    f.on = true;
}

Footprint traffic_footprint(double x, double z, double half_len) {
    return footprint_around(x, z, TRAFFIC_HALF_X, half_len);
}

double clear_z(double x, double z, double hx, double hz, const std::vector<Footprint>& things,
               double reach) {
    constexpr double AIR = 0.05, STEP = 0.05;
    auto clear = [&](double cz) {
        const Footprint me = footprint_around(x, cz, hx + AIR, hz + AIR);
        for (const Footprint& f : things)
            if (intersects(me, f)) return false;
        return true;
    };
    for (int k = 0; k * STEP <= reach + 1e-9; ++k) {
        if (clear(z - k * STEP)) return z - k * STEP;
        if (k > 0 && clear(z + k * STEP)) return z + k * STEP;
    }
    return z;
}

double pedestrian_x(double lane_x, double z, const std::vector<Footprint>& things) {
    const double s = lane_x < 0.0 ? -1.0 : 1.0;
    const double u = std::fabs(lane_x);
    // A thing's extent measured away from the centre line, on this side only, and where a
    // person's centre passes it on the inside and on the outside (if the walk has room).
    struct Side {
        double a, b, in, out;
        bool in_ok, out_ok;
    };
    auto side_of = [&](const Footprint& f) {
        Side d;
        d.a = s > 0.0 ? f.x : -(f.x + f.width);
        d.b = s > 0.0 ? f.x + f.width : -f.x;
        d.in = d.a - PED_HALF_W;
        d.out = d.b + PED_HALF_W;
        d.in_ok = d.b > 0.0 && d.in >= PED_LANE_MIN;
        d.out_ok = d.b > 0.0 && d.out <= PED_LANE_MAX;
        return d;
    };
    auto blocks = [&](const Side& d, double at) {
        return d.b > 0.0 && at + PED_HALF_W > d.a && at - PED_HALF_W < d.b;
    };
    // How much of a step aside a thing asks for at this z: all of it beside the thing, none
    // a ramp's length before or after.
    auto weight = [&](const Footprint& f) {
        const double outside = std::max({f.z - z, z - (f.z + f.depth), 0.0}) - PED_HALF_D;
        if (outside >= PED_RAMP) return 0.0;
        if (outside <= 0.0) return 1.0;
        const double k = 1.0 - outside / PED_RAMP;
        return k * k * (3.0 - 2.0 * k);
    };
    // Things further apart than `reach` along the street are stepped round one at a time.
    const double reach = 2.0 * (PED_HALF_D + PED_RAMP);
    // The things that may reach into z0..z1 widened by `by` (sorted by z; none is longer
    // than SIDEWALK_THING_MAX).
    struct Span {
        const Footprint *b, *e;
        const Footprint* begin() const { return b; }
        const Footprint* end() const { return e; }
    };
    auto within = [&](double z0, double z1, double by) {
        const Footprint* first = things.data();
        const Footprint* last = first + things.size();
        auto lo = std::lower_bound(first, last, z0 - by - SIDEWALK_THING_MAX,
                                   [](const Footprint& f, double v) { return f.z < v; });
        auto hi = std::upper_bound(lo, last, z1 + by,
                                   [](double v, const Footprint& f) { return v < f.z; });
        return Span{lo, hi};
    };
    auto near = [&](const Footprint& f, double z0, double z1, double by) {
        return f.z <= z1 + by && f.z + f.depth >= z0 - by;
    };
    // The side a thing is passed on: the only one there is room for; else the side of a
    // one-sided thing close by (a lamp just past a parked car's tail is passed behind, like
    // the car), so the person never weaves between them; else the nearer one.
    auto way_round = [&](const Footprint& f, const Side& d) {
        if (d.in_ok != d.out_ok) return d.out_ok ? 1 : -1;
        if (!d.in_ok) return 0;
        for (const Footprint& g : within(f.z, f.z + f.depth, reach)) {
            if (&g == &f || !near(g, f.z, f.z + f.depth, reach)) continue;
            const Side e = side_of(g);
            if (e.b > 0.0 && e.in_ok != e.out_ok) return e.out_ok ? 1 : -1;
        }
        return u - d.in < d.out - u ? -1 : 1;
    };
    // What stands in the lane, and then what stands where stepping round it leads: the set
    // changes only where a thing's weight is 0, so the person never jumps.
    struct Step {
        const Footprint* f;
        double target, w;
    };
    Step steps[16];
    int n = 0;
    for (const Footprint& f : within(z, z, reach + PED_HALF_D + PED_RAMP)) {
        const Side d = side_of(f);
        if (!near(f, z, z, reach + PED_HALF_D + PED_RAMP) || !blocks(d, u) || n == 16) continue;
        const int way = way_round(f, d);
        if (way != 0) steps[n++] = {&f, way > 0 ? d.out : d.in, weight(f)};
    }
    for (int k = 0; k < n; ++k) {
        const Step st = steps[k];
        const bool outward = st.target > u;
        for (const Footprint& g : within(st.f->z, st.f->z + st.f->depth, reach)) {
            // Only what lies wholly within reach, so that nothing it leads to can ask for a
            // step before the thing leading there is looked at (see the first loop).
            if (g.z < st.f->z - reach || g.z + g.depth > st.f->z + st.f->depth + reach) continue;
            bool known = false;
            for (int m = 0; m < n; ++m) known = known || steps[m].f == &g;
            const Side d = side_of(g);
            // Eased in and out over the stretch from the one to the other, taken as one.
            Footprint both = *st.f;
            both.z = std::min(st.f->z, g.z);
            both.depth = std::max(st.f->z + st.f->depth, g.z + g.depth) - both.z;
            const double w = std::min(weight(g), weight(both));
            if (known || w <= 0.0 || !blocks(d, st.target) || n == 16) continue;
            if (outward ? d.out_ok : d.in_ok) steps[n++] = {&g, outward ? d.out : d.in, w};
        }
    }
    double out = 0.0, in = 0.0;
    for (int k = 0; k < n; ++k) {
        const double off = (steps[k].target - u) * steps[k].w;
        out = std::max(out, off);
        in = std::min(in, off);
    }
    return s * (u + out + in);
}

namespace {

std::shared_ptr<SurfaceMaterial> car_material(const char* name, const Vec3& albedo) {
    auto m = std::make_shared<SurfaceMaterial>(name);
    m->albedo = Color(albedo.x, albedo.y, albedo.z);
    return m;
}

// The street car's drawn mesh: the holder's one child.
MeshInstance* car_body(const SpatialNode* holder) {
    if (!holder || holder->child_count() == 0) return nullptr;
    return dynamic_cast<MeshInstance*>(holder->child(0));
}

// The box around every vertex of a street car as its holder and body place it: tighter
// than the car's own box turned and tilted.
Aabb placed_box(const SpatialNode& holder, const MeshInstance& body) {
    const Transform xf = holder.transform() * body.transform();
    Aabb box;
    bool first = true;
    for (const Surface& s : body.mesh->surfaces())
        for (const Vec3& p : s.positions) {
            box = first ? Aabb{xf.xform(p), Vec3(0.0f)} : box.expanded(xf.xform(p));
            first = false;
        }
    return box;
}

// Half the drawn length of a street car (lamps included), which its footprint follows.
double drawn_half_length(const SpatialNode* holder, double fallback) {
    const MeshInstance* body = car_body(holder);
    if (!body || !body->mesh) return fallback;
    const Aabb box = body->mesh->aabb();
    return box.is_empty() ? fallback : double(box.size.z) * 0.5;
}

}  // namespace

void World::_lp_init() {
    if (!_lp_mats.empty()) return;
    auto dark = car_material("dark", {0.09f, 0.1f, 0.11f});
    dark->roughness = 0.42f;
    dark->metallic = 0.25f;
    auto light = car_material("light", {1.0f, 0.94f, 0.82f});
    light->emission_enabled = true;
    light->emission = Color(1.0f, 0.9f, 0.7f);
    light->emission_energy = 0.9f;
    auto red = car_material("red", {0.55f, 0.05f, 0.05f});
    red->emission_enabled = true;
    red->emission = Color(0.75f, 0.06f, 0.04f);
    red->emission_energy = 0.7f;
    auto rim = car_material("rim", {0.62f, 0.63f, 0.65f});
    rim->roughness = 0.35f;
    rim->metallic = 0.85f;
    _lp_mats["dark"] = dark;
    _lp_mats["light"] = light;
    _lp_mats["red"] = red;
    _lp_mats["rim"] = rim;
}

std::shared_ptr<Material> World::_paint_mat(int idx) {
    // Non-negative remainder, so a negative index still names one of the eight paints.
    const int p = ((idx % 8) + 8) % 8;
    char key[16];
    std::snprintf(key, sizeof key, "paint_%d", p);
    auto it = _lp_mats.find(key);
    if (it != _lp_mats.end()) return it->second;
    auto m = car_material(key, PAINT[size_t(p)]);
    m->roughness = 0.3f;
    m->metallic = 0.55f;
    m->specular = 0.6f;
    _lp_mats[key] = m;
    return m;
}

std::unique_ptr<SpatialNode> World::_make_street_car(int idx) {
    _lp_init();
    const int kind = ((idx % 3) + 3) % 3;
    std::shared_ptr<Mesh>& mesh = _lp_geo[kind];
    if (!mesh) {
        mesh = LowpolyCar::build(kind, _lp_mats["dark"], _lp_mats["dark"], _lp_mats["light"],
                                 _lp_mats["red"], _lp_mats["rim"]);
    }
    auto holder = std::make_unique<SpatialNode>("StreetCar");
    auto* body = holder->emplace_child<MeshInstance>("Body", mesh);
    body->set_surface_override(0, _paint_mat(idx));
    return holder;
}

bool World::_hero_car_loads() {
    // A hero car in the street is the answer; else the loader is asked once for the World.
    if (car) return true;
    if (!_hero_asset_ok) _hero_asset_ok = scene_loader && scene_loader(HERO_CAR_PATH) != nullptr;
    return *_hero_asset_ok;
}

std::vector<Footprint> World::_sidewalk_things() const {
    std::vector<Footprint> out;
    for (const auto& c : children()) {
        const auto* n = dynamic_cast<const SpatialNode*>(c.get());
        if (!n) continue;
        std::optional<Aabb> box;
        _subtree_aabb(*n, Transform(), box);
        if (!box) continue;
        const Aabb& b = *box;
        // Standing on the walk within a person's height; the slabs, kerbs, road and
        // buildings are far longer, the lamps' arms hang far higher.
        if (double(b.position.y) > 1.9 || double(b.end().y) < SIDEWALK_TOP_Y + 0.05) continue;
        if (double(b.size.x) > SIDEWALK_THING_MAX || double(b.size.z) > SIDEWALK_THING_MAX)
            continue;
        const double lo = b.position.x, hi = b.end().x;
        if (!((hi > 6.5 && lo < 9.0) || (lo < -6.5 && hi > -9.0))) continue;
        out.push_back(Footprint{lo, double(b.position.z), double(b.size.x), double(b.size.z)});
    }
    std::sort(out.begin(), out.end(), [](const Footprint& a, const Footprint& b) {
        return a.z < b.z || (a.z == b.z && a.x < b.x);
    });
    return out;
}

void World::_parked_cars() {
    if (!_hero_car_loads()) return;
    Rng rng(5501);
    int placed = 0;
    const std::vector<Footprint> things = _sidewalk_things();
    for (double sgn : {-1.0, 1.0}) {
        double z = -70.0;
        while (z < 88.0) {
            std::unique_ptr<SpatialNode> holder = _make_street_car(placed + 1);
            holder->set_name("ParkedCar_" + std::to_string(placed));
            // Its tail stands on the sidewalk: it parks where that tail misses the lamps,
            // bins and bollards, as near its place in the row as it can.
            const LowpolyCar::Dims d = LowpolyCar::dims((placed + 1) % 3);
            const double half_len =
                double(static_cast<MeshInstance*>(holder->child(0))->mesh->aabb().size.z) * 0.5;
            const double cz = clear_z(PARKED_X * sgn, z, half_len, double(d.body_w) * 0.5, things);
            const Vec3 pos(float(PARKED_X * sgn), float(ROAD_TOP_Y), float(cz));
            holder->set_position(pos);
            // Across the street, nose toward the centre line (the car's nose is its -z).
            holder->set_rotation_y(float(sgn > 0.0 ? PI / 2.0 : -PI / 2.0));
            // Front wheels on the road, rear wheels up on the sidewalk: pitching the body
            // about its front tyres' contact line keeps every tyre on what it stands on
            // instead of sinking the rear ones into the slab.
            const double rise = SIDEWALK_TOP_Y - ROAD_TOP_Y;
            const double pitch = -std::atan2(rise, 2.0 * double(d.axle));
            auto* body = static_cast<MeshInstance*>(holder->child(0));
            Transform tilt = Transform::rotated(Vec3(1, 0, 0), float(pitch));
            tilt.origin = Vec3(0.0f, float(rise * 0.5), 0.0f);
            body->set_transform(tilt);
            // The footprint is what is drawn, seen from above: the car's length across the
            // street, its width along it.
            const Aabb box = placed_box(*holder, *body);
            add(std::move(holder));
            _add_blocker(box.center(), double(box.size.x) * 0.5, double(box.size.z) * 0.5);
            placed += 1;
            z += rng.randf_range(48.0, 56.0);
        }
    }
    log_err("[demo] parked cars=" + std::to_string(placed));
}

void World::_traffic() {
    if (!_hero_car_loads()) return;
    Rng rng(9012);
    double z0 = -72.0;
    for (int i = 0; i < 3; ++i) {
        const double dir = i % 2 == 0 ? -1.0 : 1.0;
        std::unique_ptr<SpatialNode> holder = _make_street_car(i + 2);
        holder->set_name("Traffic_" + std::to_string(i));
        holder->set_position(Vec3(float(TRAFFIC_LANE * dir), float(ROAD_TOP_Y), float(z0)));
        // The car's nose is its -z: bound for +z it turns half round.
        holder->set_rotation_y(dir > 0.0 ? float(PI) : 0.0f);
        TrafficCar t;
        t.node = add(std::move(holder));
        t.dir = dir;
        t.speed = rng.randf_range(6.0, 9.5);
        t.z = z0;
        traffic.push_back(t);
        z0 += rng.randf_range(44.0, 56.0);
    }
    log_err("[demo] traffic=" + std::to_string(traffic.size()));
}

void World::_update_traffic(double delta) {
    dyn_blockers.clear();
    const size_t n = traffic.size();
    _traffic_spd.resize(n);
    _traffic_x.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const TrafficCar& t = traffic[i];
        _traffic_x[i] = t.node ? double(t.node->position().x) : TRAFFIC_LANE * t.dir;
        _traffic_spd[i] = t.speed;
        // The hero car stands where the previous frame left it: it moves later in this one.
        if (car) {
            const Vec3 hero = car->position();
            if (traffic_holds(hero.x, hero.z, car_heading, _traffic_x[i], t.z, t.dir))
                _traffic_spd[i] = 0.0;
        }
    }
    // Cars 0 and 2 share a lane: one that comes up behind another keeps to its pace instead
    // of driving through it, and queues behind one held for the hero car. A queue is at
    // most n - 1 long, so n rounds settle every one.
    for (size_t round = 1; round < n; ++round) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                if (j == i || traffic[j].dir != traffic[i].dir) continue;
                if (std::fabs(_traffic_x[j] - _traffic_x[i]) >= 2.0 * TRAFFIC_HALF_X) continue;
                const double gap =
                    loop_gap(traffic[i].z, traffic[j].z, traffic[i].dir, TRAFFIC_LOOP);
                if (gap > 0.0 && gap < HOLD_GAP)
                    _traffic_spd[i] = std::min(_traffic_spd[i], _traffic_spd[j]);
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        TrafficCar& t = traffic[i];
        const double spd = _traffic_spd[i];
        t.held = spd == 0.0;
        t.z = wrap_traffic_z(t.z + t.dir * spd * delta);
        if (t.node) {
            Vec3 p = t.node->position();
            p.z = float(t.z);
            t.node->set_position(p);
            // Fading out before the wrap and in after it, so no car blinks out of the
            // street at one end and into it at the other.
            if (MeshInstance* body = car_body(t.node))
                fade_street_car(*body, _traffic_fade[t.node],
                                wrap_fade(t.z, t.dir, TRAFFIC_END, TRAFFIC_REENTRY, TRAFFIC_FADE));
        }
        dyn_blockers.push_back(
            traffic_footprint(_traffic_x[i], t.z, drawn_half_length(t.node, TRAFFIC_HALF_Z)));
    }
}

int World::_stopped_traffic() const {
    int n = 0;
    for (const TrafficCar& t : traffic)
        if (t.held.value_or(false)) ++n;
    return n;
}

}  // namespace orv
