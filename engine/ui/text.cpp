/*
 * Turns UTF-8 text into positioned glyphs and glyph bitmaps for the overlay. The first
 * TextSystem::get() loads a chain of fonts; layout() then decodes the text, picks one base
 * direction for all of it, and shapes each line through FriBidi and HarfBuzz into glyph ids with
 * pixel positions. glyph() takes those ids, rasterises each with FreeType on first use and packs
 * it into the shared atlas. Both keep caches, so what they return is borrowed and dies when its
 * cache entry is dropped. Font numbers index the fonts that were found, and stay valid because
 * that list is filled once.
 */
#include "engine/ui/text.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>
#include <strings.h>
#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "engine/core/log.h"

namespace orv {

// Decodes one code point per pass; each malformed byte yields one U+FFFD and decoding resumes at
// the next byte, so bad input never fails. E2 82 AC: E2 announces two more bytes and leaves 2,
// then (2 << 6) | 2 = 130, then (130 << 6) | 0x2C = 0x20AC. The output never has more elements
// than the input has bytes, which is what reserve() relies on.
std::u32string utf8_to_u32(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    // Smallest value that needs 0, 1, 2 or 3 continuation bytes. C0 80 decodes to 0, below 0x80,
    // so it is rejected as overlong and gives two U+FFFD, one for each byte.
    static const char32_t MIN_FOR[4] = {0, 0x80, 0x800, 0x10000};
    while (i < n) {
        uint8_t b = uint8_t(s[i]);
        int extra;
        char32_t c;
        if (b < 0x80)
            extra = 0, c = b;
        else if ((b >> 5) == 6)
            extra = 1, c = b & 0x1F;
        else if ((b >> 4) == 14)
            extra = 2, c = b & 0x0F;
        else if ((b >> 3) == 30)
            extra = 3, c = b & 0x07;
        else
            extra = -1, c = 0;
        // The last continuation byte must still lie inside the string. A stray lead byte has extra
        // = -1, and ok is then false before extra is used as an offset here or as an index into
        // MIN_FOR below.
        bool ok = extra >= 0 && i + size_t(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            uint8_t cb = uint8_t(s[i + size_t(k)]);
            if ((cb & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        if (!ok || c < MIN_FOR[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += size_t(extra) + 1;
    }
    return out;
}

// Looks for letters rather than for the script alone: the digits U+06F0 to U+06F9 belong to the
// Arabic script too, and a line holding just those must not turn right-to-left.
bool has_arabic_letter(const std::u32string& text) {
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    for (char32_t c : text) {
        if (hb_unicode_script(uf, c) != HB_SCRIPT_ARABIC) continue;
        hb_unicode_general_category_t gc = hb_unicode_general_category(uf, c);
        if (gc == HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER ||
            gc == HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER)
            return true;
    }
    return false;
}

FontData::~FontData() {
#ifndef __EMSCRIPTEN__
    // map_ is set only after a successful mmap, so an object abandoned halfway through
    // open_font_data() has nothing to unmap.
    if (map_) munmap(map_, size_);
#endif
}

// Returns null on failure and, if the caller passed why, stores the path and the reason there. The
// bytes live as long as the last shared_ptr, which has to outlast every FreeType face made from
// them.
std::shared_ptr<const FontData> open_font_data(const std::string& path, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::shared_ptr<const FontData> {
        if (why) *why = path + ": " + reason;
        return nullptr;
    };
    auto data = std::make_shared<FontData>();
#ifndef __EMSCRIPTEN__
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    // Opening a directory read-only succeeds, so the file type has to be checked separately.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a file");
    }
    // mmap refuses a length of zero; checking first gives a clear reason instead of a bare errno
    // text.
    if (st.st_size <= 0) {
        ::close(fd);
        return fail("empty");
    }
    // The mapping stays valid after the descriptor is closed, so no descriptor is held for the
    // life of the font.
    void* m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (m == MAP_FAILED) return fail(std::strerror(errno));
    data->map_ = static_cast<unsigned char*>(m);
    data->size_ = size_t(st.st_size);
#else
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(std::strerror(errno));
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data->copy_.insert(data->copy_.end(), buf, buf + n);
    // fread returns 0 both at the end of the file and on an error. The error flag tells them apart
    // and has to be read before fclose.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return fail("cannot be read");
    if (data->copy_.empty()) return fail("empty");
    data->size_ = data->copy_.size();
#endif
    return data;
}

namespace {

// One entry of the fallback chain. Its position in Impl::fonts is the font number used in
// PlacedGlyph and in the cache keys.
struct Font {
    std::string family;
    std::string file;
    int index = 0;
    std::shared_ptr<const FontData> data;  // every face of this font reads these bytes
    FT_Face coverage = nullptr;            // unsized face for the character-coverage test
};

// FreeType does not copy the memory it is given: the face keeps reading f.data, so the Font must
// outlive it. The caller owns the returned face; null means no data or a file FreeType rejects.
FT_Face face_of(FT_Library ft, const Font& f) {
    FT_Face face = nullptr;
    if (!f.data ||
        FT_New_Memory_Face(ft, f.data->bytes(), FT_Long(f.data->size()), f.index, &face) != 0)
        return nullptr;
    return face;
}

// A face set to one pixel size and the HarfBuzz font over it. hb holds the only lasting reference
// to face, so destroying hb releases both.
struct SizedFace {
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;
};

#ifdef __EMSCRIPTEN__
// The page has no fontconfig: the bundle ships the same six families under /fonts/ and this
// list says which file holds which.
struct BundledFont {
    const char* family;
    const char* file;
};
constexpr BundledFont BUNDLED_FONTS[] = {
    {"Noto Sans Arabic UI", "/fonts/NotoSansArabicUI-Regular.ttf"},
    {"Noto Sans", "/fonts/NotoSans-Regular.ttf"},
    {"Noto Sans Symbols2", "/fonts/NotoSansSymbols2-Regular.ttf"},
    {"Noto Sans Symbols", "/fonts/NotoSansSymbols-Regular.ttf"},
    {"Noto Sans Math", "/fonts/NotoSansMath-Regular.ttf"},
    {"DejaVu Sans", "/fonts/DejaVuSans.ttf"},
};

bool font_lookup_start() {
    return true;
}

// Family names compare without regard to case, as in the fontconfig version. On false, file and
// index are left untouched.
bool font_file_of(const char* family, std::string& file, int& index) {
    for (const BundledFont& b : BUNDLED_FONTS) {
        if (strcasecmp(b.family, family) != 0) continue;
        file = b.file;
        index = 0;
        return true;
    }
    return false;
}
#else
bool font_lookup_start() {
    return FcInit();
}

// The regular upright face of exactly that family, or false.
bool font_file_of(const char* family, std::string& out_file, int& index) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    FcChar8* got_family = nullptr;
    FcChar8* file = nullptr;
    // fontconfig always answers with something: only take the family that was asked.
    bool ok = match && FcPatternGetString(match, FC_FAMILY, 0, &got_family) == FcResultMatch &&
              strcasecmp(reinterpret_cast<const char*>(got_family), family) == 0 &&
              FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The string belongs to match, so it is copied before the pattern is destroyed.
        out_file = reinterpret_cast<const char*>(file);
    }
    if (match) FcPatternDestroy(match);
    return ok;
}
#endif

// Characters that must stay in the font of what precedes them: an accent or joiner shaped in
// another run could neither attach to its base letter nor affect joining.
bool is_mark_or_joiner(hb_unicode_funcs_t* uf, char32_t c) {
    hb_unicode_general_category_t gc = hb_unicode_general_category(uf, c);
    return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           gc == HB_UNICODE_GENERAL_CATEGORY_FORMAT;  // ZWJ, ZWNJ, isolates, marks
}

// Spaces, digits and punctuation have no script of their own; shape_paragraph() gives them that of
// their neighbours so that they do not split runs.
bool is_common_script(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

}  // namespace

struct TextSystem::Impl {
    FT_Library ft = nullptr;
    FT_Stroker stroker = nullptr;
    std::vector<Font> fonts;
    std::map<std::pair<int, int>, SizedFace> sized;  // (font, size)
    // Two generations of layouts: when the newer one is full it becomes the older one and
    // the older one is dropped, so texts that change every frame (the HUD's figures) cannot
    // grow the cache without end while texts in use stay cached.
    std::unordered_map<std::string, TextLayout> layouts, older_layouts;
    std::unordered_map<uint64_t, GlyphImage> glyphs;
    // The atlas generation the entries in glyphs were placed under. When it differs from the
    // atlas' own, their coordinates point at cleared space and glyph() drops them.
    uint32_t glyph_generation = 0;
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();

    // Failures are logged, never thrown. With no fonts the object still works: layouts come out
    // with empty lines and glyph() returns null.
    void find_fonts() {
        if (FT_Init_FreeType(&ft) != 0) {
            log_warning("FreeType cannot start: overlays will show no text");
            ft = nullptr;
            return;
        }
        FT_Stroker_New(ft, &stroker);
        if (!font_lookup_start()) {
            log_warning("fontconfig cannot start: overlays will show no text");
            return;
        }
        // The order of the families is the order of preference, since font_for() takes the first
        // font that has the character. A missing family is skipped and those after it move down
        // one number.
        for (const char* family : TextSystem::FONT_FAMILIES) {
            std::string file;
            int index = 0;
            bool ok = font_file_of(family, file, index);
            Font f;
            f.family = family;
            if (ok) {
                f.file = file;
                f.index = index;
                // One mapping of the file for all the faces made of it: FreeType would map it
                // again for every face, and every size is a face of its own.
                f.data = open_font_data(file);
                f.coverage = face_of(ft, f);
                ok = f.coverage != nullptr;
            }
            if (!ok) {
                log_warning(std::string("font not found: ") + family);
                continue;
            }
            fonts.push_back(f);
        }
        if (fonts.empty()) log_warning("no font found: overlays will show no text");
    }

    // Faces go before the library that made them, since FT_Done_FreeType would destroy them while
    // HarfBuzz still held references. The font bytes outlast all faces because the members, fonts
    // included, are destroyed after this body has run.
    ~Impl() {
        for (auto& kv : sized) hb_font_destroy(kv.second.hb);  // drops the last face reference
        for (Font& f : fonts)
            if (f.coverage) FT_Done_Face(f.coverage);
        if (stroker) FT_Stroker_Done(stroker);
        if (ft) FT_Done_FreeType(ft);
    }

    // Makes the face for a font and size on first use and keeps it until shutdown. The pointer
    // stays good as the cache grows, because std::map does not move its elements.
    SizedFace* face(int font, int size) {
        if (font < 0 || font >= int(fonts.size()) || size <= 0) return nullptr;
        auto key = std::make_pair(font, size);
        auto it = sized.find(key);
        if (it != sized.end()) return &it->second;
        SizedFace sf;
        sf.face = face_of(ft, fonts[size_t(font)]);
        if (!sf.face) return nullptr;
        // Must come before the HarfBuzz font is made, which takes its scale from the face's
        // current size.
        FT_Set_Pixel_Sizes(sf.face, 0, FT_UInt(size));
        sf.hb = hb_ft_font_create_referenced(sf.face);
        // Unhinted outlines: the shaped advances and the rasterised shapes then agree.
        hb_ft_font_set_load_flags(sf.hb, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Done_Face(sf.face);  // hb holds its own reference now
        return &sized.emplace(key, sf).first->second;
    }

    // First font in the chain with a glyph for c, or -1. Glyph index 0 is FreeType's answer for a
    // missing character.
    int font_for(char32_t c) const {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (FT_Get_Char_Index(fonts[i].coverage, FT_ULong(c)) != 0) return int(i);
        return -1;
    }
    bool covers(int font, char32_t c) const {
        return font >= 0 && font < int(fonts.size()) &&
               FT_Get_Char_Index(fonts[size_t(font)].coverage, FT_ULong(c)) != 0;
    }

    TextLine shape_paragraph(const char32_t* p, int n, bool rtl, int size, uint32_t offset);
};

// Lays out one line without newlines: bidi levels, then a font and script for each character, then
// runs of equal properties put in visual order and shaped from left to right. offset is the line's
// start in the whole text. An empty line keeps its direction and gets no glyphs.
TextLine TextSystem::Impl::shape_paragraph(const char32_t* p, int n, bool rtl, int size,
                                           uint32_t offset) {
    TextLine line;
    line.rtl = rtl;
    if (n <= 0 || fonts.empty()) return line;

    // Embedding levels, bracket pairs included.
    const size_t count = size_t(n);
    std::vector<FriBidiCharType> types(count);
    std::vector<FriBidiBracketType> brackets(count);
    std::vector<FriBidiLevel> levels(count);
    const FriBidiChar* fc = reinterpret_cast<const FriBidiChar*>(p);
    fribidi_get_bidi_types(fc, n, types.data());
    fribidi_get_bracket_types(fc, n, types.data(), brackets.data());
    FriBidiParType base = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    FriBidiLevel base_level = rtl ? 1 : 0;
    // Zero means failure; the whole line then takes the paragraph direction instead of using
    // levels that were never filled in.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base,
                                            levels.data()) == 0)
        std::fill(levels.begin(), levels.end(), base_level);
    // Rule L1: whitespace and isolates at the end of the line take the paragraph level.
    for (int i = n - 1; i >= 0; --i) {
        FriBidiCharType t = types[size_t(i)];
        if (t == FRIBIDI_TYPE_WS || FRIBIDI_IS_ISOLATE(t) || FRIBIDI_IS_EXPLICIT_OR_BN(t))
            levels[size_t(i)] = base_level;
        else
            break;
    }

    // Font and script per character.
    std::vector<int> font_of(count);
    std::vector<hb_script_t> script_of(count);
    int prev_font = -1;
    for (int i = 0; i < n; ++i) {
        char32_t c = p[i];
        int f;
        // Staying in the previous font when it has the character keeps a space or comma from
        // starting a new run, even if an earlier font in the chain has it too. Marks and joiners
        // stay without that test.
        if (prev_font >= 0 &&
            (is_mark_or_joiner(uf, c) ||
             (is_common_script(hb_unicode_script(uf, c)) && covers(prev_font, c))))
            f = prev_font;
        else
            f = font_for(c);
        // No font has the character: it stays in the current run, or goes to font 0 at the start
        // of the line, and shapes as that font's missing-glyph shape.
        if (f < 0) f = prev_font >= 0 ? prev_font : 0;
        font_of[size_t(i)] = f;
        prev_font = f;
    }
    // Common characters inherit the script before them. In "12" followed by Arabic letters the
    // digits have nothing before them and stay INVALID in this pass; the loops below then make
    // them Arabic. A line with no real script at all becomes Latin.
    hb_script_t last = HB_SCRIPT_INVALID;
    for (int i = 0; i < n; ++i) {
        hb_script_t s = hb_unicode_script(uf, p[i]);
        if (is_common_script(s)) s = last;
        script_of[size_t(i)] = s;
        if (s != HB_SCRIPT_INVALID) last = s;
    }
    // Common characters before the first real script take the first real one.
    hb_script_t first = HB_SCRIPT_LATIN;
    for (int i = 0; i < n; ++i)
        if (script_of[size_t(i)] != HB_SCRIPT_INVALID) {
            first = script_of[size_t(i)];
            break;
        }
    for (int i = 0; i < n && script_of[size_t(i)] == HB_SCRIPT_INVALID; ++i)
        script_of[size_t(i)] = first;

    // A stretch of characters that one HarfBuzz call can shape: same level, font and script. start
    // and len count code points in logical order.
    struct Run {
        int start, len, level, font;
        hb_script_t script;
    };
    std::vector<Run> runs;
    for (int i = 0; i < n; ++i) {
        int lv = levels[size_t(i)];
        if (!runs.empty()) {
            Run& r = runs.back();
            if (r.level == lv && r.font == font_of[size_t(i)] && r.script == script_of[size_t(i)]) {
                ++r.len;
                continue;
            }
        }
        runs.push_back({i, 1, lv, font_of[size_t(i)], script_of[size_t(i)]});
    }

    // Rule L2: from the highest level down to the lowest odd one, reverse every sequence of
    // runs at that level or above.
    int max_level = 0, min_odd = 255;
    for (const Run& r : runs) {
        max_level = std::max(max_level, r.level);
        if (r.level % 2 == 1) min_odd = std::min(min_odd, r.level);
    }
    // Take runs A1 L2 D2 B1, the digit being the level. At 2 the middle pair swaps: A D L B. At 1
    // the whole row reverses: B L D A, so the right-to-left parts run leftwards while L still
    // precedes D. With no odd level min_odd stays 255 and nothing moves.
    for (int lv = max_level; lv >= min_odd && lv > 0; --lv) {
        size_t i = 0;
        while (i < runs.size()) {
            if (runs[i].level < lv) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= lv) ++j;
            std::reverse(runs.begin() + ptrdiff_t(i), runs.begin() + ptrdiff_t(j));
            i = j;
        }
    }

    float pen = 0.0f;
    hb_buffer_t* buf = hb_buffer_create();
    for (const Run& r : runs) {
        SizedFace* sf = face(r.font, size);
        // Without a face, as with a size of zero or less, the run adds neither glyphs nor width.
        if (!sf) continue;
        hb_buffer_clear_contents(buf);
        // The whole line is passed with the run as a window into it, so HarfBuzz sees the
        // characters on either side and Arabic letters keep their joined forms across a run
        // boundary. Clusters then count from the start of the line, not of the run.
        hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(p), n, unsigned(r.start), r.len);
        hb_buffer_set_direction(buf, r.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, r.script);
        hb_buffer_set_language(
            buf, hb_language_from_string(r.script == HB_SCRIPT_ARABIC ? "ar" : "en", -1));
        // The begin and end flags go only to runs that touch the logical ends of the line.
        // Direction marks and joiners have done their work by now and leave no visible glyph.
        hb_buffer_set_flags(buf,
                            hb_buffer_flags_t(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES |
                                              (r.start == 0 ? HB_BUFFER_FLAG_BOT : 0) |
                                              (r.start + r.len == n ? HB_BUFFER_FLAG_EOT : 0)));
        hb_shape(sf->hb, buf, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        // HarfBuzz hands right-to-left runs back in visual order already.
        for (unsigned g = 0; g < count; ++g) {
            PlacedGlyph pg;
            pg.font = r.font;
            pg.glyph_id = info[g].codepoint;
            // HarfBuzz positions are in 1/64 pixel here: an advance of 832 moves the pen 13
            // pixels. Offsets shift just this glyph and leave the pen alone.
            pg.x = pen + float(pos[g].x_offset) / 64.0f;
            // Font coordinates grow upwards and layer coordinates downwards, hence the sign.
            pg.y = -float(pos[g].y_offset) / 64.0f;
            // An index into the decoded text, not a byte offset. In "ab\ncd" the second line
            // starts at 3, so d gets 3 + 1 = 4.
            pg.cluster = offset + info[g].cluster;
            line.glyphs.push_back(pg);
            pen += float(pos[g].x_advance) / 64.0f;
        }
    }
    hb_buffer_destroy(buf);
    line.width = pen;
    return line;
}

TextSystem& TextSystem::get() {
    static TextSystem system;
    return system;
}

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {
    impl_->find_fonts();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TextSystem::~TextSystem() = default;

int TextSystem::font_count() const {
    return int(impl_->fonts.size());
}

std::string TextSystem::font_family(int font) const {
    return font >= 0 && font < font_count() ? impl_->fonts[size_t(font)].family : "";
}

std::string TextSystem::font_file(int font) const {
    return font >= 0 && font < font_count() ? impl_->fonts[size_t(font)].file : "";
}

// A text and size are in one generation at a time, as layout() searches both before adding, so the
// sum counts nothing twice.
size_t TextSystem::cached_layouts() const {
    return impl_->layouts.size() + impl_->older_layouts.size();
}

int TextSystem::font_for(char32_t c) const {
    return impl_->font_for(c);
}

// Ends the life of every reference from layout() and every pointer from glyph(). Fonts and sized
// faces stay, so the next use shapes and rasterises again without opening files.
void TextSystem::clear_caches() {
    impl_->layouts.clear();
    impl_->older_layouts.clear();
    impl_->glyphs.clear();
    atlas_.clear();
}

// Returns the cached layout or shapes a new one. The reference survives later insertions, but not
// the dropping of its generation or clear_caches(), so use it at once or copy it.
const TextLayout& TextSystem::layout(const std::string& utf8, int size) {
    std::string key = utf8;
    // The separator keeps text and size apart: without it "a1" at size 2 and "a" at size 12 would
    // share the key "a12".
    key.push_back('\0');
    key += std::to_string(size);
    auto it = impl_->layouts.find(key);
    if (it != impl_->layouts.end()) return it->second;
    auto old = impl_->older_layouts.find(key);
    if (old != impl_->older_layouts.end()) return old->second;  // still in use: kept
    ++shape_count_;

    TextLayout out;
    out.size = size;
    // Line metrics come from the Latin font (second in the chain) so that Arabic and Latin
    // labels of one size line up; the first font found stands in when it is missing.
    int metric_font = font_count() > 1 ? 1 : 0;
    if (SizedFace* sf = impl_->face(metric_font, size)) {
        out.ascent = float(sf->face->size->metrics.ascender) / 64.0f;
        out.line_height = float(sf->face->size->metrics.height) / 64.0f;
    } else {
        out.ascent = float(size) * 0.8f;
        out.line_height = float(size) * 1.2f;
    }
    std::u32string text = utf8_to_u32(utf8);
    // A leading direction mark sets the direction outright: a left-to-right line of
    // figures may quote a name in Arabic letters without being turned around.
    bool rtl = !text.empty() && (text[0] == U'\u200E' || text[0] == U'\u200F')
                   ? text[0] == U'\u200F'
                   : has_arabic_letter(text);
    size_t start = 0;
    // Runs at least once and once more after each newline: empty text gives one empty line, and
    // "a\n" gives two.
    while (true) {
        size_t end = text.find(U'\n', start);
        size_t stop = end == std::u32string::npos ? text.size() : end;
        out.lines.push_back(impl_->shape_paragraph(text.data() + start, int(stop - start), rtl,
                                                   size, uint32_t(start)));
        out.width = std::max(out.width, out.lines.back().width);
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    if (impl_->layouts.size() >= MAX_LAYOUTS) {
        impl_->older_layouts = std::move(impl_->layouts);
        // A moved-from map has no guaranteed content, so it is set to empty explicitly before the
        // new entry goes in.
        impl_->layouts = {};
    }
    return impl_->layouts.emplace(std::move(key), std::move(out)).first->second;
}

// Returns the glyph's bitmap placement, rasterising on a miss; null only for a bad font or size or
// a face that cannot be made. Any later call may clear the atlas and the cache, so the pointer
// should not be held across calls.
const GlyphImage* TextSystem::glyph(int font, uint32_t glyph_id, int size, int outline) {
    if (font < 0 || font >= font_count() || size <= 0 || size > 0xFFFF) return nullptr;
    outline = std::clamp(outline, 0, 255);
    if (impl_->glyph_generation != atlas_.generation()) {
        impl_->glyphs.clear();  // the atlas was cleared under us
        impl_->glyph_generation = atlas_.generation();
    }
    // Font, outline, size and glyph id take 8, 8, 16 and 32 bits, which is why size and outline
    // are limited above. Font 1, outline 2, size 16, glyph 5 gives 0x0102001000000005.
    uint64_t key =
        (uint64_t(font) << 56) | (uint64_t(outline) << 48) | (uint64_t(size) << 32) | glyph_id;
    auto it = impl_->glyphs.find(key);
    if (it != impl_->glyphs.end()) return &it->second;

    SizedFace* sf = impl_->face(font, size);
    if (!sf) return nullptr;
    ++raster_count_;
    GlyphImage img;
    FT_Glyph g = nullptr;
    if (FT_Load_Glyph(sf->face, glyph_id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        FT_Get_Glyph(sf->face->glyph, &g) == 0) {
        bool ok = true;
        if (outline > 0 && g->format == FT_GLYPH_FORMAT_OUTLINE && impl_->stroker) {
            // Radius in 26.6: the stroke reaches outline/2 pixels beyond the edge.
            FT_Stroker_Set(impl_->stroker, FT_Fixed(outline) * 32, FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            // Strokes the outer border and replaces g with the result, freeing the old glyph. An
            // outline of 3 set a radius of 96/64 = 1.5 pixels.
            ok = FT_Glyph_StrokeBorder(&g, impl_->stroker, 0, 1) == 0;
        }
        // On success g becomes the bitmap glyph and the outline is freed; on failure g stays as it
        // was. Either way one FT_Done_Glyph at the end is enough.
        if (ok && FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
            FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(g);
            const FT_Bitmap& bm = bg->bitmap;
            img.left = bg->left;
            // FreeType measures top upwards from the baseline: a top row 12 pixels above it
            // becomes -12 in downward coordinates.
            img.top = -bg->top;
            int w = int(bm.width), h = int(bm.rows);
            if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                int x = 0, y = 0;
                bool placed = atlas_.insert(bm.buffer, w, h, bm.pitch, x, y);
                if (!placed) {
                    // Full: start over; glyphs still needed come back on their next use.
                    atlas_.clear();
                    impl_->glyphs.clear();
                    impl_->glyph_generation = atlas_.generation();
                    // One retry only: a glyph that does not fit even an empty atlas stays unplaced
                    // instead of clearing it over and over.
                    placed = atlas_.insert(bm.buffer, w, h, bm.pitch, x, y);
                }
                if (placed) {
                    img.x = x;
                    img.y = y;
                    img.width = w;
                    img.height = h;
                }
            }
        }
    }
    // The bitmap's pixels belong to g, so it is released only after the atlas has had them.
    if (g) FT_Done_Glyph(g);
    // Stored even when nothing was placed, so a space or a glyph that failed to load is not
    // rasterised again on each draw.
    return &impl_->glyphs.emplace(key, img).first->second;
}

}  // namespace orv
