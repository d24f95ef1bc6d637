/*
 * Turns glTF bytes, text or binary, into a SceneResource, and that resource into a tree of live
 * nodes. The usual path runs from load_scene through the resource cache to read_gltf_file and
 * decode_gltf, where tinygltf parses the data under a restricted set of file callbacks. Builder
 * then converts the parsed model in a fixed order, materials, meshes, nodes, since later steps
 * look up the results of earlier ones by index. Geometry and node faults reject the file with the
 * first error kept, while a bad picture costs just its map and a warning. The finished scene owns
 * what it needs, because the parsed model is dropped when decode_gltf returns.
 */
#include "engine/io/gltf_scene.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/image_file.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/io/text_file.h"
#include "engine/io/texture_file.h"
#include "engine/material/color.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/spatial_node.h"

namespace orv {

namespace {

// Far above anything the game ships; a count beyond it is a damaged file, not a model.
constexpr size_t MAX_ELEMENTS = size_t(1) << 26;

// Keeps encoded image bytes as they are; decode_gltf decodes them itself, knowing whether
// each is a colour or a data map. Bytes of an image in a buffer view are not touched here:
// tinygltf hands them over without checking the view against its buffer, so they are
// fetched later with that check (image_bytes).
bool keep_image_bytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    image->as_is = true;
    if (image->bufferView >= 0) return true;
    if (!bytes || size <= 0) return false;
    image->image.assign(bytes, bytes + size);
    return true;
}

// File access for URIs in a .gltf: regular files inside the file's own folder only (no
// devices, no reading from the working directory), size-capped; never any writing.
struct FsPolicy {
    std::string base_dir;  // with a trailing '/'; empty: no external files at all
};

// Serves both as the library's file-exists callback and as the gate inside fs_read, so the two
// cannot disagree about a path.
bool fs_allowed(const std::string& path, void* user) {
    const auto* policy = static_cast<const FsPolicy*>(user);
    // The trailing '/' in base_dir makes this a test on whole folder names: "models/a/" does not
    // match "models/ab/x.bin".
    if (policy->base_dir.empty() || path.compare(0, policy->base_dir.size(), policy->base_dir) != 0)
        return false;
    // A path can start with the right folder and still climb out of it: "m/" joined with
    // "../x.bin" gives "m/../x.bin", which passes the prefix test and is stopped here.
    if (path.find("/../") != std::string::npos) return false;
    return file_exists(path);
}

// Leaves the path alone, with no expansion of '~' or environment variables, so the path that is
// checked is the path that is opened.
std::string fs_expand(const std::string& path, void*) {
    return path;
}

// Asks fs_allowed again rather than counting on the library to have asked first. On failure out is
// left as it was and err, if given, says why.
bool fs_read(std::vector<unsigned char>* out, std::string* err, const std::string& path,
             void* user) {
    if (!fs_allowed(path, user)) {
        if (err) *err = "outside the model's folder";
        return false;
    }
    // The cap is 256 MiB for one external file. The text reader serves for binary buffers too, as
    // its string is copied byte for byte below.
    std::optional<std::string> bytes = read_text_file(path, size_t(256) << 20);
    if (!bytes) {
        if (err) *err = "cannot be read";
        return false;
    }
    out->assign(bytes->begin(), bytes->end());
    return true;
}

// Fills the write slot of the callback set with a refusal, so loading a model cannot create or
// change a file.
bool fs_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "writing is not allowed";
    return false;
}

// Bounds-checked access to a parsed model's accessors. The reading methods return false on failure
// with the reason in `error`, and their output vector may then be partly filled, so callers must
// drop it. The model is borrowed and has to outlive the Reader.
struct Reader {
    const tinygltf::Model& model;
    std::string name;
    std::string error;

