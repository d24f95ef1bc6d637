#include "engine/render/draw_plan.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/material/shader_material.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"

namespace orv {

// Writes the top three rows of the 4x4 matrix, with the translation as fourth column; the basis is
// stored by columns, hence the swapped indices. A scale of 2 at x = 5 gives the first row 2, 0, 0,
// 5.
InstanceData make_instance(const Transform& w, const Vec4& color) {
    InstanceData d;
    for (int r = 0; r < 3; ++r) {
        d.rows[r * 4 + 0] = w.basis[0][r];
        d.rows[r * 4 + 1] = w.basis[1][r];
        d.rows[r * 4 + 2] = w.basis[2][r];
        d.rows[r * 4 + 3] = w.origin[r];
    }
    d.color[0] = color.r;
    d.color[1] = color.g;
    d.color[2] = color.b;
    d.color[3] = color.a;
    return d;
}

void FramePlan::clear() {
    instances.clear();
    opaque.clear();
    transparent.clear();
    for (auto& s : shadow) s.clear();
}

// True when each axis of the basis still points along some axis, as after quarter turns, mirroring
// and scaling. A component counts if it exceeds 1e-5 of the column's largest, which forgives
// rounding. A turn of 45 degrees leaves two and fails, and a column of zeros fails too.
bool keeps_axes(const Mat3& basis) {
    for (int c = 0; c < 3; ++c) {
        const Vec3& v = basis[c];
        float m = std::max(std::abs(v.x), std::max(std::abs(v.y), std::abs(v.z)));
        if (m <= 0.0f) return false;
        int big =
            (std::abs(v.x) > m * 1e-5f) + (std::abs(v.y) > m * 1e-5f) + (std::abs(v.z) > m * 1e-5f);
        if (big != 1) return false;
    }
    return true;
}

// The same test on normals. A zero normal has no component above the limit and fails, while a
// surface without normals passes.
bool normals_on_axes(const Surface& s) {
    for (const Vec3& n : s.normals) {
        float m = std::max(std::abs(n.x), std::max(std::abs(n.y), std::abs(n.z)));
        int big =
            (std::abs(n.x) > m * 1e-5f) + (std::abs(n.y) > m * 1e-5f) + (std::abs(n.z) > m * 1e-5f);
        if (big != 1) return false;
    }
    return true;
}

// True when the three corners of each triangle carry the same normal to within 1e-4 per component.
// Surfaces with no triangles, or without one normal per position, are not flat.
bool faces_are_flat(const Surface& s) {
    if (s.primitive != PrimitiveType::Triangles || s.normals.size() != s.positions.size())
        return false;
    size_t n = s.triangle_count();
    if (n == 0) return false;
    for (size_t t = 0; t < n; ++t) {
        const Vec3& a = s.normals[s.corner(t, 0)];
        for (int k = 1; k < 3; ++k) {
            Vec3 d = glm::abs(s.normals[s.corner(t, k)] - a);
            if (std::max(d.x, std::max(d.y, d.z)) > 1e-4f) return false;
        }
    }
    return true;
}

ShadowReceivers shadow_receivers(const FramePlan& plan) {
    ShadowReceivers r;
    for (const auto* list : {&plan.opaque, &plan.transparent})
        for (const DrawGroup& g : *list) {
            const Material& m = *g.material;
            if (m.kind() == MaterialKind::Shader) {
                const auto& sm = static_cast<const ShaderMaterial&>(m);
                if (sm.unlit) continue;
                // A material's own vertex code can move points out of the group's box, so the
                // boxes no longer tell the whole extent.
                if (!sm.vertex_source.empty()) r.known = false;
            } else if (m.kind() == MaterialKind::Surface &&
                       static_cast<const SurfaceMaterial&>(m).unlit) {
                continue;
            }
            r.boxes.push_back(g.bounds);
        }
    return r;
}

// One shared object for every missing material: its address stays the same, so such surfaces can
// land in one group, and it lives as long as the program.
const Material* default_material() {
    static const SurfaceMaterial white;
    return &white;
}

DrawReach draw_reach(const Aabb& b, const Vec3& eye, const Vec3& forward, float shadow_end) {
    // A box of size 2 centred 10 units ahead, along a view axis that is one of the box's axes, has
    // its nearest point at 10 - 1 = 9, so a shadow_end of 9.5 reaches it.
    Vec3 half = b.size * 0.5f;
    Vec3 to_center = b.center() - eye;
    DrawReach r;
    // The nearest view depth of any point of the box.
    r.shadow = glm::dot(to_center, forward) - glm::dot(half, glm::abs(forward)) < shadow_end;
    return r;
}

namespace {

// Rows (bottom-up, fractional) of the part of box b whose view depth lies in [lo, hi]:
// its corners in the slab and the points where its edges cross the slab's faces.
bool slab_rows(const Aabb& b, const Mat4& view_proj, const Vec3& eye, const Vec3& forward, float lo,
               float hi, int height, float* row_lo, float* row_hi) {
    if (hi <= lo) return false;
    Vec3 corners[8];
    float depth[8];
    // Bits 0, 1 and 2 of a corner's number choose the far side in x, y and z, so corners whose
    // numbers differ in one bit share an edge.
    for (int i = 0; i < 8; ++i) {
        corners[i] =
            b.position + b.size * Vec3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
        depth[i] = glm::dot(corners[i] - eye, forward);
    }
    float y_lo = 1e30f, y_hi = -1e30f;
    auto add = [&](const Vec3& p) {
        Vec4 c = view_proj * Vec4(p, 1.0f);
        // A point at or behind the eye plane has no usable projection; dividing by its w would
        // flip it or blow it up.
        if (c.w <= 1e-6f) return;
        float row = (c.y / c.w * 0.5f + 0.5f) * float(height);
        y_lo = std::min(y_lo, row);
        y_hi = std::max(y_hi, row);
    };
    for (int i = 0; i < 8; ++i)
        if (depth[i] >= lo && depth[i] <= hi) add(corners[i]);
    for (int i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            // Setting the bit leads to the corner at the far end of the edge. Where it is set
            // already the edge was met from its other end, so each of the 12 edges is tried once.
            int j = i | (1 << axis);
            if (j == i) continue;
            float di = depth[i], dj = depth[j];
            for (float plane : {lo, hi}) {
                // The product is negative only when the ends lie on opposite sides of the plane. A
                // corner exactly on it was added by the loop above. With depths 2 and 10 and the
                // plane at 4, t is 0.25.
                if ((di - plane) * (dj - plane) >= 0.0f || di == dj) continue;
                float t = (plane - di) / (dj - di);
                add(glm::mix(corners[i], corners[j], t));
            }
        }
    if (y_lo > y_hi) return false;
    *row_lo = y_lo;
    *row_hi = y_hi;
    return true;
}

}  // namespace

// Fills out with up to three bands, from the bottom row up, and returns their number, or 0 when
// the box covers no row. For a box on rows 100 to 500 with shadow range on 100 to 250, the sorted
// cuts are 100, 100, 250, 500, which gives 100 to 250 with shadow and 250 to 500 without.
int split_rows(const Aabb& b, const Mat4& view_proj, const Vec3& eye, const Vec3& forward,
               float near, float far, float shadow_end, int height, RowBand out[3]) {
    float r_lo, r_hi;
    if (!slab_rows(b, view_proj, eye, forward, near, far, height, &r_lo, &r_hi)) return 0;
    // Rounds outward, so a row that is only partly touched is included, and clamps to the image.
    auto rows = [&](float lo, float hi, int* a, int* z) {
        *a = std::clamp(int(std::floor(lo)), 0, height);
        *z = std::clamp(int(std::ceil(hi)), 0, height);
    };
    int y0, y1;
    rows(r_lo, r_hi, &y0, &y1);
    if (y1 <= y0) return 0;
    // Rows that may hold a point in the shadow range; the others need no shadow.
    float lo, hi;
    // Left at 0 when no part of the box is in shadow range. Both cuts then clamp to y0 and one
    // band without shadow remains.
    int s0 = 0, s1 = 0;
    if (slab_rows(b, view_proj, eye, forward, near, std::min(shadow_end, far), height, &lo, &hi))
        rows(lo, hi, &s0, &s1);
    int cuts[4] = {y0, y1, std::clamp(s0, y0, y1), std::clamp(s1, y0, y1)};
    std::sort(cuts, cuts + 4);
    int n = 0;
    for (int k = 0; k + 1 < 4; ++k) {
        int a = cuts[k], z = cuts[k + 1];
        if (z <= a) continue;
        DrawReach r;
        r.shadow = s1 > s0 && a < s1 && z > s0;
        // Joins neighbours that need the same treatment. If the shadow rows come to an empty span,
        // say 200 to 200, the cut there would otherwise split one unshadowed band in two.
        if (n > 0 && out[n - 1].reach.shadow == r.shadow && out[n - 1].y1 == a) {
            out[n - 1].y1 = z;
            continue;
        }
        out[n++] = RowBand{a, z, r};
    }
    return n;
}

// ShadowsOnly counts as casting here; the colour planning is what leaves such nodes out.
bool casts_shadow(ShadowCasting node_switch, const Material& m) {
    return node_switch != ShadowCasting::Off && m.cast_shadows;
}

namespace {

const Material* material_of(const MeshInstance& mi, size_t surface) {
    const auto& m = mi.active_material(surface);
    return m ? m.get() : default_material();
}

const Material* batch_material(const InstancedBatch& b, size_t surface) {
    if (b.material_override) return b.material_override.get();
    const auto& m = b.mesh->surface_material(surface);
    return m ? m.get() : default_material();
}

// Half the diagonal, the radius of the sphere around the box: a size of 2, 2, 1 gives 1.5.
float radius_of(const Aabb& b) {
    return 0.5f * glm::length(b.size);
}

bool is_triplanar(const Material& m) {
    return m.kind() == MaterialKind::Surface && static_cast<const SurfaceMaterial&>(m).triplanar;
}

}  // namespace

// The tests walk all normals, so their results are kept per mesh id until the mesh's revision
// changes. A surface number past the end gets the default shape. Read the returned reference at
// once, since a later call may rebuild the entry.
const DrawPlanner::SurfaceShape& DrawPlanner::surface_shape(const Mesh& mesh, uint32_t surface) {
    static const SurfaceShape none;
    AxisCache& c = mesh_axes_[mesh.id()];
    if (c.revision != mesh.revision()) {
        c.surfaces.clear();
        for (const Surface& sf : mesh.surfaces())
            c.surfaces.push_back({normals_on_axes(sf), faces_are_flat(sf)});
        c.revision = mesh.revision();
    }
    return surface < c.surfaces.size() ? c.surfaces[surface] : none;
}

// One pass over the batch's transforms, repeated only when its revision changes. It notes whether
// all keep the axes, whether all can be placed, and how many mirror.
const DrawPlanner::BatchShape& DrawPlanner::batch_shape(const InstancedBatch& b) {
    BatchShape& c = batch_axes_[&b];
    if (c.revision != b.revision()) {
        c.on_axes = true;
        c.finite = true;
        c.mirrored = 0;
        for (const Transform& t : b.transforms()) {
            if (c.on_axes && !keeps_axes(t.basis)) c.on_axes = false;
            if (!placeable(t, Aabb{})) c.finite = false;
            if (is_mirror(t.basis)) ++c.mirrored;
        }
        c.revision = b.revision();
    }
    return c;
}

// Returns false if even one transform cannot be placed, and the whole batch is then left out. A
// mirrored node with all its instances mirrored winds normally again, as two mirrors cancel. With
// 3 of 10 mirrored the group is marked mixed instead. The count covers the whole batch, also when
// culling later keeps only some instances.
bool DrawPlanner::place_batch(const BatchItem& b, DrawGroup& g) {
    const BatchShape& shape = batch_shape(*b.node);
    if (!shape.finite) return false;
    size_t n = b.node->instance_count();
    bool base_mirror = b.mirrored;
    g.mixed_winding = shape.mirrored > 0 && size_t(shape.mirrored) < n;
    g.mirrored = !g.mixed_winding && base_mirror != (n > 0 && size_t(shape.mirrored) == n);
    return true;
}

// Gives the colour to put in a material's instances and the material that stands for its look,
// worked out once per frame. The id is compared as well as the address, since a new material may
// sit where an old one was. Transparent materials and other kinds stand only for themselves.
const DrawPlanner::Look& DrawPlanner::look_of(const Material* m) {
    Look& look = looks_[m];
    if (look.frame == frame_ && look.id == m->id()) return look;
    look.id = m->id();
    look.frame = frame_;
    look.shared = m;
    if (m->kind() != MaterialKind::Surface || m->transparent) {
        look.color = Vec4(1.0f);
        return look;
    }
    const auto& sm = static_cast<const SurfaceMaterial&>(*m);
    if (!(sm.albedo == look.albedo)) {
        look.albedo = sm.albedo;
        look.color = Vec4(Vec3(sm.albedo.linear()), 1.0f);
    }
    // The first material of a look this frame stands for all of them. Two looks that share
    // a hash are drawn apart, as they would be without the sharing.
    SharedLook& first = looks_by_hash_[hash_but_albedo(sm)];
    if (first.frame != frame_) {
        first.frame = frame_;
        first.material = &sm;
    } else if (same_but_albedo(*first.material, sm)) {
        look.shared = first.material;
    }
    return look;
}

void DrawPlanner::plan_color(const VisibleSet& set, const Vec3& cam, FramePlan& plan,
                             const Frustum* view) {
    // Results cached with the previous number, such as the looks, count as out of date from here
    // on. The plan itself is added to and not cleared, and the steps below build on one another:
    // grouping, merging, then layout.
    ++frame_;
    index_.clear();
    pending_.clear();
    groups_.clear();
    bounds_.clear();
    group_axes_.clear();
    // Caches of meshes, batches and materials that went away are dropped now and then.
    if (mesh_axes_.size() > 4096) mesh_axes_.clear();
    if (batch_axes_.size() > 1024) batch_axes_.clear();
    if (batch_boxes_.size() > 1024) batch_boxes_.clear();
    if (looks_.size() > 4096) looks_.clear();
    if (looks_by_hash_.size() > 4096) looks_by_hash_.clear();
    sweep_proxies();

    group_loose(set, cam, plan);
    merge_looks();
    lay_out_loose(set, cam, plan);
    plan_batches(set, cam, plan, view);

    // Near groups first, so that depth testing can reject hidden pixels behind them. The key is
    // the distance to the centre plus the radius: a ground 10 away with radius 50 gets 60 and
    // comes after a crate 20 away with radius 1.
    std::sort(plan.opaque.begin(), plan.opaque.end(),
              [](const DrawGroup& a, const DrawGroup& b) { return a.sort_key < b.sort_key; });
    std::stable_sort(plan.transparent.begin(), plan.transparent.end(),
                     [](const DrawGroup& a, const DrawGroup& b) {
                         // Lower priority is drawn first and, within one priority, the farthest
                         // first, as blending needs. The sort is stable, so surfaces of one
                         // object, whose distances are equal, keep their order.
                         if (a.material->render_priority != b.material->render_priority)
                             return a.material->render_priority < b.material->render_priority;
                         return a.sort_key > b.sort_key;
                     });
}

// Finds the group of a key or opens one with make. With auto_group off nothing is looked up and
// each call opens a new group. An index is returned because groups_ may move when it grows.
template <class Make>
uint32_t DrawPlanner::group_of(const Key& key, bool auto_group, Make&& make, bool& added) {
    if (auto_group) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            added = false;
            return it->second;
        }
    }
    const uint32_t gi = uint32_t(groups_.size());
    groups_.push_back(make());
    if (auto_group) index_.emplace(key, gi);
    added = true;
    return gi;
}

