// What one frame draws, worked out on the CPU before any GL call: the opaque and the
// transparent colour draws and the shadow casters of each cascade.
//
// Separate objects that share a mesh surface and a material become one instanced draw
// (the tree keeps one node per object; only the draw calls are merged). Opaque surface
// materials that differ only in base colour count as one: each instance then carries its
// own material's colour (cars of one kind in different paints are one draw). Instanced batches
// are one draw per surface with their own, cached instance buffer. Opaque draws go roughly
// front to back (small, near things first) to save shading behind them; transparent ones
// back to front by render priority, then distance. Shadow casters are grouped by mesh
// surface and face culling only, since depth does not depend on the material.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/transform.h"
#include "engine/material/material.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/shadow_proxy.h"
#include "engine/scene/gather.h"
#include "engine/scene/visual.h"

namespace orv {

class InstancedBatch;

// One instance as the vertex shader reads it: the rows of the 3x4 world matrix, then the
// colour that multiplies the material's base colour (linear, alpha straight).
struct InstanceData {
    float rows[12];
    float color[4];
};
static_assert(sizeof(InstanceData) == 64, "the instance layout is 16 floats");

InstanceData make_instance(const Transform& world, const Vec4& color = Vec4(1.0f));

struct DrawGroup {
    const Mesh* mesh = nullptr;
    uint32_t surface = 0;
    const Material* material = nullptr;     // never null (a default material stands in)
    const InstancedBatch* batch = nullptr;  // instances in the batch's own buffer
    // World transform of the batch node; a batch whose instances out of view were left out
    // has its instances in FramePlan::instances (batch null) and keeps its base here.
    Transform base;
    uint32_t first = 0, count = 0;  // loose objects: range in FramePlan::instances
    uint32_t objects = 0;           // nodes this draw counts for
    float sort_key = 0.0f;
    bool both_faces = false;  // shadow groups: culling off
    Aabb bounds;              // colour groups: world bounds of everything drawn
    // Colour groups of triplanar materials: every face of every instance looks along a world
    // axis, so one projection plane is the whole blend (set only for triplanar materials).
    bool axis_aligned = false;
    // Colour groups: every triangle of the surface has one normal at its three corners.
    bool flat_faces = false;
    // The surface has colours per vertex, which multiply the material's base colour.
    bool vertex_colors = false;
    // Colour groups of several materials that differ only in base colour: each instance's
    // colour is its own material's, so the program takes white (material is the first).
    bool albedo_per_instance = false;
    // Every instance is mirrored (its world basis has a negative determinant): its
    // triangles wind the other way, so the clockwise ones face out.
    bool mirrored = false;
    // Batches with both mirrored and plain instances: drawn with culling off, since no one
    // winding faces out for all of them.
    bool mixed_winding = false;
};

struct FramePlan {
    std::vector<InstanceData> instances;
    std::vector<DrawGroup> opaque;
    std::vector<DrawGroup> transparent;
    std::vector<std::vector<DrawGroup>> shadow;  // one list per cascade

    void clear();
};

// The material used when neither the node nor the mesh gives one: plain white.
const Material* default_material();

// Whether a world basis carries each axis onto an axis (a rotation by quarter turns,
// mirrors and scales allowed): axis-aligned normals then stay axis-aligned.
bool keeps_axes(const Mat3& basis);
// Whether every normal of the surface lies along an axis.
bool normals_on_axes(const Surface& s);
// Whether every triangle of the surface has the same normal at its three corners.
bool faces_are_flat(const Surface& s);
// Reused frame to frame to avoid allocations.
class DrawPlanner {
  public:
    // view: the camera's frustum; with it, instances of large batches out of view are left
    // out (see cull_instances).
    void plan_color(const VisibleSet& set, const Vec3& camera_pos, FramePlan& plan,
                    const Frustum* view = nullptr);
    // frustum: the cascade's light volume; casters outside it are left out. max_error: how far
    // (metres) a caster's stand-in may stray from its mesh in this map (see shadow_proxy.h).
    void plan_shadow(const VisibleSet& set, const Frustum& frustum, std::vector<DrawGroup>& out,
                     std::vector<InstanceData>& instances, float max_error = 0.0f);

