// The overlay batcher: draws a DrawList of textured, coloured triangles over the frame in
// one call, with its own small shader and the glyph atlas as its only texture. GL only
// through gl_api.h (libepoxy, or WebGL 2 in the page); one shader source for GLES 3.0 and
// desktop GL 3.3 core (the first lines differ). Objects are made on the first draw in the current
// context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/ui/glyph_atlas.h"

namespace orv {

struct DrawList;

// Vertices at the start of the list that make quads of one solid, opaque colour over the
// whole view: the last of them hides everything before it, so a clear to its colour draws
// the same picture without shading a pixel (a software rasteriser spends a boot screen's
// frame filling its background otherwise).
size_t covering_vertices(const DrawList& list, IVec2 view);

class UiBatcher {
  public:
    UiBatcher() = default;
    ~UiBatcher();
    UiBatcher(const UiBatcher&) = delete;
    UiBatcher& operator=(const UiBatcher&) = delete;

    // False when there is nothing to draw or GL could not be set up (warned once).
    bool draw(const DrawList& list, IVec2 view, const GlyphAtlas& atlas);
    void destroy();  // deletes the GL objects; the context must be current
    void abandon();  // forgets them without GL calls (the context is gone)

  private:
    bool setup();
    bool ready_ = false;
    bool failed_ = false;
    uint32_t program_ = 0, vao_ = 0, vbo_ = 0, texture_ = 0;
    int view_loc_ = -1;
    uint32_t atlas_revision_ = 0;
    size_t vbo_capacity_ = 0;
};

}  // namespace orv