// Loose objects: transparent surfaces go straight into the plan, one draw each; opaque ones
// find the group of their mesh surface and material, remembering (group, object).
void DrawPlanner::group_loose(const VisibleSet& set, const Vec3& cam, FramePlan& plan) {
    for (uint32_t i = 0; i < set.meshes.size(); ++i) {
        const DrawItem& d = set.meshes[i];
        if (!d.in_view || d.node->shadow_casting == ShadowCasting::ShadowsOnly) continue;
        const Mesh& mesh = *d.node->mesh;
        for (uint32_t s = 0; s < mesh.surface_count(); ++s) {
            const Material* m = material_of(*d.node, s);
            if (m->transparent) {
                DrawGroup g;
                g.mesh = &mesh;
                g.surface = s;
                g.material = m;
                g.first = uint32_t(plan.instances.size());
                g.count = 1;
                // Only surface 0 counts the object, so a mesh of three surfaces is three draws but
                // one object.
                g.objects = s == 0 ? 1 : 0;
                g.sort_key = glm::length(d.world_aabb.center() - cam);
                g.bounds = d.world_aabb;
                g.flat_faces = surface_shape(mesh, s).flat;
                g.vertex_colors = !mesh.surface(s).colors.empty();
                g.mirrored = d.mirrored;
                plan.instances.push_back(make_instance(d.world));
                plan.transparent.push_back(g);
                continue;
            }
            bool added = false;
            uint32_t gi = group_of(
                Key{&mesh, m, s, d.mirrored}, auto_group,
                [&] {
                    DrawGroup g;
                    g.mesh = &mesh;
                    g.surface = s;
                    g.material = m;
                    g.flat_faces = surface_shape(mesh, s).flat;
                    g.vertex_colors = !mesh.surface(s).colors.empty();
                    g.mirrored = d.mirrored;
                    return g;
                },
                added);
            // bounds_ and group_axes_ run parallel to groups_, so each new group must push exactly
            // one entry to both; otherwise gi would reach another group's data.
            if (added) {
                bounds_.push_back(d.world_aabb);
                group_axes_.push_back(is_triplanar(*m) && surface_on_axes(mesh, s));
            } else {
                bounds_[gi] = bounds_[gi].merged(d.world_aabb);
            }
            // One object turned off the axes clears the flag for its whole group, because a single
            // draw covers them all.
            if (group_axes_[gi] && !keeps_axes(d.world.basis)) group_axes_[gi] = false;
            DrawGroup& g = groups_[gi];
            ++g.count;
            if (s == 0) ++g.objects;
            // Instances cannot be placed yet, as the size of each group is known only after the
            // last object.
            pending_.push_back({gi, i});
        }
    }
}

