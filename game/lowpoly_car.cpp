/*
 * Builds a car mesh by stacking transformed boxes and cylinders into five geometry buckets, one
 * per material role. The proportions of a kind are looked up first, and nearly all positions and
 * sizes are derived from them. The primitive generators return arrays centred on the origin; the
 * box and wheel steps place them through one append routine that renumbers indices. Each bucket
 * finally becomes one surface of a single mesh, in a fixed role order. No state outlives a call,
 * so builds are independent apart from the materials they are handed.
 */
#include "game/lowpoly_car.h"

#include <cmath>

#include "engine/mesh/builder.h"

namespace orv {

// Values follow the field order of Dims. The last one is measured from the car's centre to each
// axle, so kind 0 with 1.42 has its axles 2.84 apart.
LowpolyCar::Dims LowpolyCar::dims(int kind) {
    switch (kind) {
        case 1:
            return {3.9f, 1.74f, 0.56f, 1.75f, 0.5f, 0.32f, 1.22f};
        case 2:
            return {4.95f, 1.94f, 0.95f, 2.95f, 0.58f, 0.32f, 1.62f};
        default:
            return {4.5f, 1.8f, 0.58f, 2.05f, 0.52f, 0.32f, 1.42f};
    }
}

// The medium car's cabin sits slightly forward; every other kind value sets it back.
float LowpolyCar::cabin_z(int kind) {
    return kind == 0 ? -0.1f : 0.22f;
}

void LowpolyCar::_add(Bucket& state, const Bucket& src, const Transform& xf) {
    // Taken before anything is appended: source indices count from 0 and must be shifted past the
    // vertices already there. After one box, base is 24 and source index 2 becomes 26.
    const uint32_t base = uint32_t(state.positions.size());
    state.positions.reserve(state.positions.size() + src.positions.size());
    for (const Vec3& p : src.positions) state.positions.push_back(xf.xform(p));
    for (const Vec3& n : src.normals) {
        Vec3 r = xf.xform_dir(n);
        float len = glm::length(r);
        // Rescaling removes rounding drift from the rotation; a zero normal becomes straight up
        // instead of dividing by zero.
        state.normals.push_back(len > 0.0f ? r / len : Vec3(0, 1, 0));
    }
    if (!src.indices.empty()) {
        for (uint32_t k : src.indices) state.indices.push_back(base + k);
    } else {
        // A source without indices is a plain triangle list, so its vertices are numbered in order
        // to fit the indexed bucket.
        for (uint32_t k = 0; k < uint32_t(src.positions.size()); ++k)
            state.indices.push_back(base + k);
    }
}

LowpolyCar::Bucket LowpolyCar::_box_arrays(const Vec3& size) {
    const Vec3 h = size * 0.5f;
    Bucket b;
    // Each face: outward normal n and two in-plane axes u, v with cross(u, v) = n, so the
    // corners -u-v, +u-v, +u+v, -u+v run counter-clockwise seen from outside.
    struct Face {
        Vec3 n, u, v;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Face& f : faces) {
        const uint32_t base = uint32_t(b.positions.size());
        // The product is per component, so a size of (2, 4, 6) gives h = (1, 2, 3) and the +x face
        // is centred on (1, 0, 0), with u reaching 2 along y and v reaching 3 along z.
        const Vec3 c = f.n * h;
        const Vec3 u = f.u * h, v = f.v * h;
        for (const Vec3& p : {c - u - v, c + u - v, c + u + v, c - u + v}) {
            b.positions.push_back(p);
            // Corners are not shared between faces, since each needs its own flat normal; that
            // makes 24 vertices instead of 8.
            b.normals.push_back(f.n);
        }
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) b.indices.push_back(base + k);
    }
    return b;
}

