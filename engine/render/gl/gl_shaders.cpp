/*
 * Builds GLSL source text at run time for four kinds of program: lit or unlit surfaces, shadow
 * depth, the sky and a full-screen copy. A ShaderKey becomes a block of defines, the frame's
 * uniform array follows with names derived from the FrameBlock layout, and fixed text chunks come
 * last, their conditionals cut down by those defines. Surface sources also have placeholder words
 * swapped for the material's uniforms and a ShaderMaterial's own code. The functions keep no state
 * and compile nothing. Both stages of a program have to come from the same key, because inputs and
 * outputs are declared under the same switches, and the version text from shader_header has to
 * stand in front. Colours stay linear until to_display encodes them at the end of a fragment
 * program.
 */
#include "engine/render/gl/gl_shaders.h"

#include <cstddef>

#include "engine/material/shader_material.h"

namespace orv {

namespace {

// Per-frame values shared by every program: the array u_frame (the C++ mirror is
// FrameBlock) and a name for each member, made from the struct's layout.
std::string frame_values() {
    // Turns a byte offset into an index of u_frame. The division drops any remainder, so a member
    // that does not start on a whole Vec4 would silently get the name of the slot it begins in;
    // FrameBlock members have to keep that alignment.
    auto at = [](size_t offset) { return int(offset / sizeof(Vec4)); };
    // The array is declared before the names, which are plain macros over it. FRAME_VEC4S has to
    // cover the whole FrameBlock, or the indices made for its last members would lie past the end
    // of the array.
    std::string d = "uniform vec4 u_frame[" + std::to_string(FRAME_VEC4S) + "];\n";
    // Names one vec4. The name stands for the array element itself, so swizzles and component
    // indexing work on it, as in f_texel_world[k]. Macros match whole identifiers, so f_fog does
    // not disturb f_fog_color.
    auto vec = [&](const char* name, size_t offset) {
        d += std::string("#define ") + name + " u_frame[" + std::to_string(at(offset)) + "]\n";
    };
    // Names an array member as a macro that takes the element number. The stride counts vec4s
    // between elements and is 1 for every array below. The parentheses round i keep the product
    // right when a shader passes an expression such as i + 1.
    auto arr = [&](const char* name, size_t offset, int stride) {
        d += std::string("#define ") + name + "(i) u_frame[" + std::to_string(at(offset)) + " + " +
             std::to_string(stride) + " * (i)]\n";
    };
    // Names a matrix, or an array of them. For an array the name carries the macro's parameter and
    // index repeats it, as with F_SHADOW_MAT(k) and k; a single matrix passes 0. The mat4
    // constructor takes columns, so the four consecutive vec4s in FrameBlock have to be the
    // matrix's columns, otherwise it arrives transposed.
    auto mat = [&](const char* name, const char* index, size_t offset) {
        // Four vec4s make one matrix: for a member that starts at slot 8, element 2 has base 8 + 4
        // * (2) = 16, and the macro reads slots 16 to 19.
        std::string base = std::to_string(at(offset)) + " + 4 * (" + index + ")";
        d += std::string("#define ") + name + " mat4(u_frame[" + base + "], u_frame[" + base +
             " + 1], u_frame[" + base + " + 2], u_frame[" + base + " + 3])\n";
    };
// Indices come from offsetof, so members of FrameBlock can be moved without touching the shader
// text, and the order of the lines below does not matter. What each component means is still
// agreed by hand between the code that fills the struct and the chunks.
#define ORV_OFF(m) offsetof(FrameBlock, m)
    mat("f_view_proj", "0", ORV_OFF(view_proj));
    // Used by the sky's vertex stage to turn screen corners into world-space rays. It has to be
    // the inverse of the same frame's f_view_proj, or the sky would slide against the surfaces
    // drawn in front of it.
    mat("f_inv_view_proj", "0", ORV_OFF(inv_view_proj));
    // The product with a world position is used without a divide by w, and its xy go straight into
    // texture lookups. So each matrix has to be orthographic and already include the step into the
    // cascade's tile of the atlas and into the 0 to 1 range.
    mat("F_SHADOW_MAT(k)", "k", ORV_OFF(shadow_mat));
    // The time in w reaches custom vertex and fragment bodies as u_time.
    vec("f_camera_pos", ORV_OFF(camera_pos));       // xyz; w: running time in seconds
    // The axis has to be of unit length, since dot(world - eye, axis) is taken as view depth in
    // metres. The far distance closes the smoothstep that dissolves surfaces into the sky, and
    // smoothstep is undefined unless its start, f_fog.w, is smaller. With a start of 80 and a far
    // distance of 100, a fragment at 90 is half dissolved.
    vec("f_camera_fwd", ORV_OFF(camera_fwd));       // xyz: view axis; w: far clipping distance
    // Unit vectors: the lighting gets the length of L + V as sqrt(2 + 2 L.V), which holds for unit
    // L and V alone. Element 0 is the light that receives the shadow, both in the fragment loop
    // and in the vertex stage's normal offset, so the order of the lights matters.
    arr("F_LIGHT_DIR", ORV_OFF(light_dir), 1);      // xyz: direction toward the light
    // A white diffuse surface facing a light of colour 1 gives back about 1, which is why the
    // diffuse term has no division by pi and the specular term is multiplied by pi to match.
    arr("F_LIGHT_COLOR", ORV_OFF(light_color), 1);  // linear colour times energy
    // x: lights, y: shadowed light (0, -1 none), z: cascades, w: shadow end
    vec("f_counts", ORV_OFF(counts));
    // With two cascades the shaders compare depth with x alone, with four they compare with x, y
    // and z. The end of the last slice is not tested: the fade that runs up to f_counts.w takes
    // over there.
    vec("f_split_far", ORV_OFF(split_far));       // far view depth of each cascade
    // Scales the normal offset, so coarse cascades push the lookup further out. With an offset of
    // 2 texels of 0.05 m, a surface facing the light moves by 2 * 0.05 * 0.5 = 0.05 m and one
    // edge-on to it by 0.1 m. PENUMBRA divides by this value, so it must not be zero for a cascade
    // in use.
    vec("f_texel_world", ORV_OFF(texel_world));   // metres per shadow texel of each cascade
    // Converts between metres and map depth, also as a divisor, so it must not be zero. In
    // PENUMBRA, a range of 100 m, a light tangent of 0.01 and texels of 0.05 m make 100 * 0.01 /
    // 0.05 = 20 texels per unit of depth; a blocker 0.1 nearer in the map then widens the blur by
    // 2 texels, before the cap of 12.
    vec("f_depth_range", ORV_OFF(depth_range));   // metres from near to far of each map
    arr("F_ATLAS_RECT", ORV_OFF(atlas_rect), 1);  // atlas uv rectangle of each cascade
    // x: depth bias (m), y: normal offset (texels), z: blur (texels), w: tan(light size)
    vec("f_shadow", ORV_OFF(shadow));
    // The band is a fraction of the slice it ends. If the first of two cascades ends at 20 m and x
    // is 0.1, the band is 2 m and starts at 18 m, so at 19 m the two cascades are mixed half and
    // half. The fade to full light runs from z to f_counts.w.
    vec("f_shadow2",
        ORV_OFF(shadow2));        // x: blend band (fraction), y: atlas texel (uv), z: fade start
    arr("F_SH", ORV_OFF(sh), 1);  // ambient irradiance / pi
    // x: density (0 = off), y: aerial perspective, z: sky affect, w: distance where surfaces
    // start to fade into the sky
    vec("f_fog", ORV_OFF(fog));
    vec("f_fog_color", ORV_OFF(fog_color));            // linear
    // The curve bends the gradient through 1 - (1 - e)^(1 / curve), with e the sine of the
    // elevation. At e = 0.5 a curve of 0.5 gives 1 - 0.5^2 = 0.75, so three quarters of the way to
    // the top colour. Curves below 0.001 are held there to avoid a division by zero.
    vec("f_sky_top", ORV_OFF(sky_top));                // linear; w: sky curve
    vec("f_sky_horizon", ORV_OFF(sky_horizon));        // w: ground curve
    // The glow runs from 0 at this cosine to 1 at the sun's centre: with w = 0.5, a direction
    // whose cosine to the sun is 0.75 gets (0.75 - 0.5) / (1 - 0.5) = 0.5 before the curve. The
    // divisor is 1 - w, so w has to stay below 1.
    vec("f_ground_bottom", ORV_OFF(ground_bottom));    // w: cosine of the glow's fade angle
    vec("f_ground_horizon", ORV_OFF(ground_horizon));  // w: glow curve
    // The chunks do not test the radius: the SKY_SUN define decides whether glow and disc are
    // compiled in, and the disc's edge is found from the cosine in f_sun_color.w.
    vec("f_sun_dir", ORV_OFF(sun_dir));      // xyz toward the sun; w: disc radius (rad), 0 = no sun
    // The disc shows where the cosine of the angle to the sun is at least w, at 16 times this
    // colour. A larger disc therefore means a smaller w.
    vec("f_sun_color", ORV_OFF(sun_color));  // linear times energy; w: cosine of the disc radius
    // The chunks pick the kind of sky by the SKY_PANORAMA and SKY_PROCEDURAL defines, so a change
    // of x alone does not alter what a compiled program draws; the key has to change with it.
    vec("f_sky_mode",
        ORV_OFF(sky_mode));  // x: 0 colour, 1 procedural, 2 panorama; y: panorama energy
    // What sky_color returns when neither a panorama nor a procedural sky is compiled in, and so
    // also the colour that fog and far surfaces take from the sky in that case.
    vec("f_background", ORV_OFF(background));  // linear
    // Exposure multiplies the linear colour before any curve. The scale z makes the white point
    // come out as 1: for a white point of 1 the curve gives about 0.998 at 3.3, so z is about
    // 1.002. It is read under TONE_FILMIC alone.
    vec("f_tone", ORV_OFF(tone));  // x: exposure, z: filmic scale (1 / curve at the white point)
    // Applied to the encoded colour in the order brightness, contrast, saturation, with 1 neutral
    // for each. Contrast turns about mid grey: at 1.5, an encoded 0.6 becomes 0.5 + 0.1 * 1.5 =
    // 0.65. The ADJUST define, not x, switches it in the shader.
    vec("f_adjust", ORV_OFF(adjust));  // x: on, y: brightness, z: contrast, w: saturation
#undef ORV_OFF
    return d;
}

// Sky colour by direction (the sky pass, and the fog's aerial perspective per vertex) and the
// ambient light from its coefficients.
const char* SKY_CHUNK = R"(
// Ambient irradiance of a normal from the nine coefficients, in its even part (bands 0
// and 2) and odd part (band 1): a flipped normal only flips the odd part.
vec3 sh_even(vec3 n) {
    return F_SH(0).rgb * 0.282095 + F_SH(4).rgb * (1.092548 * n.x * n.y) +
           F_SH(5).rgb * (1.092548 * n.y * n.z) + F_SH(6).rgb * (0.315392 * (3.0 * n.z * n.z - 1.0)) +
           F_SH(7).rgb * (1.092548 * n.x * n.z) + F_SH(8).rgb * (0.546274 * (n.x * n.x - n.y * n.y));
}
vec3 sh_odd(vec3 n) {
    return F_SH(1).rgb * (0.488603 * n.y) + F_SH(2).rgb * (0.488603 * n.z) +
           F_SH(3).rgb * (0.488603 * n.x);
}

uniform sampler2D t_panorama;

float sky_gradient(float e, float curve) {
    return 1.0 - pow(clamp(1.0 - e, 0.0, 1.0), 1.0 / max(curve, 0.001));
}

// d: a direction of unit length.
vec3 sky_color(vec3 d) {
#if defined(SKY_PANORAMA)
    vec2 uv = vec2(atan(d.x, -d.z) * 0.15915494 + 0.5, acos(clamp(d.y, -1.0, 1.0)) * 0.31830989);
    return texture(t_panorama, uv).rgb * f_sky_mode.y;
#elif defined(SKY_PROCEDURAL)
    // Gradients run over the sine of the elevation; one curve evaluation for either half.
    bool up = d.y >= 0.0;
    vec3 c0 = up ? f_sky_horizon.rgb : f_ground_horizon.rgb;
    vec3 c1 = up ? f_sky_top.rgb : f_ground_bottom.rgb;
    vec3 c = mix(c0, c1, sky_gradient(abs(d.y), up ? f_sky_top.w : f_sky_horizon.w));
#ifdef SKY_SUN
    // Glow over the cosine of the angle to the sun: 1 at the centre, 0 at the fade angle.
    float cs = dot(d, f_sun_dir.xyz);
    float g = clamp((cs - f_ground_bottom.w) / (1.0 - f_ground_bottom.w), 0.0, 1.0);
    c += f_sun_color.rgb * (pow(g, 1.0 / max(f_ground_horizon.w, 0.001)) * step(-0.05, d.y));
#endif
    return c;
#else
    return f_background.rgb;
#endif
}

// The sun's disc on top of sky_color (only the sky pass shows it).
vec3 sun_disc(vec3 d) {
#if defined(SKY_PROCEDURAL) && defined(SKY_SUN) && !defined(SKY_PANORAMA)
    return f_sun_color.rgb * (16.0 * step(f_sun_color.w, dot(d, f_sun_dir.xyz)));
#else
    return vec3(0.0);
#endif
}

)";

// The display transform and dithering; used by the sky and by
// every surface (the fog's aerial perspective looks up the sky behind the fragment).
const char* DISPLAY_AND_FOG_CHUNK = R"(
// The filmic curve after its film speed (3.3): the identity up to the knee (0.5), above it an
// exponential roll-off toward 1 (see tonemap() in sky_model.cpp).
vec3 shoulder3(vec3 x) {
    vec3 over = max(x - 0.5, 0.0);
    return min(x, 0.5) + 0.5 * (1.0 - exp(-2.0 * over));
}

vec3 to_display(vec3 c, float exposure) {
    c *= exposure;
#if defined(TONE_ACES)
    // The curve reaches 1 a little past 7, so inputs are held to 8, and its three
    // quotients share one division (a software rasteriser divides slowly).
    c = clamp(c, 0.0, 8.0);
    vec3 den = c * (2.43 * c + 0.59) + 0.14;
    float inv = 1.0 / (den.r * den.g * den.b);
    c = clamp(c * (2.51 * c + 0.03) * vec3(den.g * den.b, den.r * den.b, den.r * den.g) * inv,
              0.0, 1.0);
#elif defined(TONE_FILMIC)
    // f_tone.z: 1 / the curve at the white point, worked out once per frame.
    c = clamp(shoulder3(max(c * 3.3, 0.0)) * f_tone.z, 0.0, 1.0);
#else
    c = clamp(c, 0.0, 1.0);
#endif
    // sRGB encoding, then the colour adjustment on the encoded values.
    // sRGB encoding: the exact linear toe, above it a minimax polynomial in the square root
    // (within 0.09 of an 8-bit step): pow() is costly on software rasterisers.
    vec3 s1 = sqrt(c);
    vec3 curve = ((((0.516107754 * s1 - 1.62041051) * s1 + 2.02837807) * s1 - 1.40136029) * s1 +
                  1.51770376) * s1 - 0.0400953306;
    c = clamp(mix(curve, c * 12.92, lessThanEqual(c, vec3(0.0031308))), 0.0, 1.0);
#ifdef ADJUST
    c *= f_adjust.y;
    c = mix(vec3(0.5), c, f_adjust.z);
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = clamp(mix(vec3(l), c, f_adjust.w), 0.0, 1.0);
#endif
#ifdef DEBAND
    // Interleaved gradient noise of one step of the 8-bit output, centred on zero.
    float n = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    c += (n - 0.5) / 255.0;
#endif
    return c;
}

// The sky as the sky pass draws it behind a surface (fog's sky affect included).
vec3 fogged_sky(vec3 sky, vec3 fog_color) {
#ifdef FOG
    return mix(sky, fog_color, f_fog.z);
#else
    return sky;
#endif
}

// dist: from the fragment to the eye; density and fog_color as f_fog.x and f_fog_color
// (surfaces take them from the vertex stage, see v_fog). air: the sky toward the fragment,
// looked up per vertex (it only tints the fog, which changes slowly over a triangle).
vec3 apply_fog(vec3 c, float dist, vec3 view_dir, vec3 air, float density, vec3 fog_color) {
    vec3 fc = fog_color;
#ifdef FOG
    float f = 1.0 - exp(-density * dist);
#ifdef AERIAL
    fc = mix(fc, air, f_fog.y);
#endif
    c = mix(c, fc, f);
#endif
#ifdef SKY_FADE
    // Toward the far clipping distance surfaces dissolve into the sky behind them, so the
    // street never ends in a hard line against the sky. The sky's colour comes from the
    // vertex stage (air) but for a panorama, whose detail a vertex would miss: so every
    // surface of a frame with the fade can carry it, near ones too, for a few operations.
    float edge = smoothstep(f_fog.w, f_camera_fwd.w, dist);
#ifdef SKY_PANORAMA
    vec3 sky = sky_color(view_dir);
#else
    vec3 sky = air;
#endif
#if defined(FOG) && defined(AERIAL)
    fc = mix(fog_color, sky, f_fog.y);
#endif
    c = mix(c, fogged_sky(sky, fc), edge);
#endif
    return c;
}
)";