// Groups of one mesh surface whose materials differ only in base colour become one: the
// later groups fold into the first of their look, whose instances then carry their own
// material's colour. Groups that fold with nothing keep their colour in the material's
// values, so only meshes drawn in more than one material pay for the comparison.
void DrawPlanner::merge_looks() {
    // Sorting puts groups of one mesh surface and winding next to each other. If groups 0 and 2
    // draw the same surface in red and blue and group 1 another mesh, 0 and 2 form a run and 2 can
    // fold into 0.
    const uint32_t n = uint32_t(groups_.size());
    merged_into_.resize(n);
    group_colors_.resize(n);
    order_.resize(n);
    for (uint32_t gi = 0; gi < n; ++gi) {
        merged_into_[gi] = gi;
        order_[gi] = gi;
    }
    auto slot = [this](uint32_t gi) {
        const DrawGroup& g = groups_[gi];
        // Ending on the group number keeps each run in the order its groups were found, so a group
        // folds only into an earlier one.
        return std::make_tuple(static_cast<const void*>(g.mesh), g.surface, g.mirrored, gi);
    };
    if (auto_group)
        std::sort(order_.begin(), order_.end(),
                  [&](uint32_t a, uint32_t b) { return slot(a) < slot(b); });
    for (uint32_t r = 0; r < n;) {
        uint32_t e = r + 1;
        const DrawGroup& first = groups_[order_[r]];
        while (auto_group && e < n && groups_[order_[e]].mesh == first.mesh &&
               groups_[order_[e]].surface == first.surface &&
               groups_[order_[e]].mirrored == first.mirrored)
            ++e;
        if (e - r > 1) merge_run(r, e);
        r = e;
    }
    // Collected by group number and not from order_, whose runs follow mesh addresses; the plan's
    // layout thus does not depend on where meshes sit in memory.
    looks_groups_.clear();
    for (uint32_t gi = 0; gi < n; ++gi)
        if (merged_into_[gi] == gi) looks_groups_.push_back(gi);
}