LowpolyCar::Bucket LowpolyCar::_cyl_arrays(float radius, float height, int segs) {
    // Fewer than three sides would enclose no volume, so smaller counts are raised to 3.
    const int n = segs < 3 ? 3 : segs;
    const float hy = height * 0.5f;
    Bucket b;
    // Angles start at +z and turn toward +x; the winding of the band and the caps depends on this
    // direction.
    auto ring_point = [&](int i, float y) {
        double a = TAU * double(i) / double(n);
        return Vec3(float(radius * std::sin(a)), y, float(radius * std::cos(a)));
    };
    auto radial = [&](int i) {
        double a = TAU * double(i) / double(n);
        return Vec3(float(std::sin(a)), 0.0f, float(std::cos(a)));
    };
    // Side band: top ring 0..n, then bottom ring 0..n (seam vertex repeated).
    for (float y : {hy, -hy})
        for (int i = 0; i <= n; ++i) {
            b.positions.push_back(ring_point(i, y));
            b.normals.push_back(radial(i));
        }
    // Each ring has n + 1 vertices, so the bottom one starts at n + 1: with 20 sides, top vertex 0
    // sits above bottom vertex 21.
    const uint32_t top = 0, bot = uint32_t(n + 1);
    for (uint32_t i = 0; i < uint32_t(n); ++i) {
        for (uint32_t k : {top + i, bot + i, bot + i + 1, top + i, bot + i + 1, top + i + 1})
            b.indices.push_back(k);
    }
    // Caps: a centre vertex and their own ring, all with the cap's flat normal.
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap == 0 ? hy : -hy;
        const Vec3 nrm(0.0f, cap == 0 ? 1.0f : -1.0f, 0.0f);
        const uint32_t centre = uint32_t(b.positions.size());
        b.positions.push_back(Vec3(0.0f, y, 0.0f));
        b.normals.push_back(nrm);
        for (int i = 0; i <= n; ++i) {
            b.positions.push_back(ring_point(i, y));
            b.normals.push_back(nrm);
        }
        for (uint32_t i = 0; i < uint32_t(n); ++i) {
            const uint32_t a = centre + 1 + i, c = centre + 2 + i;
            // The ring runs counter-clockwise seen from above, so the bottom cap swaps its last
            // two corners to face down.
            if (cap == 0) {
                for (uint32_t k : {centre, a, c}) b.indices.push_back(k);
            } else {
                for (uint32_t k : {centre, c, a}) b.indices.push_back(k);
            }
        }
    }
    return b;
}

void LowpolyCar::_box(Bucket& state, const Vec3& centre, const Vec3& size, float tilt_deg) {
    // The rotation acts on a box still centred on the origin, and the origin is set afterwards, so
    // the box tilts about its own centre.
    Transform xf = Transform::rotated(Vec3(1, 0, 0), float(deg_to_rad(tilt_deg)));
    xf.origin = centre;
    _add(state, _box_arrays(size), xf);
}

void LowpolyCar::_wheel(Bucket& state, const Vec3& centre, float radius, float width,
                        Bucket& rim_state) {
    // A quarter turn about z that carries the cylinder's own +y end to +x.
    Transform tyre = Transform::rotated(Vec3(0, 0, 1), float(-PI / 2.0));
    tyre.origin = centre;
    _add(state, _cyl_arrays(radius, width, 20), tyre);

    // The rim goes on the side facing away from the car's middle. It spans 0.295 to 0.545 of the
    // width from the tyre's centre, so it stands slightly proud of the tyre face at 0.5.
    const float out = centre.x < 0.0f ? -1.0f : 1.0f;
    Transform rim = tyre;
    rim.origin = centre + Vec3(out * 0.42f * width, 0.0f, 0.0f);
    _add(rim_state, _cyl_arrays(0.58f * radius, 0.25f * width, 16), rim);
}

std::shared_ptr<Mesh> LowpolyCar::_mesh(const Bucket& state, std::shared_ptr<Material> mat) {
    Surface s;
    s.positions = state.positions;
    s.normals = state.normals;
    s.indices = state.indices;
    s.material = std::move(mat);
    return make_mesh({std::move(s)}, "lowpoly_car_part");
}