    bool auto_group = true;  // off: one draw per object and surface (for comparisons)
    // Casters draw a stand-in of their mesh (see shadow_proxy.h): its casting surfaces merged
    // and welded. Off, or with auto_group off: each surface of the mesh itself.
    bool shadow_proxies = true;
    // Batches of at least this many instances are drawn with only the instances inside the
    // frustum (colour) or the cascade's volume (shadow) when that leaves enough out: the
    // others would be transformed and clipped for nothing. 0: every batch is drawn whole.
    uint32_t cull_batches_from = 16;

  private:
    struct Key {
        const void* mesh;
        const void* material;
        uint32_t surface;
        bool mirrored;
        bool operator==(const Key& o) const {
            return mesh == o.mesh && material == o.material && surface == o.surface &&
                   mirrored == o.mirrored;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            size_t h = std::hash<const void*>()(k.mesh);
            h ^= std::hash<const void*>()(k.material) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
            return h ^ ((size_t(k.surface) * 2 + size_t(k.mirrored)) * 0x100000001b3ull);
        }
    };
    struct Pending {
        uint32_t group;
        uint32_t item;
    };
    // The group of `key`, or a new one from make() when there is none or grouping is off;
    // `added` tells which.
    template <class Make>
    uint32_t group_of(const Key& key, bool auto_group, Make&& make, bool& added);
    // A material as this frame draws it: the first material seen that differs from it in
    // base colour only, and the colour its instances carry. Kept from frame to frame (so a
    // frame allocates nothing for materials seen before) and worked out again once a frame,
    // since a material's fields may change in place.
    struct Look {
        uint64_t id = 0;     // the material's, in case another takes its address
        uint64_t frame = 0;  // the frame that last worked it out
        const Material* shared = nullptr;
        Color albedo{-1.0f, -1.0f, -1.0f, -1.0f};  // what color was made from
        Vec4 color{1.0f};
    };
    struct SharedLook {
        uint64_t frame = 0;
        const SurfaceMaterial* material = nullptr;
    };
    const Look& look_of(const Material* m);
    uint64_t frame_ = 0;

    void group_loose(const VisibleSet& set, const Vec3& cam, FramePlan& plan);
    void merge_looks();
    void merge_run(uint32_t r, uint32_t e);
    void lay_out_loose(const VisibleSet& set, const Vec3& cam, FramePlan& plan);
    void plan_batches(const VisibleSet& set, const Vec3& cam, FramePlan& plan, const Frustum* view);
    struct SurfaceShape {
        bool on_axes = false;
        bool flat = false;
    };
    const SurfaceShape& surface_shape(const Mesh& mesh, uint32_t surface);
    bool surface_on_axes(const Mesh& mesh, uint32_t surface) {
        return surface_shape(mesh, surface).on_axes;
    }
    // What a batch's instances are like, kept until the batch changes.
    struct BatchShape {
        uint64_t revision = ~0ull;
        bool on_axes = false;
        bool finite = true;
        int mirrored = 0;  // instances with a mirroring basis
    };
    const BatchShape& batch_shape(const InstancedBatch& b);
    bool batch_on_axes(const InstancedBatch& b) { return batch_shape(b).on_axes; }
    // Fills the batch's group fields that depend on its placement; false: not drawable.
    bool place_batch(const BatchItem& b, DrawGroup& g);
    // The batch's instances inside frustum, appended to instances with their colours, when
    // that leaves out a quarter of them or more; g then draws them (g.first, g.count, batch
    // null). False: g draws the batch's own buffer. Sets *none when no instance is inside.
    bool cull_instances(const BatchItem& b, const Frustum& frustum,
                        std::vector<InstanceData>& instances, DrawGroup& g, bool* none);
    // Instance boxes in the batch's own space, kept until the batch changes.
    struct BatchBoxes {
        uint64_t revision = ~0ull, mesh_revision = ~0ull;
        std::vector<Aabb> boxes;
    };
    std::unordered_map<const InstancedBatch*, BatchBoxes> batch_boxes_;
    std::vector<uint32_t> inside_;