    // Keeps the first reason, which is nearest the cause; a later, more general one does not
    // replace it. The constant false lets callers write `return fail(...)`.
    bool fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }

    // Checks an accessor against its buffer view and buffer; on success points `base` at
    // the first element and gives the stride.
    bool locate(int index, int want_type, size_t& count, int& comp_type, const uint8_t*& base,
                size_t& stride) {
        if (index < 0 || size_t(index) >= model.accessors.size())
            return fail(strprintf("accessor %d does not exist", index));
        const tinygltf::Accessor& acc = model.accessors[index];
        // A sparse accessor holds replacement values on top of its base data; reading the base
        // alone would give wrong geometry without a word.
        if (acc.sparse.isSparse) return fail(strprintf("accessor %d is sparse (not read)", index));
        if (acc.type != want_type)
            return fail(strprintf("accessor %d has the wrong element type", index));
        // The library gives -1 for types it does not know, so the results stay signed and are
        // tested before they become size_t.
        int comp = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(acc.componentType));
        int ncomp = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(acc.type));
        if (comp <= 0 || ncomp <= 0)
            return fail(strprintf("accessor %d has a bad component type", index));
        // Refusing zero keeps `acc.count - 1` below from wrapping round to a huge number, and the
        // upper limit bounds what callers allocate.
        if (acc.count == 0 || acc.count > MAX_ELEMENTS)
            return fail(strprintf("accessor %d has a bad count", index));
        if (acc.bufferView < 0 || size_t(acc.bufferView) >= model.bufferViews.size())
            return fail(strprintf("accessor %d has no buffer view", index));
        const tinygltf::BufferView& view = model.bufferViews[acc.bufferView];
        if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size())
            return fail(strprintf("buffer view %d points at a missing buffer", acc.bufferView));
        const std::vector<unsigned char>& buf = model.buffers[view.buffer].data;
        // Written as a subtraction because offset plus length could overflow. With a 100-byte
        // buffer and offset 40, a length of 60 passes and 61 fails; the first test keeps the
        // subtraction from wrapping.
        if (view.byteOffset > buf.size() || view.byteLength > buf.size() - view.byteOffset)
            return fail(
                strprintf("buffer view %d reaches past the end of its buffer", acc.bufferView));
        size_t elem = size_t(comp) * size_t(ncomp);
        // A stride of 0 means tightly packed, so the element size is used: 12 bytes for three
        // floats.
        stride = view.byteStride ? view.byteStride : elem;
        if (stride < elem)
            return fail(
                strprintf("buffer view %d has a stride below its element size", acc.bufferView));
        // The last element needs its own bytes but no padding after them. Three 12-byte positions
        // at stride 16 need 16 * 2 + 12 = 44 bytes, not 48.
        size_t need = acc.byteOffset + stride * (acc.count - 1) + elem;
        // The offset is also tested by itself, since a huge one could wrap the sum in `need` to a
        // small value that would pass.
        if (acc.byteOffset > view.byteLength || need > view.byteLength)
            return fail(strprintf("accessor %d reaches past the end of its buffer view", index));
        // From here the whole range from the first to the last element is known to lie in the
        // buffer, so callers may step through it without further checks.
        count = acc.count;
        comp_type = acc.componentType;
        base = buf.data() + view.byteOffset + acc.byteOffset;
        return true;
    }

    // Converts one stored component to float. Values are copied out with memcpy because offsets
    // and strides from the file need not be aligned for the type, and a direct cast would be
    // undefined behaviour.
    static float component(const uint8_t* p, int comp_type, bool normalized) {
        switch (comp_type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, p, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                // Normalised bytes map 0..255 to 0..1, so 51 becomes 0.2; without the flag the
                // number is taken as it is, 51.0.
                return normalized ? p[0] / 255.0f : p[0];
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                auto v = static_cast<int8_t>(p[0]);
                // The signed range has one more negative value than positive ones: -128 / 127 is
                // about -1.008, so it is clamped and both -128 and -127 give -1. The short case
                // below does the same for -32768.
                return normalized ? std::max(v / 127.0f, -1.0f) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return normalized ? v / 65535.0f : v;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t v;
                std::memcpy(&v, p, 2);
                return normalized ? std::max(v / 32767.0f, -1.0f) : v;
            }
        }
        return 0.0f;
    }

    // Reads float vectors of N components (float, or normalised integers when allowed).
    template <int N, class V>
    bool read_vectors(int index, int want_type, bool allow_normalized, std::vector<V>& out) {
        size_t count = 0, stride = 0;
        int comp_type = 0;
        const uint8_t* base = nullptr;
        if (!locate(index, want_type, count, comp_type, base, stride)) return false;
        const tinygltf::Accessor& acc = model.accessors[index];
        // Floats pass in every case; integers pass if the caller allows them and the accessor is
        // marked normalised. So 16-bit normalised uvs are read, while 16-bit positions are
        // refused.
        if (comp_type != TINYGLTF_COMPONENT_TYPE_FLOAT && !(allow_normalized && acc.normalized))
            return fail(strprintf("accessor %d must hold floats", index));
        int comp = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(comp_type));
        // The count has been checked against real buffer bytes by locate, so a damaged file cannot
        // ask for a huge allocation here.
        out.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = base + i * stride;
            for (int c = 0; c < N; ++c) {
                float v = component(p + c * comp, comp_type, acc.normalized);
                // One NaN or infinity would spread into bounds, normals and tangents, where its
                // source could no longer be traced, so the file is refused at this point.
                if (!std::isfinite(v))
                    return fail(strprintf("accessor %d holds a non-finite number", index));
                out[i][c] = v;
            }
        }
        return true;
    }

    // Widens 8-, 16- and 32-bit indices to 32 bits. The values are not compared with a vertex
    // count here, as the Reader does not know it; build_primitive does that before using them.
    bool read_indices(int index, std::vector<uint32_t>& out) {
        size_t count = 0, stride = 0;
        int comp_type = 0;
        const uint8_t* base = nullptr;
        if (!locate(index, TINYGLTF_TYPE_SCALAR, count, comp_type, base, stride)) return false;
        out.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = base + i * stride;
            switch (comp_type) {
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    out[i] = p[0];
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t v;
                    std::memcpy(&v, p, 2);
                    out[i] = v;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                    uint32_t v;
                    std::memcpy(&v, p, 4);
                    out[i] = v;
                    break;
                }
                default:
                    // Signed and float types are errors, since a negative or fractional index has
                    // no meaning.
                    return fail(strprintf("index accessor %d is not of an unsigned type", index));
            }
        }
        return true;
    }
};

// Turns strips and fans into triangle lists; a list stays as it is.
bool to_triangle_list(int mode, std::vector<uint32_t>& idx) {
    if (mode == TINYGLTF_MODE_TRIANGLES) {
        // Drops one or two left-over indices that make no full triangle: 8 indices become 6.
        idx.resize(idx.size() - idx.size() % 3);
        return true;
    }
    std::vector<uint32_t> out;
    if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        for (size_t i = 2; i < idx.size(); ++i) {
            // Neighbouring triangles of a strip wind in opposite directions, so odd steps swap
            // their first two corners. Strip 0 1 2 3 gives (0,1,2) and (2,1,3); without the swap
            // the second would face backwards. Fewer than three indices give an empty list.
            if (i % 2 == 0)
                out.insert(out.end(), {idx[i - 2], idx[i - 1], idx[i]});
            else
                out.insert(out.end(), {idx[i - 1], idx[i - 2], idx[i]});
        }
    } else if (mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        // All triangles of a fan share the first index: 0 1 2 3 gives (0,1,2) and (0,2,3).
        for (size_t i = 2; i < idx.size(); ++i) out.insert(out.end(), {idx[0], idx[i - 1], idx[i]});
    } else {
        // Leaves idx untouched and sets no error text. build_meshes filters out point and line
        // modes beforehand, so its primitives do not get here.
        return false;
    }
    idx = std::move(out);
    return true;
}

// Every corner gets its own vertex, so normals generated afterwards are flat, as glTF asks
// for a primitive without normals.
void unweld(Surface& s) {
    // Needs indices already checked against the vertex count, and attribute arrays that are empty
    // or as long as positions. A quad with 4 vertices and 6 indices comes out as 6 vertices.
    if (s.indices.empty()) return;
    Surface flat;
    flat.material = s.material;
    flat.name = s.name;
    for (uint32_t i : s.indices) {
        flat.positions.push_back(s.positions[i]);
        if (!s.uvs.empty()) flat.uvs.push_back(s.uvs[i]);
        if (!s.uvs2.empty()) flat.uvs2.push_back(s.uvs2[i]);
        if (!s.colors.empty()) flat.colors.push_back(s.colors[i]);
    }
    // The new surface has no index list: each run of three vertices is a triangle. Normals and
    // tangents are not carried over, as the caller uses this for surfaces that have neither.
    s = std::move(flat);
}