std::shared_ptr<Mesh> LowpolyCar::build(int kind, std::shared_ptr<Material> paint,
                                        std::shared_ptr<Material> dark,
                                        std::shared_ptr<Material> light,
                                        std::shared_ptr<Material> red,
                                        std::shared_ptr<Material> rim) {
    const Dims d = dims(kind);
    // The body's underside sits below the wheel centres: with a radius of 0.32 it is at 0.224,
    // while the tyres reach down to 0.
    const float floor_y = 0.7f * d.wheel_r;
    const float body_y = floor_y + d.body_h / 2.0f;
    const float front = -d.body_len / 2.0f, back = d.body_len / 2.0f;
    const float bonnet_len = 0.28f * d.body_len, boot_len = 0.2f * d.body_len;
    const float cz = cabin_z(kind);
    // Puts the cabin's underside exactly on the body's top, at 0.804 for kind 0.
    const float cabin_y = floor_y + d.body_h + d.cabin_h / 2.0f;

    Bucket b_paint = _empty(), b_dark = _empty(), b_light = _empty(), b_red = _empty(),
           b_rim = _empty();

    _box(b_paint, {0, body_y, 0}, {d.body_w, d.body_h, d.body_len});
    // The negative tilt lowers the -z end, so this slab slopes down to the nose; the one at the
    // back has a positive tilt and falls toward the tail.
    _box(b_paint, {0, floor_y + d.body_h + 0.03f, front + bonnet_len / 2.0f},
         {0.97f * d.body_w, 0.09f, bonnet_len}, -7.0f);
    _box(b_paint, {0, floor_y + d.body_h + 0.02f, back - boot_len / 2.0f},
         {0.97f * d.body_w, 0.08f, boot_len}, 5.0f);
    _box(b_paint, {0, cabin_y, cz}, {0.9f * d.body_w, d.cabin_h, d.cabin_len});

    // The slabs are centred just outside the cabin wall (0.455 against 0.45 of the width), so
    // their outer faces stay clear of the paint instead of lying in the same plane.
    for (float sx : {1.0f, -1.0f})
        _box(b_dark, {sx * 0.455f * d.body_w, cabin_y + 0.1f * d.cabin_h, cz},
             {0.03f, 0.56f * d.cabin_h, 0.88f * d.cabin_len});
    // Leans its top edge back toward the cabin; the rear slab has the opposite sign and leans
    // forward.
    _box(b_dark, {0, cabin_y - 0.05f * d.cabin_h, cz - d.cabin_len / 2.0f - 0.16f},
         {0.86f * d.body_w, 0.62f, 0.05f}, 32.0f);
    _box(b_dark, {0, cabin_y - 0.02f * d.cabin_h, cz + d.cabin_len / 2.0f + 0.14f},
         {0.84f * d.body_w, 0.52f, 0.05f}, -26.0f);

    // Centred 0.06 inside the body's side with a width of 0.22, each tyre sticks out 0.05 beyond
    // it.
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            _wheel(b_dark, {sx * (d.body_w / 2.0f - 0.06f), d.wheel_r, sz * d.axle}, d.wheel_r,
                   0.22f, b_rim);

    // The lamps sink 0.01 into the body's end faces and stand 0.05 out, so no gap shows behind
    // them.
    for (float sx : {-1.0f, 1.0f}) {
        _box(b_light, {0.33f * sx * d.body_w, floor_y + 0.66f * d.body_h, front - 0.02f},
             {0.34f, 0.15f, 0.06f});
        _box(b_red, {0.34f * sx * d.body_w, floor_y + 0.66f * d.body_h, back + 0.02f},
             {0.3f, 0.13f, 0.06f});
        _box(b_dark,
             {sx * (d.body_w / 2.0f + 0.07f), floor_y + d.body_h + 0.16f, cz - 0.42f * d.cabin_len},
             {0.12f, 0.09f, 0.05f});
        _box(b_dark, {sx * d.body_w / 2.0f, body_y + 0.06f, cz - 0.1f}, {0.03f, 0.04f, 0.2f});
    }
    _box(b_dark, {0, floor_y + 0.42f * d.body_h, front - 0.01f}, {0.62f * d.body_w, 0.16f, 0.05f});

    // One surface per role, in role order, even when roles share a material.
    std::vector<Surface> surfaces;
    // The position in this table is the surface index that callers use to override a material, so
    // reordering it would recolour the wrong parts.
    const std::pair<const Bucket*, std::shared_ptr<Material>> roles[5] = {
        {&b_paint, paint}, {&b_dark, dark}, {&b_light, light}, {&b_red, red}, {&b_rim, rim}};
    const char* names[5] = {"paint", "dark", "light", "red", "rim"};
    for (int i = 0; i < 5; ++i) {
        std::shared_ptr<Mesh> part = _mesh(*roles[i].first, roles[i].second);
        Surface s = part->surface(0);
        s.name = names[i];
        surfaces.push_back(std::move(s));
    }
    return make_mesh(std::move(surfaces), "lowpoly_car_" + std::to_string(kind));
}

}  // namespace orv