    // The stand-in a mesh casts with, for one choice of casting surfaces (nodes may give the
    // surfaces of one mesh other materials). A mesh whose revision keeps moving is drawn as
    // it is: rebuilding its stand-in every frame would cost more than it saves.
    struct ProxyKey {
        uint64_t mesh;
        uint64_t culled, both;  // surface bits
        int error_level;        // 0: welded only; n: simplified within 2^(n-1) mm
        bool operator==(const ProxyKey& o) const {
            return mesh == o.mesh && culled == o.culled && both == o.both &&
                   error_level == o.error_level;
        }
    };
    struct ProxyKeyHash {
        size_t operator()(const ProxyKey& k) const {
            uint64_t h = k.mesh * 0x9e3779b97f4a7c15ull;
            h ^= k.culled + 0x632be59bd9b4e019ull + (h << 6) + (h >> 2);
            h ^= k.both + 0x8cb92ba72f3d8dd7ull + (h << 6) + (h >> 2);
            return size_t(h ^ uint64_t(k.error_level) * 0xff51afd7ed558ccdull);
        }
    };
    struct ProxyEntry {
        uint64_t revision = ~0ull;
        uint64_t built_frame = 0, used_frame = 0;
        bool unsteady = false;  // rebuilt soon after its last build: drawn as it is
        ShadowProxy proxy;
    };
    // The stand-in for mesh drawn with the materials given by material(s), or null when the
    // mesh is drawn as it is.
    template <class MaterialOf>
    const ShadowProxy* proxy_for(const Mesh& mesh, ShadowCasting node_switch, int error_level,
                                 MaterialOf&& material);
    void sweep_proxies();
    std::unordered_map<ProxyKey, ProxyEntry, ProxyKeyHash> proxies_;
    std::vector<CasterFaces> faces_;

    struct AxisCache {
        uint64_t revision = ~0ull;
        std::vector<SurfaceShape> surfaces;
    };
    std::unordered_map<uint64_t, AxisCache> mesh_axes_;  // by mesh id
    std::unordered_map<const InstancedBatch*, BatchShape> batch_axes_;
    std::vector<bool> group_axes_;
    std::unordered_map<const Material*, Look> looks_;
    std::unordered_map<size_t, SharedLook> looks_by_hash_;  // this frame's first of each look
    std::unordered_map<Key, uint32_t, KeyHash> index_;
    std::vector<uint32_t> order_;  // groups by mesh surface and winding
    std::vector<const Material*> run_looks_;
    std::vector<uint32_t> merged_into_;   // by group: the group it is drawn with
    std::vector<uint32_t> looks_groups_;  // the groups that stay, in order
    std::vector<Vec4> group_colors_;      // by group: its material's colour
    std::vector<Pending> pending_;
    std::vector<DrawGroup> groups_;
    std::vector<Aabb> bounds_;
};

// Where this frame's shadow can be read: the world bounds of each colour draw of a lit
// material. Unknown when a lit draw moves its vertices in its own program, since its bounds
// then need not hold what it draws.
struct ShadowReceivers {
    bool known = true;
    std::vector<Aabb> boxes;  // none: nothing reads the shadow
};
ShadowReceivers shadow_receivers(const FramePlan& plan);

// Which of the frame's distance-bound effects a draw whose world bounds are b can reach,
// seen from eye looking along forward (unit): the shadow, which ends at the view depth
// shadow_end. A draw beyond it is drawn by a program without the shadow. (Every surface
// program has the fade into the sky, so the fade bounds no draw.)
struct DrawReach {
    bool shadow = true;
};
DrawReach draw_reach(const Aabb& b, const Vec3& eye, const Vec3& forward, float shadow_end);

// The rows of the view a draw covers, cut where the shadow ends, so a large draw (a road
// running off into the distance) pays for the shadow only where it can show. Rows count up
// from the bottom of a view `height` rows tall; bands are disjoint, in order, and each says
// whether its rows may need the shadow. Gives 0 bands when the box is not in front of the
// eye.
struct RowBand {
    int y0 = 0, y1 = 0;  // rows [y0, y1)
    DrawReach reach;
};
int split_rows(const Aabb& b, const Mat4& view_proj, const Vec3& eye, const Vec3& forward,
               float near, float far, float shadow_end, int height, RowBand out[3]);

// Whether a surface of a mesh instance casts into the shadow map: the node's switch and
// the material's both have to allow it.
bool casts_shadow(ShadowCasting node_switch, const Material& m);

}  // namespace orv