// glTF factors are linear while the engine's Color takes sRGB values, hence the conversion; alpha
// is coverage, not light, and passes through unchanged. Missing entries count as 1, so an empty
// factor gives white.
Color linear_factor_to_color(const std::vector<double>& f, float alpha) {
    auto get = [&](size_t i) { return i < f.size() ? static_cast<float>(f[i]) : 1.0f; };
    return Color(linear_to_srgb(get(0)), linear_to_srgb(get(1)), linear_to_srgb(get(2)), alpha);
}

// A full matrix wins over separate translation, rotation and scale; parts that are absent keep
// their identity value. The result may hold non-finite numbers, which build_nodes checks for
// afterwards.
Transform node_transform(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
        Mat4 m(1.0f);
        // Both glTF and glm store columns first, so element c * 4 + r goes to m[c][r]; the x
        // translation, element 12, lands in m[3][0].
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(n.matrix[c * 4 + r]);
        return Transform::from_mat4(m);
    }
    Vec3 t(0.0f), s(1.0f);
    Quat q(1.0f, 0.0f, 0.0f, 0.0f);
    if (n.translation.size() == 3)
        t = Vec3(float(n.translation[0]), float(n.translation[1]), float(n.translation[2]));
    // glTF stores a rotation as x, y, z, w but this constructor takes w first, so element 3 leads.
    // Normalising removes rounding from the file that would otherwise add scale to the basis.
    if (n.rotation.size() == 4)
        q = glm::normalize(Quat(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]),
                                float(n.rotation[2])));
    if (n.scale.size() == 3) s = Vec3(float(n.scale[0]), float(n.scale[1]), float(n.scale[2]));
    return Transform::from_trs(t, q, s);
}

// Needed although the file's numbers are finite text: they are parsed as doubles, and one like
// 1e39 does not fit a float.
bool finite_transform(const Transform& t) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (!std::isfinite(t.basis[c][r])) return false;
    return std::isfinite(t.origin.x) && std::isfinite(t.origin.y) && std::isfinite(t.origin.z);
}

// Extensions whose meaning this reader implements; a file that requires any other would
// look wrong without it, so it is refused.
const char* const SUPPORTED_EXTENSIONS[] = {"KHR_materials_emissive_strength"};

// Used with two outcomes: an unsupported extension that the file requires makes decode_gltf refuse
// it, one that is merely used ends up in the warning from unread_features.
bool extension_supported(const std::string& name) {
    for (const char* e : SUPPORTED_EXTENSIONS)
        if (name == e) return true;
    return false;
}

// Repeat is glTF's own default, so it also covers values that are not recognised.
TextureWrap wrap_mode(int gl) {
    switch (gl) {
        case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
            return TextureWrap::ClampToEdge;
        case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
            return TextureWrap::MirroredRepeat;
        default:
            return TextureWrap::Repeat;
    }
}

// The engine's filters from a sampler's pair; -1 (not given) keeps the default.
TextureFilter filter_mode(int min_filter, int mag_filter, TextureFilter fallback) {
    // Nearest in both directions, or nearest magnification with no minification given, means hard
    // pixel edges without mipmaps.
    if (mag_filter == TINYGLTF_TEXTURE_FILTER_NEAREST &&
        (min_filter == -1 || min_filter == TINYGLTF_TEXTURE_FILTER_NEAREST))
        return TextureFilter::Nearest;
    // These two minification filters use no mipmaps, so the magnification filter alone picks
    // between the engine's two unmipped modes.
    if (min_filter == TINYGLTF_TEXTURE_FILTER_NEAREST ||
        min_filter == TINYGLTF_TEXTURE_FILTER_LINEAR)
        return mag_filter == TINYGLTF_TEXTURE_FILTER_NEAREST ? TextureFilter::Nearest
                                                             : TextureFilter::Linear;
    if (min_filter == -1 && mag_filter == -1) return fallback;
    // Reached for a mipmapped minification filter, or for linear magnification with none given. A
    // mipmapped one wins over nearest magnification, as the engine's setting is one value for both
    // directions.
    return TextureFilter::LinearMipmap;
}

// What a file holds that this reader leaves out, named once per file.
std::vector<std::string> unread_features(const tinygltf::Model& m) {
    std::vector<std::string> out;
    // Keeps the order of discovery and drops repeats, so a hundred skinned primitives add a single
    // entry.
    auto add = [&](const std::string& what) {
        if (std::find(out.begin(), out.end(), what) == out.end()) out.push_back(what);
    };
    if (!m.skins.empty()) add("skins");
    if (!m.animations.empty()) add("animations");
    if (!m.cameras.empty()) add("cameras");
    if (!m.lights.empty()) add("lights");
    for (const auto& mesh : m.meshes)
        for (const auto& p : mesh.primitives) {
            if (!p.targets.empty()) add("morph targets");
            for (const auto& [attr, index] : p.attributes) {
                (void)index;
                if (attr == "POSITION" || attr == "NORMAL" || attr == "TANGENT" ||
                    attr == "TEXCOORD_0" || attr == "TEXCOORD_1" || attr == "COLOR_0")
                    continue;
                // Compared by prefix because these attributes are numbered: JOINTS_0 and JOINTS_1
                // end up under the same entry.
                if (attr.compare(0, 6, "JOINTS") == 0 || attr.compare(0, 7, "WEIGHTS") == 0)
                    add("skinning weights");
                else
                    add("attribute " + attr);
            }
        }
    for (const auto& mat : m.materials) {
        // The normal and occlusion maps have texture-info types of their own in tinygltf, so they
        // cannot join this array and are tested separately below.
        const tinygltf::TextureInfo* infos[] = {&mat.pbrMetallicRoughness.baseColorTexture,
                                                &mat.pbrMetallicRoughness.metallicRoughnessTexture,
                                                &mat.emissiveTexture};
        // Two uv sets are read, 0 and 1. A map asking for a higher one is drawn with set 0 (see
        // set_of in build_materials), which is why it is reported.
        for (const auto* ti : infos)
            if (ti->index >= 0 && ti->texCoord > 1)
                add(strprintf("texture coordinate set %d", ti->texCoord));
        if (mat.normalTexture.index >= 0 && mat.normalTexture.texCoord > 1)
            add(strprintf("texture coordinate set %d", mat.normalTexture.texCoord));
        if (mat.occlusionTexture.index >= 0 && mat.occlusionTexture.texCoord > 1)
            add(strprintf("texture coordinate set %d", mat.occlusionTexture.texCoord));
    }
    for (const std::string& e : m.extensionsUsed)
        if (!extension_supported(e)) add("extension " + e);
    return out;
}