// Template for the surface vertex stage; surface_vertex_source fills its placeholder words and
// puts SKY_CHUNK ahead for sky_color and the ambient functions. Outputs have to match
// FRAGMENT_INPUTS under the same switches, VALUES_AS_INPUTS included, or the program will not
// link. Matrices arrive as three rows, hence the transposes. Normals go through the cofactor
// matrix times the determinant's sign: an instance mirrored in x has cofactors (1, -1, -1) on the
// diagonal, so the normal (1, 0, 0) stays put until the sign -1 turns it to (-1, 0, 0), which is
// outward on the mirrored face.
const char* SURFACE_VERTEX = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_tangent;
layout(location = 4) in vec4 a_row0;
layout(location = 5) in vec4 a_row1;
layout(location = 6) in vec4 a_row2;
layout(location = 7) in vec4 a_color;
#ifdef VERTEX_COLORS
layout(location = 8) in vec4 a_vertex_color;  // linear
#endif
#ifdef UV2
layout(location = 9) in vec2 a_uv2;
#endif
uniform vec4 u_base[3];  // rows of the batch node's world matrix
MATERIAL_UNIFORMS
// Values the fragment stage would otherwise read from uniforms. Software rasterisers read a
// uniform through a gather per pixel, while a flat input is one value per triangle and a
// smooth one a few operations: so the vertex stage hands on the uniforms each pixel needs,
// and the quantities that are linear over a triangle (exact under its interpolation).
#ifdef CUSTOM
out vec3 v_world;
#endif
#ifdef TRIPLANAR
out vec3 v_tri;   // world position in texture units: times the scale, plus the offset
#endif
out vec3 v_view;  // from the surface to the eye
// Faces with one normal at their three corners take it (and their ambient light) as a flat
// input, already of unit length.
#ifdef FLAT_FACES
#define FACE flat
#else
#define FACE
#endif
FACE out vec3 v_normal;
// -1 for an instance whose placement mirrors (its triangles wind the other way), else 1.
flat out float v_winding;
out vec2 v_uv;      // scaled and offset for the material's maps (custom programs: as given)
#ifdef UV2
out vec2 v_uv2;     // the second set, scaled and offset alike
#endif
out vec4 v_tangent;
// The instance's colour times the material's, and the vertex's where the surface has colours
// (only then does it vary over a triangle).
#ifdef VERTEX_COLORS
#define COLOR_INPUT
#else
#define COLOR_INPUT flat
#endif
COLOR_INPUT out vec4 v_color;
// Where the GL has room for them (VALUES_AS_INPUTS), also the material's and the frame's
// values every pixel reads; else the fragment stage reads those uniforms itself.
#ifdef VALUES_AS_INPUTS
flat out vec4 v_pbr;       // x roughness, y metallic, z dielectric reflectance, w AO light affect
flat out vec4 v_emission;  // rgb; w: fog density
flat out vec4 v_fog;       // rgb: fog colour; w: exposure
flat out vec4 v_map;       // x triplanar sharpness, y normal strength
flat out vec4 v_rough_mask, v_metal_mask, v_ao_mask;
#endif
#if defined(VALUES_AS_INPUTS) && LIGHTS > 0
flat out vec3 v_light_dir[LIGHTS];
flat out vec3 v_light_color[LIGHTS];
#endif
#ifdef AIR_PER_VERTEX
out vec3 v_air;  // the sky toward the vertex
#endif
#ifndef NORMAL_MAP
// Without a normal map the ambient light is worked out per vertex: it is exact on flat
// faces and smooth enough over rounded ones. Two-sided surfaces also need it for the
// flipped normal of their back faces, which only flips the odd part.
FACE out vec3 v_amb_even;
#ifdef BOTH_FACES
FACE out vec3 v_amb_odd;
#endif
#endif
#ifdef SHADOWS
// Shadow-map coordinates of every cascade: exact under linear interpolation, since the
// light's projection is orthographic.
out vec3 v_sh0;
#if CASCADES > 1
out vec3 v_sh1;
#endif
#if CASCADES > 2
out vec3 v_sh2;
out vec3 v_sh3;
#endif
// x: with two cascades, view depth past the first slice's end, else the view depth;
// y: blend toward the second slice (0..1 over the band); z: fade of the shadow (0..1).
out vec3 v_cascade;
vec3 shadow_coord(int k, vec3 world, vec3 n, float nl) {
    float texel = f_texel_world[k];
    // Normal offset grows as the surface turns away from the light, where acne starts.
    vec3 p = world + n * (f_shadow.y * texel * (1.0 - 0.5 * nl));
    vec4 s = F_SHADOW_MAT(k) * vec4(p, 1.0);
    return vec3(s.xy, s.z - f_shadow.x * texel / f_depth_range[k]);
}
#endif
CUSTOM_FUNCTIONS
void main() {
    mat4 inst = transpose(mat4(a_row0, a_row1, a_row2, vec4(0.0, 0.0, 0.0, 1.0)));
    mat4 base = transpose(mat4(u_base[0], u_base[1], u_base[2], vec4(0.0, 0.0, 0.0, 1.0)));
    mat4 model = base * inst;
    vec3 position = a_position;
    vec2 in_uv = a_uv;
    float u_time = f_camera_pos.w;
    CUSTOM_VERTEX
    vec4 world = model * vec4(position, 1.0);
    mat3 m = mat3(model);
    // Cofactor matrix: the inverse transpose up to a scale, right for stretched instances.
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    float det_sign = dot(m[0], cross(m[1], m[2])) < 0.0 ? -1.0 : 1.0;
#ifdef CUSTOM
    v_world = world.xyz;
#endif
#ifdef TRIPLANAR
    v_tri = world.xyz * u_uv_scale.xyz + u_uv_offset.xyz;
#endif
    v_view = f_camera_pos.xyz - world.xyz;
    v_normal = cof * a_normal * det_sign;
    v_winding = det_sign;
#ifdef FLAT_FACES
    v_normal = normalize(v_normal);
#endif
    // A mirror turns the bitangent that cross(n, t) gives: the sign takes it back.
    v_tangent = vec4(m * a_tangent.xyz, a_tangent.w * det_sign);
#ifdef CUSTOM
    v_uv = in_uv;
#else
    v_uv = in_uv * u_uv_scale.xy + u_uv_offset.xy;
#endif
#ifdef UV2
    v_uv2 = a_uv2 * u_uv_scale.xy + u_uv_offset.xy;
#endif
    v_color = a_color * u_albedo;
#ifdef VERTEX_COLORS
    v_color *= a_vertex_color;
#endif
#ifdef VALUES_AS_INPUTS
    v_pbr = MATERIAL_PBR;
    v_emission = EMISSION_DENSITY;
    v_fog = FOG_EXPOSURE;
    v_map = vec4(u_uv_scale.w, u_pbr.w, 0.0, 0.0);
    v_rough_mask = u_rough_mask;
    v_metal_mask = u_metal_mask;
    v_ao_mask = u_ao_mask;
#endif
#if defined(VALUES_AS_INPUTS) && LIGHTS > 0
    for (int i = 0; i < LIGHTS; ++i) {
        v_light_dir[i] = F_LIGHT_DIR(i).xyz;
        v_light_color[i] = F_LIGHT_COLOR(i).rgb;
    }
#endif
#ifdef SHADOWS
    float depth = dot(world.xyz - f_camera_pos.xyz, f_camera_fwd.xyz);
#if CASCADES == 2
    float band = max(f_split_far.x * f_shadow2.x, 1e-6);
    v_cascade.x = depth - f_split_far.x;
    v_cascade.y = (depth - (f_split_far.x - band)) / band;
#else
    v_cascade.xy = vec2(depth, 0.0);
#endif
    v_cascade.z = (depth - f_shadow2.z) / max(f_counts.w - f_shadow2.z, 0.001);
    vec3 nw = normalize(v_normal);
#ifdef BOTH_FACES
    // A two-sided face is lit on its side toward the light, and the offset that keeps it
    // out of its own shadow goes that way too (a mirrored one's normal points the other).
    if (dot(nw, F_LIGHT_DIR(0).xyz) < 0.0) nw = -nw;
#endif
    float nl = clamp(dot(nw, F_LIGHT_DIR(0).xyz), 0.0, 1.0);
    v_sh0 = shadow_coord(0, world.xyz, nw, nl);
#if CASCADES > 1
    v_sh1 = shadow_coord(1, world.xyz, nw, nl);
#endif
#if CASCADES > 2
    v_sh2 = shadow_coord(2, world.xyz, nw, nl);
    v_sh3 = shadow_coord(3, world.xyz, nw, nl);
#endif
#endif
#ifdef AIR_PER_VERTEX
    v_air = sky_color(normalize(world.xyz - f_camera_pos.xyz));
#endif
#ifndef NORMAL_MAP
    vec3 amb_n = normalize(v_normal);
#ifdef BOTH_FACES
    v_amb_even = sh_even(amb_n);
    v_amb_odd = sh_odd(amb_n);
#else
    v_amb_even = sh_even(amb_n) + sh_odd(amb_n);
#endif
#endif
    gl_Position = f_view_proj * world;
}
)";

