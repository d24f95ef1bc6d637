// A perspective camera. The tree draws through its current camera; make_current() makes
// this one current (at once when in a tree, else as soon as it enters one). A camera that
// enters a tree with no current camera becomes current by itself, and a current camera
// that leaves its tree clears the tree's camera. The camera looks down its own -z axis,
// +y up; aim it with look_at. Subclasses that override on_enter/on_exit call these first.
//
//   auto* cam = world->emplace_child<Camera>("Camera");
//   cam->fov_deg = 70;  cam->far = 400;
//   cam->set_position({0, 3, 8});  cam->look_at({0, 1, 0});
//   Mat4 clip = cam->projection(16.0f / 9.0f) * cam->view();
#pragma once

#include "engine/scene/visual.h"

namespace orv {

class Camera : public Visual {
  public:
    explicit Camera(std::string name = "Camera") : Visual(std::move(name), VisualKind::Camera) {}

    float fov_deg = 75.0f;  // vertical field of view
    float near = 0.05f;
    float far = 4000.0f;

    void make_current();
    // Stops being current (the tree is left without a camera).
    void clear_current();
    bool is_current() const;

    // OpenGL-style clip space: depth -1 at near, +1 at far. Aspect is width / height.
    Mat4 projection(float aspect) const;
    // World to camera space: the inverse of the global transform.
    Mat4 view() const;
    Mat4 view_projection(float aspect) const { return projection(aspect) * view(); }
    // Normalised device coordinates of a world point (z in -1..1 between near and far);
    // points behind the camera come out with w <= 0 and are reported through `behind`.
    Vec3 world_to_ndc(const Vec3& p, float aspect, bool* behind = nullptr) const;
    Vec3 forward() const;  // unit -z of the global basis

    void on_enter() override;
    void on_exit() override;

  private:
    bool want_current_ = false;
};

}  // namespace orv