// Converts one parsed model into one SceneResource. It borrows the model, which must outlive it,
// and fills the scene's arrays at the same indices the file uses, so the file's references carry
// over unchanged.
class Builder {
  public:
    Builder(const tinygltf::Model& m, const std::string& name) : r_{m, name, {}}, m_(m) {}

    // The short-circuit order matters: meshes look up finished materials, and nodes check their
    // mesh index against finished meshes. On failure the half-built scene is freed and the
    // Reader's first error goes to the caller.
    std::shared_ptr<SceneResource> build(std::string* error) {
        auto scene = std::make_shared<SceneResource>();
        scene->path = r_.name;
        // A plain pointer for the build steps; the shared_ptr above owns the scene.
        scene_ = scene.get();
        if (!build_materials() || !build_meshes() || !build_nodes()) {
            if (error) *error = r_.error;
            return nullptr;
        }
        return scene;
    }

  private:
    // Gives the texture for a glTF texture index, decoding its image at first use. A null result
    // is not an error: -1, meaning no map, returns it silently, and a broken reference or picture
    // returns it with a warning.
    std::shared_ptr<Texture> texture(int tex_index, bool srgb) {
        if (tex_index < 0 || size_t(tex_index) >= m_.textures.size()) {
            if (tex_index >= 0)
                log_warning(strprintf("%s: texture %d does not exist", r_.name.c_str(), tex_index));
            return nullptr;
        }
        // Several textures may name the same image with different samplers. Sampling is set on the
        // material, so the image index is enough to share one decoded texture between them.
        int src = m_.textures[tex_index].source;
        if (src < 0 || size_t(src) >= m_.images.size()) {
            log_warning(strprintf("%s: texture %d has no image", r_.name.c_str(), tex_index));
            return nullptr;
        }
        // The colour flag is part of the key because the same picture read as colour and as data
        // needs two different textures.
        auto key = std::make_pair(src, srgb);
        auto it = textures_.find(key);
        if (it != textures_.end()) return it->second;
        const tinygltf::Image& img = m_.images[src];
        ImageData data;
        const uint8_t* bytes = img.image.data();
        size_t size = img.image.size();
        // The file's own (compressed) bytes of an image decoded here, kept so that its pixels
        // can be let go after the upload and decoded again if read.
        std::shared_ptr<const std::vector<uint8_t>> encoded;
        int want = 0;
        // For an image inside a buffer view, bytes and size are redirected into the model's
        // buffer; otherwise they stay on what keep_image_bytes stored.
        if (img.bufferView >= 0 && !image_bytes(img.bufferView, bytes, size)) {
            data.error = "its buffer view reaches past the end of its buffer";
        } else if (img.as_is || img.width <= 0) {
            int w, h, n;
            want = 3;
            // Two channels are grey with alpha and four are RGBA, so both need four; one or three
            // channels decode to three. An unreadable header keeps 3 and leaves the failure to
            // decode_image.
            if (image_info(bytes, size, w, h, n)) want = (n == 2 || n == 4) ? 4 : 3;
            data = decode_image(bytes, size, want);
            // The slot is shared by the colour and the data reading of this image. The bytes must
            // be copied, since they point into the model, which is gone after decode_gltf; a
            // picture that fails to decode is not kept.
            auto& kept = encoded_[src];
            if (data.valid() && !kept)
                kept = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
            encoded = kept;
        } else if (img.bits == 8 && img.component >= 1 && img.component <= 4) {
            data.width = img.width;
            data.height = img.height;
            data.channels = img.component;
            data.pixels = img.image;
        }
        std::shared_ptr<Texture> tex;
        if (data.valid()) {
            tex = texture_from_image(std::move(data), srgb, true,
                                     r_.name + "#image" + std::to_string(src));
            if (tex && encoded) {
                // The lambda holds its own reference to the encoded bytes, so they live as long as
                // the texture can ask for them, independent of Builder and model.
                tex->set_pixel_source([encoded, want, w = tex->width(),
                                       h = tex->height()](std::vector<uint8_t>& base) {
                    ImageData again = decode_image(encoded->data(), encoded->size(), want);
                    // Pixels are handed back only at the size the texture has; otherwise base
                    // stays untouched and the caller gets false.
                    if (!again.valid() || again.width != w || again.height != h) return false;
                    base = std::move(again.pixels);
                    return true;
                });
            }
            scene_->textures.push_back(tex);
        } else {
            // A broken picture leaves out that map; the geometry is still good.
            log_warning(strprintf("%s: image %d not decoded: %s", r_.name.c_str(), src,
                                  data.error.c_str()));
        }
        // Failures are stored too, as null, so a broken image used by many materials is tried and
        // warned about once for each of its two readings.
        textures_[key] = tex;
        return tex;
    }

    // Makes the same range test as Reader::locate but records no error, because a bad picture must
    // not fail the file. On success bytes points into the model's buffer and is valid as long as
    // the model is.
    bool image_bytes(int view_index, const uint8_t*& bytes, size_t& size) const {
        if (view_index < 0 || size_t(view_index) >= m_.bufferViews.size()) return false;
        const tinygltf::BufferView& view = m_.bufferViews[view_index];
        if (view.buffer < 0 || size_t(view.buffer) >= m_.buffers.size()) return false;
        const std::vector<unsigned char>& buf = m_.buffers[view.buffer].data;
        if (view.byteOffset > buf.size() || view.byteLength > buf.size() - view.byteOffset)
            return false;
        bytes = buf.data() + view.byteOffset;
        size = view.byteLength;
        return true;
    }