// The surface fragment program in named chunks, in this order: its inputs, the material's
// maps, the shadow, the custom bodies, the surface's values, the lighting, then main().
const char* FRAGMENT_INPUTS = R"(
#ifdef CUSTOM
in vec3 v_world;
#endif
#ifdef TRIPLANAR
in vec3 v_tri;
#endif
in vec3 v_view;
#ifdef FLAT_FACES
#define FACE flat
#else
#define FACE
#endif
FACE in vec3 v_normal;
flat in float v_winding;
in vec2 v_uv;
#ifdef UV2
in vec2 v_uv2;
#endif
in vec4 v_tangent;
#ifdef VERTEX_COLORS
#define COLOR_INPUT
#else
#define COLOR_INPUT flat
#endif
COLOR_INPUT in vec4 v_color;
// The material's values, the frame's and the lights: flat inputs where the GL has room for
// them, else the uniforms.
#ifdef VALUES_AS_INPUTS
flat in vec4 v_pbr;
flat in vec4 v_emission;
flat in vec4 v_fog;
flat in vec4 v_map;
flat in vec4 v_rough_mask, v_metal_mask, v_ao_mask;
#else
#define v_pbr MATERIAL_PBR
#define v_emission EMISSION_DENSITY
#define v_fog FOG_EXPOSURE
#define v_map vec4(u_uv_scale.w, u_pbr.w, 0.0, 0.0)
#define v_rough_mask u_rough_mask
#define v_metal_mask u_metal_mask
#define v_ao_mask u_ao_mask
#endif
#if defined(VALUES_AS_INPUTS) && LIGHTS > 0
flat in vec3 v_light_dir[LIGHTS];
flat in vec3 v_light_color[LIGHTS];
#define LIGHT_DIR(i) v_light_dir[i]
#define LIGHT_COLOR(i) v_light_color[i]
#else
#define LIGHT_DIR(i) F_LIGHT_DIR(i).xyz
#define LIGHT_COLOR(i) F_LIGHT_COLOR(i).rgb
#endif
#ifndef NORMAL_MAP
FACE in vec3 v_amb_even;
#ifdef BOTH_FACES
FACE in vec3 v_amb_odd;
#endif
#endif
#ifdef AIR_PER_VERTEX
in vec3 v_air;
#else
const vec3 v_air = vec3(0.0);
#endif
layout(location = 0) out vec4 frag_color;

