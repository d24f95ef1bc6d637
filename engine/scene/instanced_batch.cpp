/*
 * Keeps two parallel arrays, transforms and optional colours, plus a cached box around the
 * instances. Edits to the instances end in changed(), which takes a fresh number from a counter
 * shared by the batches; local_aabb() compares that number, and the mesh's id and revision, with
 * the ones it stored to decide whether to rebuild. The colour array is either empty or exactly as
 * long as the transform array, and code that changes one must keep the other in step.
 */
#include "engine/scene/instanced_batch.h"

#include <atomic>

namespace orv {

namespace {
// Revisions are unique across all batches, so a renderer's cache keyed by a batch's address
// and revision cannot mistake a new batch made where an old one was for the old one.
std::atomic<uint64_t> next_revision{1};
}  // namespace

InstancedBatch::InstancedBatch(std::string name, std::shared_ptr<Mesh> m)
    : Visual(std::move(name), VisualKind::InstancedBatch),
      mesh(std::move(m)),
      revision_(next_revision.fetch_add(1)) {}

void InstancedBatch::changed() {
    revision_ = next_revision.fetch_add(1);
}

size_t InstancedBatch::add_instance(const Transform& t) {
    transforms_.push_back(t);
    if (!colors_.empty()) colors_.push_back(Color());
    changed();
    return transforms_.size() - 1;
}

size_t InstancedBatch::add_instance(const Transform& t, const Color& c) {
    size_t i = add_instance(t);
    set_instance_color(i, c);
    return i;
}

void InstancedBatch::set_instances(std::vector<Transform> transforms) {
    transforms_ = std::move(transforms);
    // Colours stay with their index, not with the old transform. An empty list empties the colours
    // too, so the batch counts as uncoloured again.
    if (!colors_.empty()) colors_.resize(transforms_.size(), Color());
    changed();
}

void InstancedBatch::set_instance_transform(size_t i, const Transform& t) {
    if (i >= transforms_.size()) return;
    transforms_[i] = t;
    changed();
}

void InstancedBatch::set_instance_color(size_t i, const Color& c) {
    if (i >= transforms_.size()) return;
    if (colors_.empty()) colors_.assign(transforms_.size(), Color());
    colors_[i] = c;
    changed();
}

void InstancedBatch::clear_instances() {
    transforms_.clear();
    colors_.clear();
    changed();
}

void InstancedBatch::reserve(size_t n) {
    transforms_.reserve(n);
    if (!colors_.empty()) colors_.reserve(n);
}

Aabb InstancedBatch::local_aabb() const {
    // The mesh pointer is public and can be swapped without changed(), so its id and revision
    // belong to the cache key.
    uint64_t mesh_id = mesh ? mesh->id() : 0, mesh_rev = mesh ? mesh->revision() : 0;
    if (aabb_revision_ == revision_ && aabb_mesh_id_ == mesh_id && aabb_mesh_revision_ == mesh_rev)
        return aabb_;
    aabb_ = Aabb{};
    if (mesh && !transforms_.empty()) {
        Aabb box = mesh->aabb();
        // Starting from the first instance keeps the default box out of the merge.
        aabb_ = transformed_aabb(box, transforms_[0]);
        for (size_t i = 1; i < transforms_.size(); ++i)
            aabb_ = aabb_.merged(transformed_aabb(box, transforms_[i]));
    }
    aabb_revision_ = revision_;
    aabb_mesh_id_ = mesh_id;
    aabb_mesh_revision_ = mesh_rev;
    return aabb_;
}

}  // namespace orv