    // Adds one entry to materials, alpha_modes and alpha_cutoffs for each glTF material, so one
    // index serves all three. It does not fail: a map that cannot be made is left null.
    bool build_materials() {
        for (const tinygltf::Material& gm : m_.materials) {
            auto mat = std::make_shared<SurfaceMaterial>(gm.name);
            const auto& pbr = gm.pbrMetallicRoughness;
            float alpha = pbr.baseColorFactor.size() > 3 ? float(pbr.baseColorFactor[3]) : 1.0f;
            mat->albedo = linear_factor_to_color(pbr.baseColorFactor, alpha);
            mat->albedo_texture = texture(pbr.baseColorTexture.index, true);
            mat->metallic = float(pbr.metallicFactor);
            mat->roughness = float(pbr.roughnessFactor);
            // glTF packs both values in one image, roughness in green and metalness in blue, so a
            // single texture is assigned twice with different channels. It is read as data; an
            // sRGB conversion would bend the values.
            if (pbr.metallicRoughnessTexture.index >= 0) {
                auto mr = texture(pbr.metallicRoughnessTexture.index, false);
                mat->roughness_texture = mr;
                mat->roughness_channel = TextureChannel::Green;
                mat->metallic_texture = mr;
                mat->metallic_channel = TextureChannel::Blue;
            }
            if (gm.normalTexture.index >= 0) {
                mat->normal_texture = texture(gm.normalTexture.index, false);
                // A map that failed to load switches normal mapping off rather than leaving it on
                // with nothing to read.
                mat->normal_enabled = mat->normal_texture != nullptr;
                mat->normal_strength = float(gm.normalTexture.scale);
            }
            if (gm.occlusionTexture.index >= 0) {
                mat->ao_texture = texture(gm.occlusionTexture.index, false);
                mat->ao_enabled = mat->ao_texture != nullptr;
                mat->ao_channel = TextureChannel::Red;
                mat->ao_light_affect = 0.0f;  // glTF occlusion darkens ambient light only
            }
            mat->emission = linear_factor_to_color(gm.emissiveFactor, 1.0f);
            // linear_factor_to_color fills missing entries with 1, which would make a material
            // without an emissive factor glow white; glTF's default is black.
            if (gm.emissiveFactor.size() < 3) mat->emission = Color(0, 0, 0);
            mat->emission_texture = texture(gm.emissiveTexture.index, true);
            auto ext = gm.extensions.find("KHR_materials_emissive_strength");
            if (ext != gm.extensions.end() && ext->second.Has("emissiveStrength"))
                mat->emission_energy =
                    float(ext->second.Get("emissiveStrength").GetNumberAsDouble());
            // Judged after both factor and texture are known: either a usable texture or one
            // channel above zero turns emission on.
            mat->emission_enabled = mat->emission_texture != nullptr || mat->emission.r > 0.0f ||
                                    mat->emission.g > 0.0f || mat->emission.b > 0.0f;
            AlphaMode mode = AlphaMode::Opaque;
            if (gm.alphaMode == "BLEND")
                mode = AlphaMode::Blend;
            else if (gm.alphaMode == "MASK")
                mode = AlphaMode::Mask;
            // Blend alone counts as transparent. Masked materials keep their mode and cutoff in
            // the scene's parallel arrays, added at the end of the loop.
            mat->transparent = mode == AlphaMode::Blend;
            mat->both_faces = gm.doubleSided;
            // Folds the set number to 0 or 1; a map asking for set 2 falls back to set 0.
            auto set_of = [](int tc) { return tc == 1 ? 1 : 0; };
            mat->uv_sets.albedo = set_of(pbr.baseColorTexture.texCoord);
            mat->uv_sets.roughness_metallic = set_of(pbr.metallicRoughnessTexture.texCoord);
            mat->uv_sets.normal = set_of(gm.normalTexture.texCoord);
            mat->uv_sets.ao = set_of(gm.occlusionTexture.texCoord);
            mat->uv_sets.emission = set_of(gm.emissiveTexture.texCoord);
            // One sampling per material: the base colour's sampler, else the first map's.
            for (int ti :
                 {pbr.baseColorTexture.index, pbr.metallicRoughnessTexture.index,
                  gm.normalTexture.index, gm.occlusionTexture.index, gm.emissiveTexture.index}) {
                if (ti < 0 || size_t(ti) >= m_.textures.size()) continue;
                int si = m_.textures[ti].sampler;
                // Leaves the loop instead of going on: the first map with an existing texture
                // decides, even when it has no sampler. A clamping sampler on a later map is then
                // ignored.
                if (si < 0 || size_t(si) >= m_.samplers.size()) break;  // the default: repeat
                const tinygltf::Sampler& smp = m_.samplers[si];
                mat->wrap_u = wrap_mode(smp.wrapS);
                mat->wrap_v = wrap_mode(smp.wrapT);
                // The material's current filter goes in as the fallback, so a sampler that gives
                // neither filter changes nothing.
                mat->filter = filter_mode(smp.minFilter, smp.magFilter, mat->filter);
                break;
            }
            scene_->materials.push_back(mat);
            scene_->alpha_modes.push_back(mode);
            scene_->alpha_cutoffs.push_back(float(gm.alphaCutoff));
        }
        return true;
    }

    // COLOR_0: RGB or RGBA, floats or normalised integers; RGB gets an opaque alpha.
    bool read_colors(int index, std::vector<Vec4>& out) {
        // The index is tested here because it is used to peek at the type. A bad one falls through
        // to the four-component read, where locate reports it.
        if (index >= 0 && size_t(index) < m_.accessors.size() &&
            m_.accessors[index].type == TINYGLTF_TYPE_VEC3) {
            std::vector<Vec3> rgb;
            if (!r_.read_vectors<3>(index, TINYGLTF_TYPE_VEC3, true, rgb)) return false;
            out.resize(rgb.size());
            for (size_t i = 0; i < rgb.size(); ++i) out[i] = Vec4(rgb[i], 1.0f);
            return true;
        }
        return r_.read_vectors<4>(index, TINYGLTF_TYPE_VEC4, true, out);
    }

    // Made at first need and shared by the primitives that have no usable material. It is not
    // added to the scene's materials, whose indices must keep matching the file.
    std::shared_ptr<SurfaceMaterial> default_material() {
        if (!default_material_) default_material_ = std::make_shared<SurfaceMaterial>("default");
        return default_material_;
    }