MATERIAL_UNIFORMS
uniform sampler2D t_albedo;
uniform sampler2D t_normal;
uniform sampler2D t_rough;
uniform sampler2D t_metal;
uniform sampler2D t_ao;
uniform sampler2D t_emission;
uniform highp sampler2DShadow t_shadow;
uniform highp sampler2D t_shadow_raw;
// Whether the eye sees the outside of the surface. Front faces wind anticlockwise in every
// draw, so a mirrored instance's outside is a back face to the GL.
bool facing_out() {
    return gl_FrontFacing == (v_winding > 0.0);
}
)";

// Texture maps: plain uvs or world-space triplanar planes.
const char* MAPS_CHUNK = R"(
#ifdef TRIPLANAR
// Faces along the world axes (TRI_AXIS) read only the plane they face, which is the whole
// blend there: a third of the fetches. Others blend all three planes.
vec3 tri_w;
vec2 tri_uv[3];
#ifdef TRI_AXIS
vec2 tri_uv_a;
int tri_pa;  // 0 x, 1 y, 2 z
vec4 sample_map(sampler2D t) { return texture(t, tri_uv_a); }
#else
vec4 sample_map(sampler2D t) {
    return texture(t, tri_uv[0]) * tri_w.x + texture(t, tri_uv[1]) * tri_w.y +
           texture(t, tri_uv[2]) * tri_w.z;
}
#endif
#else
vec2 map_uv;
vec4 sample_map(sampler2D t) { return texture(t, map_uv); }
#endif
// Maps that read the second uv set (never with triplanar projection).
#ifdef UV2
vec2 map_uv2;
vec4 sample_map2(sampler2D t) { return texture(t, map_uv2); }
#endif
#if defined(ANISO) && (!defined(TRIPLANAR) || defined(TRI_AXIS))
// The colour map filtered along its footprint: where a pixel covers a long thin stretch of
// the texture (the road toward the horizon), three trilinear taps spread along the stretch,
// each filtering a quarter of its length, keep the detail across it that one trilinear tap
// of the whole length would blur away. Software rasterisers filter this way at a fraction of
// the cost of their own anisotropic filtering. Beyond four to one the taps take a coarser
// level, as a trilinear fetch does beyond one to one.
vec4 sample_aniso(sampler2D t, vec2 uv) {
    vec2 dx = dFdx(uv), dy = dFdy(uv);
    bool x_major = dot(dx, dx) >= dot(dy, dy);
    vec2 major = x_major ? dx : dy;
    vec2 minor = x_major ? dy : dx;
    vec2 part = major * 0.25;
    return (textureGrad(t, uv - major * (1.0 / 3.0), part, minor) + textureGrad(t, uv, part, minor) +
            textureGrad(t, uv + major * (1.0 / 3.0), part, minor)) *
           (1.0 / 3.0);
}
#ifdef TRIPLANAR
#define SAMPLE_ALBEDO(t) sample_aniso(t, tri_uv_a)
#elif defined(ALBEDO_UV2)
#define SAMPLE_ALBEDO(t) sample_aniso(t, map_uv2)
#else
#define SAMPLE_ALBEDO(t) sample_aniso(t, map_uv)
#endif
#elif defined(ALBEDO_UV2)
#define SAMPLE_ALBEDO(t) sample_map2(t)
#else
#define SAMPLE_ALBEDO(t) sample_map(t)
#endif
#ifdef PBR_UV2
#define SAMPLE_PBR(t) sample_map2(t)
#else
#define SAMPLE_PBR(t) sample_map(t)
#endif
#ifdef AO_UV2
#define SAMPLE_AO(t) sample_map2(t)
#else
#define SAMPLE_AO(t) sample_map(t)
#endif
#ifdef EMISSION_UV2
#define SAMPLE_EMISSION(t) sample_map2(t)
#else
#define SAMPLE_EMISSION(t) sample_map(t)
#endif

