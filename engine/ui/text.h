// Text for the overlays: font lookup, bidi, shaping and glyph rasterising.
//
//   TextSystem& ts = TextSystem::get();          // process-wide, fonts found on first use
//   const TextLayout& t = ts.layout("57%\nبنبني: السما", 24);   // cached per (text, size)
//   for (const TextLine& line : t.lines) for (const PlacedGlyph& g : line.glyphs) ...
//   const GlyphImage* img = ts.glyph(g.font, g.glyph_id, 24, outline_px);  // in the atlas
//
// How a line is made:
// - The font chain is asked of fontconfig by family name: Noto Sans Arabic UI, Noto Sans,
//   Noto Sans Symbols2, Noto Sans Symbols, Noto Sans Math, DejaVu Sans. Each character
//   takes the first font that has it; marks and joiners stay with their base character.
// - A text with an Arabic letter has a right-to-left base direction, any other text a
//   left-to-right one; a leading mark (U+200E left-to-right, U+200F right-to-left) decides
//   instead. Each line break starts a new paragraph with the same base direction.
// - FriBidi gives each character its embedding level (bracket pairs included). The line is
//   split into runs of one level, script and font; each run is shaped by HarfBuzz with the
//   whole line as context, then the runs are placed in visual order (rule L2). HarfBuzz
//   mirrors brackets in right-to-left runs itself.
// - Isolate and other default-ignorable controls are shaped away and never drawn.
// Lines are only broken at "\n"; there is no automatic wrapping.
//
// Shaped layouts and rasterised glyphs are cached (layouts in two bounded generations,
// glyphs for as long as the atlas has room), so drawing the same text again costs a hash
// lookup. Missing fonts are a warning: text then shapes
// with whatever fonts were found, or comes out empty when none was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/glyph_atlas.h"

namespace orv {

struct PlacedGlyph {
    int font = 0;  // index into the font chain
    uint32_t glyph_id = 0;
    float x = 0.0f;        // pen position from the line's left edge, pixels
    float y = 0.0f;        // offset from the baseline, pixels, down is positive
    uint32_t cluster = 0;  // index of the first code point of its cluster in the text
};

struct TextLine {
    std::vector<PlacedGlyph> glyphs;  // in visual order, left to right
    float width = 0.0f;
    bool rtl = false;  // base direction of the paragraph
};

struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0.0f;        // widest line
    float line_height = 0.0f;  // distance between baselines
    float ascent = 0.0f;       // baseline of the first line below the top
    int size = 0;
    float height() const { return line_height * float(lines.size()); }
};

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string utf8_to_u32(const std::string& s);
// True when the text holds a letter of the Arabic script.
bool has_arabic_letter(const std::u32string& text);

// A font file's bytes, read once and shared by every face made of it. The file is mapped
// where the system can, so its pages count once however many sizes of it are open.
class FontData {
  public:
    FontData() = default;
    ~FontData();
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;
    const unsigned char* bytes() const { return map_ ? map_ : copy_.data(); }
    size_t size() const { return size_; }

  private:
    friend std::shared_ptr<const FontData> open_font_data(const std::string&, std::string*);
    unsigned char* map_ = nullptr;
    size_t size_ = 0;
    std::vector<unsigned char> copy_;  // where nothing is mapped
};
// Null, with the reason in why, when the file cannot be opened or is empty. Whether the bytes
// make a font is FreeType's to say when a face is made of them.
std::shared_ptr<const FontData> open_font_data(const std::string& path, std::string* why = nullptr);

class TextSystem {
  public:
    static constexpr const char* FONT_FAMILIES[] = {"Noto Sans Arabic UI", "Noto Sans",
                                                    "Noto Sans Symbols2",  "Noto Sans Symbols",
                                                    "Noto Sans Math",      "DejaVu Sans"};

    static constexpr size_t MAX_LAYOUTS = 2048;  // per cache generation, see layout()

    static TextSystem& get();

    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // The shaped text at a font size in pixels. The cache keeps two generations of at most
    // MAX_LAYOUTS texts each: a reference stays valid for at least the next MAX_LAYOUTS
    // texts shaped (use it at once, do not keep it).
    const TextLayout& layout(const std::string& utf8, int size);
    // A glyph's image in the atlas; outline 0 is the fill, > 0 the stroked outline that
    // reaches outline/2 pixels beyond the glyph's edge. Null for an unknown font.
    const GlyphImage* glyph(int font, uint32_t glyph_id, int size, int outline);

    GlyphAtlas& atlas() { return atlas_; }
    int font_count() const;
    std::string font_family(int font) const;  // "" when out of range
    std::string font_file(int font) const;
    int font_for(char32_t c) const;  // first font of the chain that has c, or -1

    // How often layout() shaped and glyph() rasterised: lets tests and benchmarks see the
    // caches work.
    int64_t shape_count() const { return shape_count_; }
    int64_t raster_count() const { return raster_count_; }
    size_t cached_layouts() const;
    void clear_caches();  // drops layouts and glyphs (benchmarks measure the first draw)

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    GlyphAtlas atlas_;
    int64_t shape_count_ = 0;
    int64_t raster_count_ = 0;
};

}  // namespace orv