// One run of order_ [r, e): groups of the same mesh surface and winding, in group order.
void DrawPlanner::merge_run(uint32_t r, uint32_t e) {
    run_looks_.clear();
    for (uint32_t k = r; k < e; ++k) {
        uint32_t gi = order_[k];
        const Look& look = look_of(groups_[gi].material);
        run_looks_.push_back(look.shared);
        // Noted for the first group of a look as well: once another folds into it, its own
        // instances must carry their colour too.
        group_colors_[gi] = look.color;
        for (uint32_t j = r; j < k; ++j) {
            uint32_t into = order_[j];
            // Only a group that still stands for itself may take others in. That keeps
            // merged_into_ one step deep, so the layout needs a single lookup.
            if (merged_into_[into] != into || run_looks_[j - r] != look.shared) continue;
            const DrawGroup& g = groups_[gi];
            DrawGroup& target = groups_[into];
            merged_into_[gi] = into;
            target.count += g.count;
            target.objects += g.objects;
            target.albedo_per_instance = true;
            bounds_[into] = bounds_[into].merged(bounds_[gi]);
            group_axes_[into] = group_axes_[into] && group_axes_[gi];
            break;
        }
    }
}

// Lays each merged group's instances out contiguously, in tree order, and adds the groups
// to the plan.
void DrawPlanner::lay_out_loose(const VisibleSet& set, const Vec3& cam, FramePlan& plan) {
    // Starts behind the transparent instances that group_loose has already put into the plan.
    uint32_t base = uint32_t(plan.instances.size());
    for (uint32_t gi : looks_groups_) {
        DrawGroup& g = groups_[gi];
        g.first = base;
        base += g.count;
        // The count becomes the write position within the group and is back at its old value once
        // all instances are placed. From base 4, groups of 3 and 2 start at 4 and 7, and the list
        // ends at 9.
        g.count = 0;
    }
    plan.instances.resize(base);
    for (const Pending& p : pending_) {
        // The instance goes to the group that took its own group in, but its colour comes from the
        // original group, which still knows its material.
        DrawGroup& g = groups_[merged_into_[p.group]];
        plan.instances[g.first + g.count++] = make_instance(
            set.meshes[p.item].world, g.albedo_per_instance ? group_colors_[p.group] : Vec4(1.0f));
    }
    for (uint32_t gi : looks_groups_) {
        DrawGroup& g = groups_[gi];
        const Aabb& b = bounds_[gi];
        g.sort_key = glm::length(b.center() - cam) + radius_of(b);
        g.axis_aligned = group_axes_[gi];
        g.bounds = b;
        plan.opaque.push_back(g);
    }
}