#if defined(TRIPLANAR) && defined(NORMAL_MAP)
// A plane's tangent-space normal n swizzled onto the world axes (sn: signs of the normal).
vec3 plane_bump(int plane, vec2 n, vec3 sn) {
    return plane == 0 ? vec3(0.0, n.y, n.x * sn.x)
                      : plane == 1 ? vec3(n.x, 0.0, -n.y) : vec3(n.x * sn.z, n.y, 0.0);
}
#endif
)";

// The cascaded shadow: which cascade, its filter, the fade at the end of the range.
const char* SHADOW_CHUNK = R"(
#ifdef SHADOWS
in vec3 v_sh0;
#if CASCADES > 1
in vec3 v_sh1;
#endif
#if CASCADES > 2
in vec3 v_sh2;
in vec3 v_sh3;
#endif
in vec3 v_cascade;

// Texels of penumbra per unit of map depth in cascade k (for the blocker-widened filter).
#define PENUMBRA(k) (f_depth_range[k] * f_shadow.w / f_texel_world[k])

// One cascade's filtered comparison at map coordinates s (see shadow_coord). Beyond the
// map's depth (s.z >= 1) the comparison passes against the cleared depth, so it reads lit.
float cascade_shadow(vec3 s, float penumbra) {
#ifdef SHADOW_SOFT
    // Soft edges: the blur, widened by the light's size over the blocker distance.
    float radius = f_shadow.z;
#ifdef SHADOW_BLOCKER
    float blocker = texture(t_shadow_raw, s.xy).r;
    radius += max(s.z - blocker, 0.0) * penumbra;
#endif
    // Four bilinear comparison taps on a rotated square (sixteen texels). Cascades keep a
    // margin inside their tile, so taps never reach a neighbour.
    vec2 r = vec2(min(radius, 12.0) * 0.5 * f_shadow2.y);
    vec2 q = vec2(r.x * 0.92, r.y * 0.38);
    float lit = texture(t_shadow, vec3(s.xy + vec2(q.x, q.y), s.z)) +
                texture(t_shadow, vec3(s.xy + vec2(-q.y, q.x), s.z)) +
                texture(t_shadow, vec3(s.xy - vec2(q.x, q.y), s.z)) +
                texture(t_shadow, vec3(s.xy + vec2(q.y, -q.x), s.z));
    lit *= 0.25;
#else
    // A filter no wider than a texel: one bilinear comparison.
    float lit = texture(t_shadow, s);
#endif
    return s.z >= 1.0 ? 1.0 : lit;
}

float shadow_at() {
    // Cascade choice by selects, not by indexing: indexing per pixel is slow on SIMD
    // rasterisers, selects are not.
#if CASCADES == 1
    float lit = cascade_shadow(v_sh0, PENUMBRA(0));
#elif CASCADES == 2
    bool c1 = v_cascade.x > 0.0;
    float lit = cascade_shadow(c1 ? v_sh1 : v_sh0, c1 ? PENUMBRA(1) : PENUMBRA(0));
#ifdef SHADOW_BLEND
    // Blend into the next slice over the last part of this one, so no seam shows.
    float t = clamp(v_cascade.y, 0.0, 1.0);
    lit = mix(lit, cascade_shadow(v_sh1, PENUMBRA(1)), c1 ? 0.0 : t);
#endif
#else
    float depth = v_cascade.x;
    bool c1 = depth > f_split_far.x;
    bool c2 = depth > f_split_far.y;
    bool c3 = depth > f_split_far.z;
    float lit = cascade_shadow(c3 ? v_sh3 : c2 ? v_sh2 : c1 ? v_sh1 : v_sh0,
                               c3 ? PENUMBRA(3) : c2 ? PENUMBRA(2) : c1 ? PENUMBRA(1) : PENUMBRA(0));
#ifdef SHADOW_BLEND
    float far_d = c2 ? f_split_far.z : c1 ? f_split_far.y : f_split_far.x;
    float near_d = c2 ? f_split_far.y : c1 ? f_split_far.x : 0.0;
    float band = (far_d - near_d) * f_shadow2.x;
    float t = clamp((depth - (far_d - band)) / band, 0.0, 1.0);
    lit = mix(lit, cascade_shadow(c2 ? v_sh3 : c1 ? v_sh2 : v_sh1,
                                  c2 ? PENUMBRA(3) : c1 ? PENUMBRA(2) : PENUMBRA(1)),
              c3 ? 0.0 : t);
#endif
#endif
    // Fade out toward the end of the shadow range; fully lit beyond it.
    float fade = clamp(v_cascade.z, 0.0, 1.0);
    return mix(lit, 1.0, fade);
}
#endif
)";

// What the surface is at this pixel: from a custom body or from the material's maps.
const char* SURFACE_CHUNK = R"(
#ifdef CUSTOM
CUSTOM_FUNCTIONS
#endif

struct Shading {
    vec3 albedo;
    float alpha;
    vec3 emission;
    float rough;
    float metal;
    float ao;
    vec3 N;  // the shading normal (bumped)
};

