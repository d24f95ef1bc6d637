// A custom surface program: GLSL ES 3.0 statement bodies that a renderer wraps into its own
// vertex and fragment shaders, plus named parameters that become uniforms. Nothing here
// talks to a GPU; the renderer compiles the program, keyed on id() and program_revision().
//
// The fragment body runs inside a function and may read
//     vec2 in_uv;  vec3 in_world_pos;  vec3 in_normal;  float u_time;  (running seconds)
// and each parameter as a uniform of its own name, and writes
//     vec3 out_albedo;  float out_alpha;  vec3 out_emission;
// (preset to white, 1.0 and black). The optional vertex body may change `vec3 position`
// (object space) before it is transformed. Lighting follows the base class flags and
// `unlit`.
//
//   auto clouds = std::make_shared<ShaderMaterial>();
//   clouds->fragment_source = "out_albedo = tint.rgb; out_alpha = cover(in_uv);";
//   clouds->functions_source = "float cover(vec2 uv) { ... }";
//   clouds->set_param("tint", Color(0.96f, 0.97f, 1.0f));
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/material/material.h"

namespace orv {

enum class ParamType { Float, Vec2, Vec3, Vec4, Color, Texture };

struct ShaderParam {
    ParamType type = ParamType::Float;
    Vec4 value{0.0f};  // the used components; a Color as sRGB rgba
    std::shared_ptr<orv::Texture> texture;

    float as_float() const { return value.x; }
    // The GLSL type of the uniform: float, vec2, vec3, vec4 (Color too), sampler2D.
    const char* glsl_type() const;
};

class ShaderMaterial : public Material {
  public:
    ShaderMaterial() : Material(MaterialKind::Shader) {}
    ShaderMaterial(const ShaderMaterial&) = default;
    std::shared_ptr<Material> duplicate() const override;

    // Program text; changing it after first use needs bump_program().
    std::string fragment_source;
    std::string vertex_source;     // optional
    std::string functions_source;  // optional helper functions placed before both bodies
    bool unlit = false;

    // Setting a name again replaces its value and type.
    void set_param(const std::string& name, float v);
    void set_param(const std::string& name, const Vec2& v);
    void set_param(const std::string& name, const Vec3& v);
    void set_param(const std::string& name, const Vec4& v);
    void set_param(const std::string& name, const orv::Color& c);
    void set_param(const std::string& name, std::shared_ptr<orv::Texture> t);
    const ShaderParam* param(const std::string& name) const;  // null when not set
    bool has_param(const std::string& name) const { return param(name) != nullptr; }
    const std::map<std::string, ShaderParam>& params() const { return params_; }

    // "uniform vec4 tint;\n..." for every parameter, in name order.
    std::string uniform_declarations() const;

    // Counts changes of the program text or of the set of parameter names and types, so
    // a renderer knows when to rebuild the program (value changes need no rebuild).
    uint64_t program_revision() const { return program_revision_; }
    void bump_program() { ++program_revision_; }

  private:
    void put(const std::string& name, ShaderParam p);

    std::map<std::string, ShaderParam> params_;
    uint64_t program_revision_ = 0;
};

}  // namespace orv
