/*
 * Stores a custom program's parameters by name and turns them into GLSL uniform declarations. Each
 * set_param overload packs its value into a ShaderParam and hands it to put, which decides whether
 * the program revision moves.
 */
#include "engine/material/shader_material.h"

namespace orv {

const char* ShaderParam::glsl_type() const {
    switch (type) {
        case ParamType::Float:
            return "float";
        case ParamType::Vec2:
            return "vec2";
        case ParamType::Vec3:
            return "vec3";
        case ParamType::Vec4:
        case ParamType::Color:
            return "vec4";
        case ParamType::Texture:
            return "sampler2D";
    }
    return "float";
}

// The copy keeps the parameters and the revision count but gets a new id, so a renderer keyed on
// both sees a separate program.
std::shared_ptr<Material> ShaderMaterial::duplicate() const {
    return std::make_shared<ShaderMaterial>(*this);
}

void ShaderMaterial::put(const std::string& name, ShaderParam p) {
    auto it = params_.find(name);
    // Must run before the assignment below overwrites the old type. On a new material, setting
    // tint as a Color gives revision 1, another Color leaves it at 1, and a Vec4 makes it 2,
    // though both types declare vec4.
    if (it == params_.end() || it->second.type != p.type) ++program_revision_;
    params_[name] = std::move(p);
}

void ShaderMaterial::set_param(const std::string& name, float v) {
    put(name, {ParamType::Float, Vec4(v, 0, 0, 0), nullptr});
}
void ShaderMaterial::set_param(const std::string& name, const Vec2& v) {
    put(name, {ParamType::Vec2, Vec4(v, 0, 0), nullptr});
}
void ShaderMaterial::set_param(const std::string& name, const Vec3& v) {
    put(name, {ParamType::Vec3, Vec4(v, 0), nullptr});
}
void ShaderMaterial::set_param(const std::string& name, const Vec4& v) {
    put(name, {ParamType::Vec4, v, nullptr});
}
void ShaderMaterial::set_param(const std::string& name, const orv::Color& c) {
    put(name, {ParamType::Color, c.rgba(), nullptr});
}
void ShaderMaterial::set_param(const std::string& name, std::shared_ptr<orv::Texture> t) {
    put(name, {ParamType::Texture, Vec4(0.0f), std::move(t)});
}

// The pointer leads into the map, so a later set_param of the same name changes what its holder
// reads.
const ShaderParam* ShaderMaterial::param(const std::string& name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
}

std::string ShaderMaterial::uniform_declarations() const {
    std::string out;
    for (const auto& [name, p] : params_) {
        out += "uniform ";
        out += p.glsl_type();
        out += ' ';
        out += name;
        out += ";\n";
    }
    return out;
}

}  // namespace orv