#ifdef CUSTOM
void read_surface(inout Shading sh, vec3 geo_n) {
    vec2 in_uv = v_uv;
    vec3 in_world_pos = v_world;
    vec3 in_normal = geo_n;
    float u_time = f_camera_pos.w;
    vec3 out_albedo = vec3(1.0);
    float out_alpha = 1.0;
    vec3 out_emission = vec3(0.0);
    CUSTOM_FRAGMENT
    sh.albedo = out_albedo;
    sh.alpha = out_alpha;
    sh.emission = out_emission;
}
#else
void read_surface(inout Shading sh, vec3 geo_n) {
#ifdef TRIPLANAR
    vec3 tp = v_tri;
#ifdef TRI_AXIS
    // Only which plane weighs most matters here, and the sharpness does not change that.
    tri_w = abs(geo_n);
#else
    tri_w = pow(abs(geo_n), vec3(v_map.x));
    tri_w /= max(tri_w.x + tri_w.y + tri_w.z, 1e-5);
#endif
    // Upright on walls: v runs down the image as y falls.
    tri_uv[0] = vec2(tp.z, -tp.y);
    tri_uv[1] = vec2(tp.x, tp.z);
    tri_uv[2] = vec2(tp.x, -tp.y);
#ifdef TRI_AXIS
    // The whole face looks along one axis, so every pixel of a quad picks the same plane.
    bool on_x = tri_w.x >= tri_w.y && tri_w.x >= tri_w.z;
    bool on_y = !on_x && tri_w.y >= tri_w.z;
    tri_pa = on_x ? 0 : on_y ? 1 : 2;
    tri_uv_a = on_x ? tri_uv[0] : on_y ? tri_uv[1] : tri_uv[2];
#endif
#else
    map_uv = v_uv;
#endif
#ifdef UV2
    map_uv2 = v_uv2;
#endif
#ifdef ALBEDO_MAP
    vec4 tex = SAMPLE_ALBEDO(t_albedo);
    sh.albedo *= tex.rgb;
    sh.alpha *= tex.a;
#endif
#ifdef PACKED_MAPS
    // One map holds the normal's x and y, the roughness and the occlusion: one fetch (one
    // per plane with blended triplanar projection) serves all three.
#if defined(TRIPLANAR) && !defined(TRI_AXIS)
    vec4 pk0 = texture(t_normal, tri_uv[0]);
    vec4 pk1 = texture(t_normal, tri_uv[1]);
    vec4 pk2 = texture(t_normal, tri_uv[2]);
    vec4 pk = pk0 * tri_w.x + pk1 * tri_w.y + pk2 * tri_w.z;
#elif defined(TRIPLANAR)
    vec4 pk = texture(t_normal, tri_uv_a);
#elif defined(NORMAL_UV2)
    vec4 pk = texture(t_normal, map_uv2);
#else
    vec4 pk = texture(t_normal, map_uv);
#endif
    sh.rough *= pk.b;
    sh.ao = pk.a;
#else
#ifdef ROUGH_MAP
    sh.rough *= dot(SAMPLE_PBR(t_rough), v_rough_mask);
#endif
#ifdef AO_MAP
    sh.ao = dot(SAMPLE_AO(t_ao), v_ao_mask);
#endif
#endif
#ifdef METAL_MAP
    sh.metal *= dot(SAMPLE_PBR(t_metal), v_metal_mask);
#endif
#ifdef EMISSION_MAP
    sh.emission *= SAMPLE_EMISSION(t_emission).rgb;
#endif
#ifdef NORMAL_MAP
#ifdef TRIPLANAR
    // Each plane's tangent-space normal swizzled onto its axes and added to the surface
    // normal, weighted like the colour.
    vec3 sn = sign(geo_n);
#if defined(TRI_AXIS) && defined(PACKED_MAPS)
    vec3 bump = plane_bump(tri_pa, pk.xy * 2.0 - 1.0, sn);
#elif defined(TRI_AXIS)
    vec3 bump = plane_bump(tri_pa, texture(t_normal, tri_uv_a).xy * 2.0 - 1.0, sn);
#elif defined(PACKED_MAPS)
    vec3 bump = tri_w.x * plane_bump(0, pk0.xy * 2.0 - 1.0, sn) +
                tri_w.y * plane_bump(1, pk1.xy * 2.0 - 1.0, sn) +
                tri_w.z * plane_bump(2, pk2.xy * 2.0 - 1.0, sn);
#else
    vec3 bump = tri_w.x * plane_bump(0, texture(t_normal, tri_uv[0]).xy * 2.0 - 1.0, sn) +
                tri_w.y * plane_bump(1, texture(t_normal, tri_uv[1]).xy * 2.0 - 1.0, sn) +
                tri_w.z * plane_bump(2, texture(t_normal, tri_uv[2]).xy * 2.0 - 1.0, sn);
#endif
    sh.N = normalize(geo_n + bump * v_map.y);
#else
#if defined(PACKED_MAPS)
    // The packed map keeps x and y of a unit normal; z is what is left of its length.
    vec3 tn;
    tn.xy = pk.xy * 2.0 - 1.0;
    tn.z = sqrt(max(1.0 - dot(tn.xy, tn.xy), 0.0));
#elif defined(NORMAL_UV2)
    vec3 tn = texture(t_normal, map_uv2).xyz * 2.0 - 1.0;
#else
    vec3 tn = texture(t_normal, map_uv).xyz * 2.0 - 1.0;
#endif
    tn.xy *= v_map.y;
    vec3 T = normalize(v_tangent.xyz - geo_n * dot(geo_n, v_tangent.xyz));
    vec3 B = cross(geo_n, T) * v_tangent.w;
    sh.N = normalize(T * tn.x + B * tn.y + geo_n * max(tn.z, 0.001));
#endif
#endif
}
#endif
)";

// Lighting: the directional lights (the first one shadowed), then the ambient light and its
// reflection, with the occlusion; the emission on top.
const char* LIGHTING_CHUNK = R"(
#ifndef UNLIT
vec3 light_surface(Shading sh, vec3 V) {
    vec3 N = sh.N;
    vec3 albedo = sh.albedo;
    float ao = sh.ao;
    float rough = clamp(sh.rough, 0.045, 1.0);
    float metal = clamp(sh.metal, 0.0, 1.0);
    float a = rough * rough;
    float a2 = a * a;
    float nv_raw = dot(N, V);
    float nv = max(nv_raw, 1e-4);
#ifdef METALLIC
    vec3 f0 = mix(vec3(v_pbr.z), albedo, metal);
#else
    // A dielectric reflects the same share of every colour: the Fresnel terms are scalars.
    float f0 = v_pbr.z;
#endif
    vec3 diffuse = albedo * (1.0 - metal);
    vec3 direct = vec3(0.0);
#ifdef SHADOWS
    // Looked up once, outside the light loop: texture fetches in divergent control flow are
    // costly on SIMD rasterisers.
    float shadow = shadow_at();
#endif
    // A constant count: the loop unrolls and every light's values are plain uniform reads.
    for (int i = 0; i < LIGHTS; ++i) {
        vec3 L = LIGHT_DIR(i);
        // No early exit for faces turned away: a branch per pixel costs more than the
        // arithmetic on SIMD rasterisers.
        float nl_raw = dot(N, L);
        float nl = max(nl_raw, 0.0);
        // The half vector's dot products without the vector: |L + V| = sqrt(2 + 2 L.V).
        float lv = dot(L, V);
        float inv_len = inversesqrt(max(2.0 + 2.0 * lv, 1e-8));
        float nh = clamp((nl_raw + nv_raw) * inv_len, 0.0, 1.0);
        float vh = clamp((1.0 + lv) * inv_len, 0.0, 1.0);
        float d = nh * nh * (a2 - 1.0) + 1.0;
        // Height-correlated Smith visibility in Hammon's form, 0.5 / mix(2 nl nv, nl + nv, a),
        // times the distribution a2 / (pi d^2), with one division.
        float vis_den = mix(2.0 * nl * nv, nl + nv, a);
        float dvis = a2 * 0.5 / (3.14159265 * d * d * max(vis_den, 1e-5));
        float fc = 1.0 - vh;
        float fc2 = fc * fc;
#ifdef METALLIC
        vec3 F = f0 + (1.0 - f0) * (fc2 * fc2 * fc);
#else
        float F = f0 + (1.0 - f0) * (fc2 * fc2 * fc);
#endif
        // Light colours are in "white Lambert radiance" units, so diffuse has no 1/pi.
        vec3 light = LIGHT_COLOR(i) * nl;
#ifdef SHADOWS
        // The renderer puts the shadowed light first.
        if (i == 0) light *= shadow;
#endif
        direct += light * (diffuse * (1.0 - F) + 3.14159265 * dvis * F);
    }
    direct *= mix(1.0, ao, v_pbr.w);
#ifdef NORMAL_MAP
    vec3 amb_d = sh_even(N) + sh_odd(N);
#else
#ifdef BOTH_FACES
    vec3 amb_d = v_amb_even + (facing_out() ? v_amb_odd : -v_amb_odd);
#else
    vec3 amb_d = v_amb_even;
#endif
#endif
    // Environment reflection: the ambient light scaled by a fit of the split-sum BRDF. The
    // street is rough, so the irradiance stands in for the mirrored sky.
    vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r4 = rough * c0 + c1;
    float a004 = min(r4.x * r4.x, exp2(-9.28 * nv)) * r4.x + r4.y;
    vec2 ab = vec2(-1.04, 1.04) * a004 + r4.zw;
    vec3 spec_amb = amb_d * (f0 * ab.x + ab.y);
    return direct + (diffuse * amb_d + spec_amb) * ao + sh.emission;
}
#endif
)";

// The Shading starts from the material's plain values and read_surface multiplies the maps into
// it, or a custom body replaces its colour, alpha and emission. The constructor is positional, so
// its arguments have to follow the struct's field order. The normal is turned toward the eye
// first, since maps and lighting both build on it. Fog has to come before to_display because it
// mixes linear colours. The fog wants the direction away from the eye, hence -V. The floor of 1e-6
// avoids a division by zero for a fragment at the eye itself.
const char* FRAGMENT_MAIN = R"(
void main() {
    vec3 view_vec = v_view;
    // The distance serves the fog too: one square root for both.
    float view_dist = sqrt(dot(view_vec, view_vec));
    vec3 V = view_vec / max(view_dist, 1e-6);
#ifdef FLAT_FACES
    vec3 geo_n = v_normal;
#else
    vec3 geo_n = normalize(v_normal);
#endif
    if (!facing_out()) geo_n = -geo_n;
    Shading sh = Shading(v_color.rgb, v_color.a, v_emission.rgb, v_pbr.x, v_pbr.y, 1.0, geo_n);
    read_surface(sh, geo_n);
#ifdef UNLIT
    vec3 color = sh.albedo + sh.emission;
#else
    vec3 color = light_surface(sh, V);
#endif
    color = apply_fog(color, view_dist, -V, v_air, v_emission.w, v_fog.rgb);
    frag_color = vec4(to_display(color, v_fog.w), clamp(sh.alpha, 0.0, 1.0));
}
)";