    // Fills s from one primitive: attributes first, then length and index checks, then the
    // triangle list, flat vertices if needed, material and tangents. The checks have to come first
    // because the later steps index the arrays freely. False means the file is damaged, with the
    // reason in r_.error.
    bool build_primitive(const tinygltf::Primitive& p, Surface& s, size_t mi, size_t pi) {
        std::string where = strprintf("mesh %zu primitive %zu", mi, pi);
        auto pos = p.attributes.find("POSITION");
        if (pos == p.attributes.end()) return r_.fail(where + " has no positions");
        if (!r_.read_vectors<3>(pos->second, TINYGLTF_TYPE_VEC3, false, s.positions)) return false;
        size_t n = s.positions.size();
        auto nrm = p.attributes.find("NORMAL");
        if (nrm != p.attributes.end()) {
            if (!r_.read_vectors<3>(nrm->second, TINYGLTF_TYPE_VEC3, false, s.normals))
                return false;
            for (Vec3& v : s.normals) {
                float len = glm::length(v);
                // Brings normals to unit length, (0,0,2) to (0,0,1). One too short to have a
                // direction becomes straight up, which avoids a division by zero.
                v = len > 1e-20f ? v / len : Vec3(0, 1, 0);
            }
        }
        auto uv = p.attributes.find("TEXCOORD_0");
        if (uv != p.attributes.end() &&
            !r_.read_vectors<2>(uv->second, TINYGLTF_TYPE_VEC2, true, s.uvs))
            return false;
        auto tan = p.attributes.find("TANGENT");
        if (tan != p.attributes.end() &&
            !r_.read_vectors<4>(tan->second, TINYGLTF_TYPE_VEC4, false, s.tangents))
            return false;
        auto uv2 = p.attributes.find("TEXCOORD_1");
        if (uv2 != p.attributes.end() &&
            !r_.read_vectors<2>(uv2->second, TINYGLTF_TYPE_VEC2, true, s.uvs2))
            return false;
        auto col = p.attributes.find("COLOR_0");
        if (col != p.attributes.end() && !read_colors(col->second, s.colors)) return false;
        // Indices are checked against the position count alone, so every array that is present
        // must have that length or unweld would read past its end.
        if ((!s.normals.empty() && s.normals.size() != n) ||
            (!s.uvs.empty() && s.uvs.size() != n) ||
            (!s.tangents.empty() && s.tangents.size() != n) ||
            (!s.uvs2.empty() && s.uvs2.size() != n) || (!s.colors.empty() && s.colors.size() != n))
            return r_.fail(where + ": attributes differ in length");
        // The fourth tangent component is a sign for the bitangent's direction. It is forced to
        // exactly 1 or -1: -0.98 becomes -1, and 0 becomes 1.
        for (Vec4& t : s.tangents) t.w = t.w < 0.0f ? -1.0f : 1.0f;

        std::vector<uint32_t> idx;
        if (p.indices >= 0) {
            if (!r_.read_indices(p.indices, idx)) return false;
            for (uint32_t i : idx)
                if (i >= n)
                    return r_.fail(
                        strprintf("%s: index %u past its %zu vertices", where.c_str(), i, n));
        } else {
            // Without an index list the vertices are used in order; writing that out as 0..n-1
            // lets strips, fans and unweld share one path with indexed primitives.
            idx.resize(n);
            for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint32_t>(i);
        }
        // tinygltf leaves -1 when the file gives no mode, and glTF's default is triangles.
        int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
        if (!to_triangle_list(mode, idx)) return false;  // points and lines: skipped
        s.indices = std::move(idx);
        // Tangents without normals are dropped, as glTF asks, before the vertices are split;
        // unweld does not copy them.
        if (s.normals.empty()) {
            s.tangents.clear();
            unweld(s);
        }
        // A missing or out-of-range material index ends at the default material and does not fail
        // the file.
        if (p.material >= 0 && size_t(p.material) < scene_->materials.size())
            s.material = scene_->materials[p.material];
        else
            s.material = default_material();
        // Tangents follow the uv set the normal map reads: made here from the second set
        // when that is the one (the mesh would make them from the first).
        auto* sm = dynamic_cast<const SurfaceMaterial*>(s.material.get());
        if (s.tangents.empty() && !s.uvs2.empty() && sm && sm->normal_texture &&
            sm->uv_sets.normal == 1) {
            // Tangents are made at right angles to normals, so a surface that just lost its shared
            // vertices needs its flat normals first.
            if (s.normals.empty()) generate_normals(s);
            // generate_tangents works from the first uv set, so the second is put in its place for
            // the call and swapped back after it. Without the second swap the other maps would
            // read the wrong coordinates.
            std::swap(s.uvs, s.uvs2);
            generate_tangents(s);
            std::swap(s.uvs, s.uvs2);
        }
        return true;
    }

    // Adds one Mesh for each glTF mesh, even if its primitives were all skipped, since nodes refer
    // to meshes by their index in the file.
    bool build_meshes() {
        for (size_t mi = 0; mi < m_.meshes.size(); ++mi) {
            const tinygltf::Mesh& gm = m_.meshes[mi];
            auto mesh = std::make_shared<Mesh>();
            mesh->name = gm.name;
            mesh->source_path = r_.name;
            for (size_t pi = 0; pi < gm.primitives.size(); ++pi) {
                Surface s;
                s.name = gm.name;
                int mode = gm.primitives[pi].mode;
                // Points and lines are valid glTF that is not drawn here, so they are skipped with
                // a warning; a damaged primitive, by contrast, fails the file. A negative mode
                // passes, as it stands for triangles.
                if (mode >= 0 && mode != TINYGLTF_MODE_TRIANGLES &&
                    mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN) {
                    log_warning(
                        strprintf("%s: mesh %zu primitive %zu is not made of triangles; skipped",
                                  r_.name.c_str(), mi, pi));
                    continue;
                }
                if (!build_primitive(gm.primitives[pi], s, mi, pi)) return false;
                if (s.indices.empty() && s.positions.empty()) continue;
                // A negative result means the mesh refused the surface. s has been moved from by
                // then, so the message is built from the indices.
                if (mesh->add_surface(std::move(s)) < 0)
                    return r_.fail(
                        strprintf("mesh %zu primitive %zu is not a valid surface", mi, pi));
            }
            scene_->meshes.push_back(mesh);
        }
        return true;
    }