// Three outcomes: true, with g now drawing a copied subset of the instances; false with none
// unset, meaning draw the whole batch; false with none set, meaning nothing is in view. A
// cull_batches_from of 0 turns the test off.
bool DrawPlanner::cull_instances(const BatchItem& b, const Frustum& frustum,
                                 std::vector<InstanceData>& instances, DrawGroup& g, bool* none) {
    *none = false;
    const InstancedBatch& batch = *b.node;
    const size_t n = batch.instance_count();
    if (cull_batches_from == 0 || n < cull_batches_from) return false;
    BatchBoxes& c = batch_boxes_[&batch];
    // The boxes are kept in the batch's own space, so moving the node does not rebuild them; new
    // transforms or a changed mesh do.
    if (c.revision != batch.revision() || c.mesh_revision != batch.mesh->revision()) {
        Aabb mesh_box = batch.mesh->aabb();
        c.boxes.resize(n);
        for (size_t i = 0; i < n; ++i)
            c.boxes[i] = transformed_aabb(mesh_box, batch.transforms()[i]);
        c.revision = batch.revision();
        c.mesh_revision = batch.mesh->revision();
    }
    inside_.clear();
    for (uint32_t i = 0; i < n; ++i)
        if (frustum.intersects(transformed_aabb(c.boxes[i], b.world))) inside_.push_back(i);
    if (inside_.empty()) {
        *none = true;
        return false;
    }
    // With more than three quarters in view the copy saves too little. Of 100 instances, 76 in
    // view draw the whole batch and 75 are copied.
    if (inside_.size() * 4 > n * 3) return false;
    // The instances as the batch's buffer holds them: the base stays the program's.
    const auto& xf = batch.transforms();
    const auto& cols = batch.colors();
    // A null batch tells that first and count refer to the frame's instances. The copies stay in
    // batch space, so the node's transform must remain as base.
    g.batch = nullptr;
    g.base = b.world;
    g.first = uint32_t(instances.size());
    g.count = uint32_t(inside_.size());
    // The colour list may be shorter than the transforms; instances past its end are white.
    for (uint32_t i : inside_)
        instances.push_back(make_instance(xf[i], i < cols.size() ? cols[i].linear() : Vec4(1.0f)));
    return true;
}