// The material's values, read by the vertex stage (and the normal strength by the fragment
// stage), declared alike in both.
const char* MATERIAL_UNIFORMS_TEXT = R"(
uniform vec4 u_albedo;        // linear rgb, alpha
uniform vec4 u_pbr;           // x roughness, y metallic, z specular, w normal strength
uniform vec4 u_emission;      // linear times energy
uniform vec4 u_ao;            // x light affect
uniform vec4 u_rough_mask;    // which channels of each single-value map count
uniform vec4 u_metal_mask;
uniform vec4 u_ao_mask;
uniform vec4 u_uv_scale;      // xyz; w: triplanar sharpness
uniform vec4 u_uv_offset;
// What the fragment stage reads of them and of the frame, in four-value groups.
#define MATERIAL_PBR vec4(u_pbr.x, u_pbr.y, 0.16 * u_pbr.z * u_pbr.z, u_ao.x)
#define EMISSION_DENSITY vec4(u_emission.rgb, f_fog.x)
#define FOG_EXPOSURE vec4(f_fog_color.rgb, f_tone.x)
)";

// Replaces every occurrence from left to right and returns the changed copy. It matches plain
// text, not whole words, so a placeholder must not be part of another identifier, and occurrences
// inside comments are replaced too. The searched word must not be empty: it would be found at each
// position and the loop would never end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        // Continues behind the inserted text, so a replacement that contains the searched word
        // does not loop. Replacing ab by abab in xab gives xabab, and the search goes on from
        // position 5, the end.
        at += to.size();
    }
    return s;
}

// The switches the surface vertex stage reads (besides the derived UV2, LIGHTS, CASCADES
// and AIR_PER_VERTEX). Its text leaves out the rest, so programs that differ only in what
// the fragment stage does (its maps, the metal, the shadow's filter, the display transform)
// get one vertex text, which the GL's shader cache can share between them.
constexpr uint64_t VERTEX_STAGE_BITS =
    FEAT_NORMAL_MAP | FEAT_TRIPLANAR | FEAT_CUSTOM | FEAT_BOTH_FACES | FEAT_FLAT_FACES |
    FEAT_VERTEX_COLORS | FEAT_SHADOWS | FEAT_SKY_PROCEDURAL | FEAT_SKY_PANORAMA | FEAT_SKY_SUN;

// only: the features whose own defines the text reads.
std::string defines(const ShaderKey& key, uint64_t only = ~uint64_t(0)) {
    // The mask narrows the loop over the features and nothing else. The derived lines after it
    // depend on the whole key, so both stages agree on UV2, LIGHTS, CASCADES and AIR_PER_VERTEX
    // even when the vertex text leaves other switches out.
    std::string d;
    // Features without a define of their own are skipped. The table's order fixes the order of the
    // lines, so equal keys give identical text, which sharing through a shader cache depends on.
    for (const FeatureInfo& f : SURFACE_FEATURES)
        if (f.define && key.has(f.bit) && (only & f.bit) != 0)
            d += std::string("#define ") + f.define + "\n";
    // One switch for any map that reads the second uv set: the vertex stage passes the set on
    // once, and the per-map switches choose who samples with it.
    if (key.bits & FEAT_UV2_BITS) d += "#define UV2\n";
    // May be 0. Then the light loop does not run and a lit surface keeps its ambient light and
    // emission. The light arrays are guarded by LIGHTS > 0 because GLSL does not allow arrays of
    // size zero.
    d += "#define LIGHTS " + std::to_string(key.lights) + "\n";
    // The larger count wins if both bits are set, and neither bit means a single cascade. The
    // chunks have branches for 1 and 2 and treat anything above as four, so a count of 3 would
    // need shader changes as well. The line is written without shadows too, where nothing reads
    // it.
    int cascades = key.has(FEAT_CASCADES_4) ? 4 : key.has(FEAT_CASCADES_2) ? 2 : 1;
    d += "#define CASCADES " + std::to_string(cascades) + "\n";
    // The sky toward each vertex tints the fog (aerial perspective) and is what far
    // surfaces fade into.
    bool aerial = key.has(FEAT_FOG) && key.has(FEAT_AERIAL);
    // Aerial perspective needs the per-vertex sky whatever the sky's kind. The far fade needs it
    // unless the sky is a panorama, which apply_fog looks up per pixel instead. So a panorama with
    // the fade but no aerial fog gets no v_air output, and the fragment stage falls back to a
    // constant zero that is not used.
    if (aerial || (key.has(FEAT_SKY_FADE) && !key.has(FEAT_SKY_PANORAMA)))
        d += "#define AIR_PER_VERTEX\n";
    return d;
}

}  // namespace

// GLSL wants the version line before everything but comments and blanks, so this text goes in
// front of a whole source. The other functions here leave it out, which lets one body serve both
// desktop GL and GLES.
std::string shader_header(bool gles) {
    // GLES fragment shaders have no default precision for floats, and sampler2D defaults to low
    // precision, too coarse for depth lookups. Shadow samplers have no default there either, which
    // is why t_shadow states its own.
    if (gles)
        return "#version 300 es\nprecision highp float;\nprecision highp int;\n"
               "precision highp sampler2D;\n";
    return "#version 330 core\n";
}

// Returns the vertex text without a version line. A custom material takes part only when the key
// has FEAT_CUSTOM as well; custom may be null, and then the custom places are left empty. The same
// key and material have to go to surface_fragment_source so that the two stages link.
std::string surface_vertex_source(const ShaderKey& key, const ShaderMaterial* custom) {
    std::string body = SURFACE_VERTEX;
    std::string fn, vtx;
    if (custom && key.has(FEAT_CUSTOM)) {
        // Uniform declarations come first because the functions after them may read them. The same
        // text goes into the fragment stage, so it has to compile in both. It stands at file
        // scope, where u_time, a local variable of main() or read_surface(), cannot be seen.
        fn = custom->uniform_declarations() + custom->functions_source;
        // This text runs inside main() before the world transform, so changes it makes to position
        // move the surface and changes to in_uv reach the fragment stage. Those uvs are passed on
        // without the material's scale and offset.
        vtx = custom->vertex_source;
    }
    // The replacement also has to run for a material without custom code: the placeholder stands
    // outside any conditional, and if the bare word were left in the text the shader would not
    // compile.
    body = replace_all(body, "CUSTOM_FUNCTIONS", fn);
    body = replace_all(body, "CUSTOM_VERTEX", vtx);
    // Comes after the custom text is in place, so the word would be expanded inside custom code
    // too, giving a second set of the same declarations.
    body = replace_all(body, "MATERIAL_UNIFORMS", MATERIAL_UNIFORMS_TEXT);
    // A custom vertex body may read any switch.
    uint64_t reads = key.has(FEAT_CUSTOM) ? ~uint64_t(0) : VERTEX_STAGE_BITS;
    // Defines come first since the chunks test them, then the frame names, because a macro works
    // only in text after its definition. SKY_CHUNK has to precede the body, which calls sky_color,
    // sh_even and sh_odd, and GLSL needs functions declared before use. The vertex stage neither
    // fogs nor encodes colour, so the display chunk stays out.
    return defines(key, reads) + frame_values() + SKY_CHUNK + body;
}