    // Copies the nodes at their file indices and proves that the hierarchy is a set of trees.
    // walk_bounds and make_node recurse through it without checks of their own, so what is refused
    // here would crash or loop there.
    bool build_nodes() {
        scene_->nodes.resize(m_.nodes.size());
        // Counts how often each node is named as a child; later a count of 0 marks a possible
        // root.
        std::vector<int> parent_count(m_.nodes.size(), 0);
        for (size_t i = 0; i < m_.nodes.size(); ++i) {
            const tinygltf::Node& gn = m_.nodes[i];
            SceneNodeDesc& d = scene_->nodes[i];
            d.name = gn.name.empty() ? strprintf("node_%zu", i) : gn.name;
            d.transform = node_transform(gn);
            if (!finite_transform(d.transform))
                return r_.fail(strprintf("node %zu has a non-finite transform", i));
            if (gn.mesh >= 0) {
                if (size_t(gn.mesh) >= scene_->meshes.size())
                    return r_.fail(
                        strprintf("node %zu uses mesh %d, which does not exist", i, gn.mesh));
                d.mesh = gn.mesh;
            }
            for (int c : gn.children) {
                if (c < 0 || size_t(c) >= m_.nodes.size())
                    return r_.fail(strprintf("node %zu has a child %d that does not exist", i, c));
                // A node with two parents would be instantiated twice, or close a loop. The same
                // child listed twice by one node, as in [2, 2], is caught as well.
                if (++parent_count[c] > 1)
                    return r_.fail(strprintf("node %d has more than one parent", c));
                d.children.push_back(c);
            }
        }
        // With no default scene given, the first one is used.
        int si = m_.defaultScene >= 0 ? m_.defaultScene : 0;
        if (size_t(si) < m_.scenes.size()) {
            for (int n : m_.scenes[si].nodes) {
                if (n < 0 || size_t(n) >= m_.nodes.size())
                    return r_.fail(strprintf("the scene lists node %d, which does not exist", n));
                // Such a node would appear twice, once as a root and once below its parent.
                if (parent_count[n] > 0)
                    return r_.fail(strprintf("the scene lists node %d, which has a parent", n));
                scene_->roots.push_back(n);
            }
        } else {
            // When the file has no such scene, every node without a parent becomes a root, so the
            // nodes of a scene-less file are still shown.
            for (size_t i = 0; i < m_.nodes.size(); ++i)
                if (parent_count[i] == 0) scene_->roots.push_back(int(i));
        }
        // With one parent at most and parentless roots no walk from a root can loop; nodes
        // in a detached cycle are never reached. The check stays as a guard.
        std::vector<char> seen(m_.nodes.size(), 0);
        std::vector<int> stack(scene_->roots.begin(), scene_->roots.end());
        while (!stack.empty()) {
            int n = stack.back();
            stack.pop_back();
            // A node listed twice among the scene's roots, such as [0, 0], also ends here, since
            // its second visit finds it marked.
            if (seen[n]) return r_.fail("the node tree has a cycle");
            seen[n] = 1;
            for (int c : scene_->nodes[n].children) stack.push_back(c);
        }
        return true;
    }

    Reader r_;
    const tinygltf::Model& m_;
    SceneResource* scene_ = nullptr;
    // Finished textures by image index and colour flag; a null entry marks a picture that could
    // not be used.
    std::map<std::pair<int, bool>, std::shared_ptr<Texture>> textures_;
    // Encoded images by index, one copy whichever ways they are read.
    std::map<int, std::shared_ptr<const std::vector<uint8_t>>> encoded_;
    std::shared_ptr<SurfaceMaterial> default_material_;
};

// Binary glTF starts with these four letters; data without them is handed to the JSON parser. The
// size test comes first so that memcmp stays within short input.
bool looks_binary(const uint8_t* data, size_t size) {
    return size >= 4 && std::memcmp(data, "glTF", 4) == 0;
}

// Adds the boxes of a node and its descendants to acc, passing the accumulated transform down.
// Relies on the tree that build_nodes has checked, as the recursion has no guard of its own.
void walk_bounds(const SceneResource& s, int node, const Transform& parent, Aabb& acc, bool& any) {
    const SceneNodeDesc& d = s.nodes[node];
    Transform t = parent * d.transform;
    if (d.mesh >= 0) {
        const auto& mesh = s.meshes[d.mesh];
        if (mesh->vertex_count() > 0) {
            Aabb b = transform_aabb(t, mesh->aabb());
            // The first box replaces acc instead of merging with it. Otherwise the starting box
            // would count as content, and could stretch the bounds of a model that stands far from
            // the origin.
            acc = any ? acc.merged(b) : b;
            any = true;
        }
    }
    for (int c : d.children) walk_bounds(s, c, t, acc, any);
}

}  // namespace

// Transforms the eight corners and takes the box around them, aligned to the axes again. The
// result encloses the content but can be larger than a tight fit: a unit square turned by 45
// degrees gives a box about 1.414 wide.
Aabb transform_aabb(const Transform& t, const Aabb& box) {
    Vec3 lo(0.0f), hi(0.0f);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the far side on x, y and z: i = 5, binary 101, is the
        // corner at full x and z size and zero y.
        Vec3 corner = box.position + Vec3(i & 1 ? box.size.x : 0.0f, i & 2 ? box.size.y : 0.0f,
                                          i & 4 ? box.size.z : 0.0f);
        Vec3 p = t.xform(corner);
        // The first corner seeds both limits, so the zero they start from does not take part.
        lo = i == 0 ? p : glm::min(lo, p);
        hi = i == 0 ? p : glm::max(hi, p);
    }
    Aabb out;
    out.position = lo;
    out.size = hi - lo;
    return out;
}

// Covers what is reachable from the roots, in the scene's own space. A scene without vertices
// gives a default-constructed box.
Aabb SceneResource::bounds() const {
    Aabb acc;
    bool any = false;
    for (int r : roots) walk_bounds(*this, r, Transform(), acc, any);
    return acc;
}

namespace {
// Builds a node with its whole subtree; ownership of children moves into the parent. Mesh nodes
// receive the scene's shared mesh pointer, so building an instance does not duplicate geometry
// here.
std::unique_ptr<SpatialNode> make_node(const SceneResource& s, int index) {
    const SceneNodeDesc& d = s.nodes[index];
    std::unique_ptr<SpatialNode> node;
    if (d.mesh >= 0)
        node = std::make_unique<MeshInstance>(d.name, s.meshes[d.mesh]);
    else
        node = std::make_unique<SpatialNode>(d.name);
    node->set_transform(d.transform);
    for (int c : d.children) node->add_child(make_node(s, c));
    return node;
}
}  // namespace