void DrawPlanner::plan_batches(const VisibleSet& set, const Vec3& cam, FramePlan& plan,
                               const Frustum* view) {
    // Batches: one draw per surface.
    for (const BatchItem& b : set.batches) {
        if (!b.in_view || b.node->shadow_casting == ShadowCasting::ShadowsOnly) continue;
        DrawGroup placed;
        if (!place_batch(b, placed)) continue;
        placed.batch = b.node;
        placed.base = b.world;
        placed.count = uint32_t(b.node->instance_count());
        bool none = false;
        if (view && cull_instances(b, *view, plan.instances, placed, &none)) {
            // Drawn from the frame's instances; the surfaces below share them.
        } else if (none) {
            continue;
        }
        const Mesh& mesh = *b.node->mesh;
        for (uint32_t s = 0; s < mesh.surface_count(); ++s) {
            // Each surface starts from the same placement, so a culled batch stores its instances
            // once however many surfaces it has.
            DrawGroup g = placed;
            g.mesh = &mesh;
            g.surface = s;
            g.material = batch_material(*b.node, s);
            g.objects = s == 0 ? 1 : 0;
            g.bounds = b.world_aabb;
            float dist = glm::length(b.world_aabb.center() - cam);
            g.flat_faces = surface_shape(mesh, s).flat;
            g.vertex_colors = !mesh.surface(s).colors.empty();
            // Needs the material, the normals, the node and each instance of the batch to agree;
            // one turned instance is enough to lose it.
            g.axis_aligned = is_triplanar(*g.material) && surface_on_axes(mesh, s) &&
                             keeps_axes(b.world.basis) && batch_on_axes(*b.node);
            if (g.material->transparent) {
                g.sort_key = dist;
                plan.transparent.push_back(g);
            } else {
                g.sort_key = dist + radius_of(b.world_aabb);
                plan.opaque.push_back(g);
            }
        }
    }
}