// Returns the fragment text that pairs with surface_vertex_source for the same key and material.
// Unlike there, every feature's define is written, because the chunks joined here read switches
// for maps, shadow filter, fog and display as well.
std::string surface_fragment_source(const ShaderKey& key, const ShaderMaterial* custom) {
    // The chunks depend on those before them: SURFACE_CHUNK samples through the macros of
    // MAPS_CHUNK and declares Shading, and LIGHTING_CHUNK takes a Shading and calls shadow_at from
    // SHADOW_CHUNK. Moving one ahead of what it uses breaks compilation.
    std::string body = std::string(FRAGMENT_INPUTS) + MAPS_CHUNK + SHADOW_CHUNK + SURFACE_CHUNK +
                       LIGHTING_CHUNK + FRAGMENT_MAIN;
    std::string fn, frag;
    if (custom && key.has(FEAT_CUSTOM)) {
        fn = custom->uniform_declarations() + custom->functions_source;
        // The body writes out_albedo, out_alpha and out_emission, which start as white, opaque and
        // black, so what it leaves alone keeps those values. Roughness, metallic and the normal
        // are not taken from it: they stay as main() set them from the material and the geometry.
        frag = custom->fragment_source;
    }
    body = replace_all(body, "CUSTOM_FUNCTIONS", fn);
    body = replace_all(body, "CUSTOM_FRAGMENT", frag);
    // Inserts the same declarations as in the vertex stage. A uniform that appears in both stages
    // is one variable of the linked program, so a type that differed between them would be a link
    // error.
    body = replace_all(body, "MATERIAL_UNIFORMS", MATERIAL_UNIFORMS_TEXT);
    // The display chunk follows SKY_CHUNK because apply_fog calls sky_color for a panorama, and it
    // precedes the body because main() calls apply_fog and to_display.
    return defines(key) + frame_values() + SKY_CHUNK + DISPLAY_AND_FOG_CHUNK + body;
}

// Draws instances into a shadow map as seen from the light. The attribute locations match those of
// SURFACE_VERTEX, so the same vertex layout serves both programs. No custom vertex body is
// inserted, so the shadow follows the stored mesh even when a material moves its vertices.
std::string depth_vertex_source() {
    // The instance and base matrices come as rows, so three dot products apply each without
    // building a matrix: the row (1, 0, 0, 5) moves x = 2 to 2 + 5 = 7. The instance goes first
    // and the batch node's matrix second, the same order as base * inst in the surface stage; any
    // other order would part the shadow from its caster.
    return frame_values() + R"(
layout(location = 0) in vec3 a_position;
layout(location = 4) in vec4 a_row0;
layout(location = 5) in vec4 a_row1;
layout(location = 6) in vec4 a_row2;
uniform vec4 u_base[3];
uniform mat4 u_light_view_proj;
void main() {
    vec4 p = vec4(a_position, 1.0);
    vec4 local = vec4(dot(a_row0, p), dot(a_row1, p), dot(a_row2, p), 1.0);
    vec4 world = vec4(dot(u_base[0], local), dot(u_base[1], local), dot(u_base[2], local), 1.0);
    gl_Position = u_light_view_proj * world;
}
)";
}

// The GL writes the interpolated depth by itself. There is no alpha test, so a triangle casts a
// shadow over its full area whatever its texture's alpha holds.
std::string depth_fragment_source() {
    // Depth only: the shadow atlas has no colour buffer, so there is nothing to write.
    return "void main() {}\n";
}

// The frame values the sky's fragments read. The vertex stage hands them on as flat inputs
// (a uniform costs a gather per pixel on software rasterisers, a flat input does not).
const char* const SKY_VALUES[] = {"f_sky_top",        "f_sky_horizon", "f_ground_bottom",
                                  "f_ground_horizon", "f_sun_dir",     "f_sun_color",
                                  "f_sky_mode",       "f_background",  "f_fog",
                                  "f_fog_color",      "f_tone"};
// Counted from the table, so a new name gets its slot in both stages at once. Each entry uses up
// one vec4 of the GL's limited room between stages. Values missing from the table, such as
// f_adjust, are still read from the uniform array by the sky's fragments.
constexpr int SKY_VALUE_COUNT = int(sizeof SKY_VALUES / sizeof SKY_VALUES[0]);

// Writes one side of the hand-over from the sky's vertex stage to its fragment stage. Both sides
// walk the same table, so a slot has the same meaning in each: f_fog is entry 8 and travels in
// v_sky[8]. In either stage the text has to follow frame_values().
std::string sky_values(bool out) {
    std::string d = std::string(out ? "flat out" : "flat in") + " vec4 v_sky[" +
                    std::to_string(SKY_VALUE_COUNT) + "];\n";
    // The vertex stage copies each value into its slot; the fragment stage reads the slot
    // under the value's name.
    if (out) d += "#define SET_SKY_VALUES";
    for (int i = 0; i < SKY_VALUE_COUNT; ++i) {
        std::string slot = "v_sky[" + std::to_string(i) + "]";
        // The vertex side collects the assignments into one macro, all on a single line because a
        // define ends at the line break. The fragment side has to undefine each name first, as
        // frame_values() has already given it a different meaning and GLSL rejects such a
        // redefinition. From there on the sky and display chunks read the flat input without any
        // change to their text.
        if (out)
            d += " " + slot + " = " + SKY_VALUES[i] + ";";
        else
            d += std::string("#undef ") + SKY_VALUES[i] + "\n#define " + SKY_VALUES[i] + " " +
                 slot + "\n";
    }
    // Ends the macro's line, so text joined on behind it does not become part of SET_SKY_VALUES.
    if (out) d += "\n";
    return d;
}

// Needs a draw of three vertices and no vertex attributes, since the corners follow from
// gl_VertexID: (-1, -1), (3, -1) and (-1, 3), a triangle that contains the whole -1 to 1 square.
// No key is needed because the text has no switches.
std::string sky_vertex_source() {
    // The ray is the difference of the corner's points on the far and near planes, each divided by
    // its own w before subtracting. It is left unnormalised, since normalising at the corners
    // would bend the interpolated directions. With z equal to w the sky lands at depth 1, so
    // against a buffer cleared to 1 the depth test has to let equal values pass.
    return frame_values() + sky_values(true) + R"(
out vec3 v_ray;
void main() {
    SET_SKY_VALUES
    // One triangle over the whole view, on the far plane. The world-space ray to each
    // corner interpolates linearly, so the fragments need no matrix.
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec4 a = f_inv_view_proj * vec4(p, -1.0, 1.0);
    vec4 b = f_inv_view_proj * vec4(p, 1.0, 1.0);
    v_ray = b.xyz / b.w - a.xyz / a.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";
}

// The key's switches choose the kind of sky, the sun, the fog and the tone curve. They should
// agree with those of the frame's surfaces, which fade into this sky and are tinted by it, or an
// edge shows where the two meet.
std::string sky_fragment_source(const ShaderKey& key) {
    // The sky_values text stands after frame_values(), whose names it replaces, and before the
    // chunks that read them. The disc is added before fogged_sky, so fog hides it too: a sky
    // affect of 1 leaves nothing of it. With fog 0.4, sky 0.8 and an aerial share of 0.5 the fog
    // colour is 0.6, and an affect of 0.25 then gives 0.75.
    return defines(key) + frame_values() + sky_values(false) + SKY_CHUNK + DISPLAY_AND_FOG_CHUNK +
           R"(
in vec3 v_ray;
layout(location = 0) out vec4 frag_color;
void main() {
    vec3 dir = normalize(v_ray);
    // The sky without the disc is also what the fog takes its colour from: worked out once.
    vec3 c = sky_color(dir);
#ifdef FOG
    vec3 air = mix(f_fog_color.rgb, c, f_fog.y);
#endif
    c += sun_disc(dir);
#ifdef FOG
    c = fogged_sky(c, air);
#endif
    frag_color = vec4(to_display(c, f_tone.x), 1.0);
}
)";
}

// Covers the target with the same single triangle as the sky, again from three vertices without
// attributes. One triangle has no diagonal seam across the picture, as two would have.
std::string blit_vertex_source() {
    // Maps clip space to texture space: -1 becomes 0 and the outer corner at 3 becomes 2. The part
    // inside the view therefore runs exactly from 0 to 1, and the rest is clipped away.
    return R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
}

// Copies the colour as it is and sets alpha to 1, so blended surfaces leave no transparency in the
// target. It applies no exposure, curve or encoding: the surface and sky programs already write
// display values, and a second encoding would wash the picture out.
std::string blit_fragment_source() {
    return R"(
in vec2 v_uv;
uniform sampler2D t_source;
layout(location = 0) out vec4 frag_color;
void main() { frag_color = vec4(texture(t_source, v_uv).rgb, 1.0); }
)";
}

}  // namespace orv
