/*
 * Keeps the tree's current-camera slot in step with this node, holding a request made outside a
 * tree in want_current_ until on_enter passes it to make_current, and derives the view and
 * projection matrices.
 */
#include "engine/scene/camera.h"

#include "engine/scene/tree.h"

namespace orv {

void Camera::make_current() {
    if (tree()) {
        tree()->set_current_camera(this);
        want_current_ = false;
    } else {
        want_current_ = true;
    }
}

void Camera::clear_current() {
    want_current_ = false;
    if (is_current()) tree()->set_current_camera(nullptr);
}

bool Camera::is_current() const {
    return tree() && tree()->current_camera() == this;
}

void Camera::on_enter() {
    if (want_current_ || !tree()->current_camera()) make_current();
}

void Camera::on_exit() {
    if (is_current()) tree()->set_current_camera(nullptr);
}

Mat4 Camera::projection(float aspect) const {
    return glm::perspective(static_cast<float>(deg_to_rad(fov_deg)), aspect, near, far);
}

Mat4 Camera::view() const {
    return global_transform().inverse().to_mat4();
}

Vec3 Camera::world_to_ndc(const Vec3& p, float aspect, bool* behind) const {
    Vec4 c = view_projection(aspect) * Vec4(p, 1.0f);
    if (behind) *behind = c.w <= 0.0f;
    // A point behind the camera is still divided, by a negative w that flips its x and y, so
    // callers must check behind; at w = 0 the undivided clip coordinates come back.
    return c.w != 0.0f ? Vec3(c) / c.w : Vec3(c);
}

Vec3 Camera::forward() const {
    return glm::normalize(-global_transform().basis[2]);
}

}  // namespace orv