// Returns the merged caster mesh, or null when the caller must draw the mesh's own surfaces. A
// result with both surface numbers at -1 is different: nothing casts, so nothing is drawn.
template <class MaterialOf>
const ShadowProxy* DrawPlanner::proxy_for(const Mesh& mesh, ShadowCasting node_switch,
                                          int error_level, MaterialOf&& material) {
    // Stand-ins are made for up to 64 surfaces, which covers every mesh the game builds.
    const size_t n = mesh.surface_count();
    // The limit of 64 comes from the key, which holds one bit per surface in 64-bit masks; a shift
    // beyond that is undefined.
    if (!shadow_proxies || !auto_group || n > 64) return nullptr;
    ProxyKey key{mesh.id(), 0, 0, error_level};
    faces_.assign(n, CasterFaces::None);
    for (size_t s = 0; s < n; ++s) {
        const Material* m = material(s);
        if (!casts_shadow(node_switch, *m)) continue;
        faces_[s] = m->both_faces ? CasterFaces::Both : CasterFaces::Culled;
        (m->both_faces ? key.both : key.culled) |= uint64_t(1) << s;
    }
    ProxyEntry& e = proxies_[key];
    e.used_frame = frame_;
    if (e.revision != mesh.revision()) {
        constexpr uint64_t STEADY_FRAMES = 30;
        if (e.revision != ~0ull && frame_ - e.built_frame < STEADY_FRAMES) e.unsteady = true;
        e.revision = mesh.revision();
        e.built_frame = frame_;
        // Level 1 is 1 mm and each level doubles it, so level 4 is 8 mm; level 0 only welds.
        float error = error_level > 0 ? 0.001f * std::ldexp(1.0f, error_level - 1) : 0.0f;
        e.proxy = e.unsteady ? ShadowProxy{} : make_shadow_proxy(mesh, faces_, error);
    }
    return e.unsteady ? nullptr : &e.proxy;
}

// Stand-ins of meshes no cascade has drawn for a while (most are gone) are let go.
void DrawPlanner::sweep_proxies() {
    constexpr uint64_t EVERY = 120, UNUSED = 240;
    // Looks every 120 frames and drops entries unused for more than 240, so one goes 241 to 360
    // frames after its last use.
    if (frame_ % EVERY != 0) return;
    for (auto it = proxies_.begin(); it != proxies_.end();)
        it = it->second.used_frame + UNUSED < frame_ ? proxies_.erase(it) : std::next(it);
}