// glTF allows several roots, so they are gathered under one new node with the given name. The
// resource is not changed, and a further call builds a separate tree.
std::unique_ptr<SpatialNode> SceneResource::instantiate(const std::string& root_name) const {
    auto root = std::make_unique<SpatialNode>(root_name);
    for (int r : roots) root->add_child(make_node(*this, r));
    return root;
}

// Counts nodes, not meshes: two nodes using mesh 0 count as two. Nodes that no root reaches are
// included.
size_t SceneResource::mesh_node_count() const {
    size_t n = 0;
    for (const auto& d : nodes) n += d.mesh >= 0;
    return n;
}

// Parses and converts a file already in memory; data starting with "glTF" is taken as binary,
// other data as JSON. An empty base_dir forbids external files. Failure, exceptions included,
// gives null with the reason in error, which may itself be null.
std::shared_ptr<SceneResource> decode_gltf(const uint8_t* data, size_t size,
                                           const std::string& base_dir, const std::string& name,
                                           std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<SceneResource> {
        if (error) *error = why;
        return nullptr;
    };
    if (!data || size == 0) return fail("empty file");
    // The library takes lengths as unsigned int, so a larger size would be cut off silently by the
    // casts below.
    if (size > 0xffffffffu) return fail("file too large");
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    try {
        tinygltf::TinyGLTF loader;
        loader.SetImageLoader(keep_image_bytes, nullptr);
        // The callbacks get a pointer to this object, so it has to stay alive until loading is
        // finished.
        FsPolicy policy;
        if (!base_dir.empty()) policy.base_dir = base_dir.back() == '/' ? base_dir : base_dir + "/";
        loader.SetFsCallbacks({fs_allowed, fs_expand, fs_read, fs_write, &policy});
        if (looks_binary(data, size))
            ok = loader.LoadBinaryFromMemory(&model, &err, &warn, data,
                                             static_cast<unsigned int>(size), base_dir);
        else
            ok =
                loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(data),
                                           static_cast<unsigned int>(size), base_dir);
    } catch (const std::exception& e) {
        return fail(std::string("glTF reader failed: ") + e.what());
    } catch (...) {
        return fail("glTF reader failed");
    }
    // The library ends its messages with line breaks, which are trimmed because callers put the
    // text inside a one-line message.
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        return fail(err.empty() ? "not a glTF file" : err);
    }
    // Refused before any conversion work is done; extensions that are used but not required lead
    // to a warning after the build instead.
    for (const std::string& e : model.extensionsRequired)
        if (!extension_supported(e))
            return fail("requires the extension " + e + ", which is not supported");
    try {
        Builder b(model, name);
        // build writes the reason to error itself, so a null scene is passed on below without
        // calling fail.
        auto scene = b.build(error);
        if (scene) {
            std::vector<std::string> unread = unread_features(model);
            if (!unread.empty()) {
                std::string list;
                for (const std::string& u : unread) list += (list.empty() ? "" : ", ") + u;
                log_warning(name + ": not read: " + list);
            }
        }
        return scene;
    } catch (...) {
        // Catches what the conversion may throw, such as running out of memory, so that callers
        // have to deal with nothing but a null result.
        return fail("glTF contents could not be read");
    }
}

// Finds the file, reads it whole and decodes it, with the file's own folder as the place for
// external buffers and images. On failure error names the file; on success it is not touched.
std::shared_ptr<SceneResource> read_gltf_file(const std::string& path, std::string* error) {
    std::string abs = resource_path(path);
    // The limit is 2 GiB, below the 32-bit length that decode_gltf accepts.
    std::optional<std::string> bytes = read_text_file(abs, size_t(1) << 31);
    if (!bytes) {
        if (error) *error = "cannot read " + abs;
        return nullptr;
    }
    size_t slash = abs.rfind('/');
    // "a/b/c.glb" gives "a/b", and a bare file name gives the current folder ".".
    std::string dir = slash == std::string::npos ? "." : abs.substr(0, slash);
    std::string why;
    // The path as the caller wrote it becomes the scene's name, so warnings and texture names show
    // that and not the resolved location.
    auto scene = decode_gltf(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), dir,
                             path, &why);
    if (!scene && error) *error = path + ": " + why;
    return scene;
}

// Fetches the scene through the cache. The warning is logged after cache_get has returned, and
// just when this call's own loader ran and failed: if the lambda is not run, `failed` stays false
// and a null comes back silently.
std::shared_ptr<SceneResource> load_scene(const std::string& path) {
    std::string why;
    bool failed = false;
    auto scene = cache_get<SceneResource>("scene:" + path, [&]() {
        auto s = read_gltf_file(path, &why);
        failed = !s;
        return s;
    });
    if (failed) log_warning("scene not loaded: " + why);
    return scene;
}

// Has to build the same key as load_scene; a change to the prefix in one place would make this ask
// for an entry that is not filled.
bool scene_cached(const std::string& path) {
    return cache_ready("scene:" + path);
}

// Gives a single mesh from a file under a key of its own, so that a Mesh and a SceneResource from
// one path do not collide in the cache. The loader calls load_scene, so cache_get must allow a
// nested call from inside a loader.
std::shared_ptr<Mesh> load_mesh(const std::string& path) {
    bool empty = false;
    auto mesh = cache_get<Mesh>("mesh:" + path, [&]() -> std::shared_ptr<Mesh> {
        // Shares the scene's decode: a file read as a scene and as a mesh is read once.
        auto scene = load_scene(path);
        // load_scene has its own warning for this case, so `empty` stays false and no second
        // message claims that the file holds no mesh.
        if (!scene) return nullptr;
        // Takes the mesh of the first node in file order that has one, and falls back to mesh 0 if
        // no node uses a mesh. The node's transform is not applied: the vertices stay in the
        // mesh's own space.
        for (const auto& d : scene->nodes)
            if (d.mesh >= 0) return scene->meshes[d.mesh];
        if (!scene->meshes.empty()) return scene->meshes[0];
        empty = true;
        return nullptr;
    });
    if (empty) log_warning("mesh file holds no mesh: " + path);
    return mesh;
}

}  // namespace orv