void DrawPlanner::plan_shadow(const VisibleSet& set, const Frustum& frustum,
                              std::vector<DrawGroup>& out, std::vector<InstanceData>& instances,
                              float max_error) {
    // The error allowed, rounded down to a power of two millimetres, so that a map whose
    // texels change size a little keeps its stand-ins.
    int error_level = 0;
    if (max_error >= 0.001f)
        error_level = 1 + std::min(int(std::floor(std::log2(max_error / 0.001f))), 16);
    index_.clear();
    pending_.clear();
    groups_.clear();
    // One caster surface of item i into the group of its mesh surface, winding and culling.
    auto add = [&](uint32_t i, const Mesh& mesh, uint32_t s, const Material* m, bool both_faces,
                   bool mirrored, bool counts_object) {
        // The material slot of the key only tells culled from two-sided surfaces.
        const void* cull_key = both_faces ? static_cast<const void*>(&index_) : nullptr;
        bool added = false;
        uint32_t gi = group_of(
            Key{&mesh, cull_key, s, mirrored}, auto_group,
            [&] {
                DrawGroup g;
                g.mesh = &mesh;
                g.surface = s;
                g.material = m;
                g.both_faces = both_faces;
                g.mirrored = mirrored;
                return g;
            },
            added);
        DrawGroup& g = groups_[gi];
        ++g.count;
        if (counts_object) ++g.objects;
        pending_.push_back({gi, i});
    };
    for (uint32_t i = 0; i < set.meshes.size(); ++i) {
        const DrawItem& d = set.meshes[i];
        if (d.node->shadow_casting == ShadowCasting::Off) continue;
        // Tested against this view's own frustum and not in_view, since an object the camera
        // cannot see may still throw a shadow into the picture.
        if (!frustum.intersects(d.world_aabb)) continue;
        const Mesh& mesh = *d.node->mesh;
        bool mirrored = d.mirrored;
        const ShadowProxy* proxy = proxy_for(mesh, d.node->shadow_casting, error_level,
                                             [&](size_t s) { return material_of(*d.node, s); });
        if (proxy) {
            // The object is counted once: with the culled surface if there is one, otherwise with
            // the two-sided one.
            if (proxy->culled >= 0)
                add(i, *proxy->mesh, uint32_t(proxy->culled), default_material(), false, mirrored,
                    true);
            if (proxy->both >= 0)
                add(i, *proxy->mesh, uint32_t(proxy->both), default_material(), true, mirrored,
                    proxy->culled < 0);
            continue;
        }
        for (uint32_t s = 0; s < mesh.surface_count(); ++s) {
            const Material* m = material_of(*d.node, s);
            if (!casts_shadow(d.node->shadow_casting, *m)) continue;
            add(i, mesh, s, m, m->both_faces, mirrored, s == 0);
        }
    }
    // Both output lists are added to, so several views can share one instance list; the offsets
    // start at its present end. As in lay_out_loose, count is reset and serves as the write
    // position.
    uint32_t base = uint32_t(instances.size());
    for (DrawGroup& g : groups_) {
        g.first = base;
        base += g.count;
        g.count = 0;
    }
    instances.resize(base);
    for (const Pending& p : pending_) {
        DrawGroup& g = groups_[p.group];
        instances[g.first + g.count++] = make_instance(set.meshes[p.item].world);
    }
    out.insert(out.end(), groups_.begin(), groups_.end());

    for (const BatchItem& b : set.batches) {
        if (b.node->shadow_casting == ShadowCasting::Off) continue;
        DrawGroup placed;
        if (!place_batch(b, placed) || !frustum.intersects(b.world_aabb)) continue;
        placed.batch = b.node;
        placed.base = b.world;
        placed.count = uint32_t(b.node->instance_count());
        bool none = false;
        // False alone still draws the whole batch; only false together with none skips it.
        if (!cull_instances(b, frustum, instances, placed, &none) && none) continue;
        const Mesh& mesh = *b.node->mesh;
        auto add_batch = [&](const Mesh& m_mesh, uint32_t s, const Material* m, bool both_faces,
                             bool counts_object) {
            DrawGroup g = placed;
            g.mesh = &m_mesh;
            g.surface = s;
            g.material = m;
            g.objects = counts_object ? 1 : 0;
            g.both_faces = both_faces;
            out.push_back(g);
        };
        // The same choice as for loose objects, but each surface becomes its own draw here,
        // because a batch already gathers its instances.
        const ShadowProxy* proxy = proxy_for(mesh, b.node->shadow_casting, error_level,
                                             [&](size_t s) { return batch_material(*b.node, s); });
        if (proxy) {
            if (proxy->culled >= 0)
                add_batch(*proxy->mesh, uint32_t(proxy->culled), default_material(), false, true);
            if (proxy->both >= 0)
                add_batch(*proxy->mesh, uint32_t(proxy->both), default_material(), true,
                          proxy->culled < 0);
            continue;
        }
        for (uint32_t s = 0; s < mesh.surface_count(); ++s) {
            const Material* m = batch_material(*b.node, s);
            if (!casts_shadow(b.node->shadow_casting, *m)) continue;
            add_batch(mesh, s, m, m->both_faces, s == 0);
        }
    }
}

}  // namespace orv
