// Shaping: fonts found and their files read (bad files too), every Arabic text of the game joined
// and in visual order with its numbers, Latin words and brackets in place; bad UTF-8; the caches.
#include <gtest/gtest.h>

#include <hb.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "engine/ui/layer.h"
#include "engine/ui/text.h"

namespace orv {
namespace {

// Clusters of a line's glyphs, left to right.
std::vector<uint32_t> clusters(const TextLine& line) {
    std::vector<uint32_t> out;
    for (const PlacedGlyph& g : line.glyphs) out.push_back(g.cluster);
    return out;
}

TEST(Text, FontChainIsFoundByFamilyAndCoversTheGamesCharacters) {
    TextSystem& ts = TextSystem::get();
    ASSERT_GE(ts.font_count(), 2);
    EXPECT_EQ(ts.font_family(0), "Noto Sans Arabic UI");
    EXPECT_EQ(ts.font_family(1), "Noto Sans");
    EXPECT_EQ(ts.font_family(ts.font_count()), "");
    for (char32_t c : {U'ب', U'A', U'%', U'◀', U'▶', U'▲', U'▼', U'⚙', U'−', U'—'})
        EXPECT_GE(ts.font_for(c), 0) << "no font for U+" << std::hex << uint32_t(c);
    EXPECT_EQ(ts.font_for(U'ب'), 0);
    EXPECT_EQ(ts.font_family(ts.font_for(U'A')), "Noto Sans");
}

// A font file is read once for all its faces; what cannot be read gives no data and says why,
// and bytes that are no font come back as they are (making a face of them is FreeType's to
// refuse).
TEST(Text, FontFilesAreReadOnceAndBadOnesSayWhy) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("orv_font_data_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const std::string junk = std::string("not a font\0\x01\x02", 13);
    struct Case {
        const char* what;
        std::string path;
        bool opens;
        std::string why;  // part of the reason given
    } cases[] = {
        {"a missing file", (dir / "missing.ttf").string(), false, "missing.ttf"},
        {"a folder", dir.string(), false, "not a file"},
        {"an empty file", write("empty.ttf", ""), false, "empty"},
        {"bytes that are no font", write("junk.ttf", junk), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        auto data = open_font_data(c.path, &why);
        EXPECT_EQ(data != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            continue;
        }
        ASSERT_EQ(data->size(), junk.size());
        EXPECT_EQ(std::memcmp(data->bytes(), junk.data(), junk.size()), 0);
    }
    fs::remove_all(dir);

    // The chain's own fonts: the bytes are the whole file.
    TextSystem& ts = TextSystem::get();
    ASSERT_GE(ts.font_count(), 1);
    const std::string file = ts.font_file(0);
    auto data = open_font_data(file);
    ASSERT_TRUE(data);
    std::ifstream in(file, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(data->size(), whole.size());
    EXPECT_EQ(std::memcmp(data->bytes(), whole.data(), whole.size()), 0);
}

TEST(Text, EveryArabicTextOfTheGameShapesWithoutMissingGlyphs) {
    const char* texts[] = {"100%\nجاهز",
                           "أزرار اللمس",
                           "أول تشغيل — ممكن ياخد وقت أطول",
                           "اقفل اللعبة وافتحها تاني.\nلو حصل كل مرة، ابعت صورة الشاشة دي.",
                           "الأرض",
                           "الإضاءة",
                           "الإعدادات",
                           "التحميل",
                           "التحميل وقف: ملف المشهد مش بيتحمّل",
                           "الدراعة",
                           "الديكور",
                           "السحاب",
                           "السما",
                           "الشارع",
                           "الطلب اترفض (-3)",
                           "العدّاد",
                           "العربيات الواقفة",
                           "العربية",
                           "الكاميرا",
                           "المباني",
                           "المرور",
                           "المشاة",
                           "بنبدأ",
                           "بنبني: شاشة الإعدادات",
                           "بنحمّل الشارع",
                           "تبديل طريقة التحكم",
                           "تغيير جودة الرسم",
                           "تقسيمات الظل (splits)",
                           "تمام",
                           "تنعيم الحواف (MSAA)",
                           "جودة الرسم: عالي\nحساسية التوجيه: 1.4\nالتحكم: دراعة",
                           "حساسية التوجيه +",
                           "حساسية التوجيه -",
                           "دقة الرندر الداخلية",
                           "عدد عربيات الشارع",
                           "عرض الفريمات والزمن",
                           "كيبورد",
                           "لمس",
                           "مباني المكتبة",
                           "متوسط",
                           "مسافة الرؤية",
                           "مسافة الظل",
                           "مفيش تقدم من 10 ثانية (واقف عند: التحميل)",
                           "منخفض",
                           "وسخ الأسفلت"};
    for (const char* t : texts) {
        const TextLayout& l = TextSystem::get().layout(t, 18);
        for (const TextLine& line : l.lines) {
            EXPECT_TRUE(line.rtl) << t;
            for (const PlacedGlyph& g : line.glyphs) EXPECT_NE(g.glyph_id, 0u) << t;
        }
        EXPECT_GT(l.width, 0.0f) << t;
    }
}

TEST(Text, ArabicJoinsAndReadsRightToLeft) {
    // Joined letters take other glyphs than the same letters standing alone.
    TextSystem& ts = TextSystem::get();
    const TextLayout& word = ts.layout("لمس", 24);
    const TextLayout& apart = ts.layout("ل م س", 24);
    ASSERT_EQ(word.lines[0].glyphs.size(), 3u);
    std::vector<uint32_t> joined, alone;
    for (const auto& g : word.lines[0].glyphs) joined.push_back(g.glyph_id);
    for (const auto& g : apart.lines[0].glyphs)
        if (g.cluster % 2 == 0) alone.push_back(g.glyph_id);
    std::reverse(alone.begin(), alone.end());
    EXPECT_NE(joined, alone);
    // The first letter is at the right end.
    EXPECT_EQ(clusters(word.lines[0]), (std::vector<uint32_t>{2, 1, 0}));
}

TEST(Text, NumbersLatinAndBracketsKeepTheirPlaceInsideArabic) {
    TextSystem& ts = TextSystem::get();
    // "مفيش تقدم من 10 ثانية": the digits read 1 then 0 left to right, between the words.
    const TextLine& stall = ts.layout("من 10 ثانية", 20).lines[0];
    std::vector<uint32_t> c = clusters(stall);
    auto at = [&](uint32_t k) { return std::find(c.begin(), c.end(), k) - c.begin(); };
    EXPECT_LT(at(3), at(4));  // '1' left of '0'
    EXPECT_GT(at(0), at(4));  // "من" to the right of the number
    EXPECT_LT(at(6), at(3));  // "ثانية" to the left of it
    // "(splits)" stays one left-to-right word inside its brackets at the left end.
    std::u32string text = utf8_to_u32("تقسيمات الظل (splits)");
    const TextLine& split = ts.layout("تقسيمات الظل (splits)", 16).lines[0];
    c = clusters(split);
    size_t open = text.find(U'('), close = text.find(U')'), s = text.find(U's');
    EXPECT_EQ(c.front(), close);  // the closing bracket ends up leftmost ...
    EXPECT_LT(at(uint32_t(close)), at(uint32_t(s)));
    EXPECT_LT(at(uint32_t(s)), at(uint32_t(s + 1)));  // ... "splits" reads left to right
    EXPECT_GT(at(uint32_t(open)), at(uint32_t(s + 5)));
    EXPECT_EQ(c.back(), 0u);  // and the first Arabic letter is rightmost
    // Percent after digits at the start of a right-to-left paragraph: "57%".
    const TextLayout& pct = ts.layout("57%\nبنبني: السما", 24);
    EXPECT_EQ(clusters(pct.lines[0]), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(Text, LatinOnlyTextIsLeftToRightAndIsolatesAreNotDrawn) {
    TextSystem& ts = TextSystem::get();
    const TextLayout& fps = ts.layout("FPS 60  |  16.7 ms", 14);
    EXPECT_FALSE(fps.lines[0].rtl);
    std::vector<uint32_t> c = clusters(fps.lines[0]);
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
    // A number wrapped in an isolate: the controls shape to nothing.
    const TextLayout& iso = ts.layout("الوقود \u2066-5\u2069", 16);
    for (const PlacedGlyph& g : iso.lines[0].glyphs) {
        std::u32string t = utf8_to_u32("الوقود \u2066-5\u2069");
        EXPECT_NE(t[g.cluster], U'\u2066');
        EXPECT_NE(t[g.cluster], U'\u2069');
    }
}

TEST(Text, MalformedUtf8BecomesReplacementCharactersAndNeverCrashes) {
    struct Case {
        std::string in;
        std::u32string want;
    };
    const Case cases[] = {
        {"ab", U"ab"},
        {"\xd8\xa8", U"ب"},
        {"\xd8", U"\uFFFD"},                      // cut short
        {"\xc0\xaf", U"\uFFFD\uFFFD"},            // overlong
        {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"a\xffz", U"a\uFFFDz"},
        {"", U""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_u32(c.in), c.want) << c.in;
    const TextLayout& l = TextSystem::get().layout("\xff\xfe\xd8", 16);
    EXPECT_EQ(l.lines.size(), 1u);
    EXPECT_TRUE(TextSystem::get().layout("", 16).lines[0].glyphs.empty());
}

TEST(Text, LayoutsAndGlyphsAreCached) {
    TextSystem& ts = TextSystem::get();
    const TextLayout& a = ts.layout("بنحمّل الشارع 12%", 21);
    int64_t shaped = ts.shape_count();
    const TextLayout& b = ts.layout("بنحمّل الشارع 12%", 21);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(ts.shape_count(), shaped);
    const GlyphImage* g1 =
        ts.glyph(a.lines[0].glyphs[0].font, a.lines[0].glyphs[0].glyph_id, 21, 0);
    int64_t rastered = ts.raster_count();
    const GlyphImage* g2 =
        ts.glyph(a.lines[0].glyphs[0].font, a.lines[0].glyphs[0].glyph_id, 21, 0);
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(ts.raster_count(), rastered);
    const GlyphImage* outline =
        ts.glyph(a.lines[0].glyphs[0].font, a.lines[0].glyphs[0].glyph_id, 21, 4);
    ASSERT_NE(outline, nullptr);
    EXPECT_GT(outline->width, g1->width);  // the outline reaches past the fill
    EXPECT_EQ(ts.glyph(99, 1, 21, 0), nullptr);
}

TEST(Text, AnIsolatedNegativeNumberKeepsItsSignInFront) {
    // "(-3)" after Arabic letters: without the isolate the sign would land right of the 3.
    std::string s = "الطلب اترفض (\u2066-3\u2069)";
    std::u32string u = utf8_to_u32(s);
    std::vector<uint32_t> c = clusters(TextSystem::get().layout(s, 18).lines[0]);
    // HarfBuzz folds a removed isolate into its neighbour's cluster: look for the cluster
    // that holds the character.
    auto at = [&](char32_t ch) {
        uint32_t k = uint32_t(u.find(ch)), best = 0;
        ptrdiff_t pos = -1;
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i] <= k && (pos < 0 || c[i] >= best)) best = c[i], pos = ptrdiff_t(i);
        return pos;
    };
    EXPECT_LT(at(U'-'), at(U'3'));
    EXPECT_LT(at(U')'), at(U'-'));  // and the whole bracket stays left of the words
    EXPECT_LT(at(U'3'), at(U'('));
}

TEST(Text, TheLayoutCacheStaysBoundedWhenTextsKeepChanging) {
    TextSystem& ts = TextSystem::get();
    ts.clear_caches();
    for (size_t i = 0; i < 3 * TextSystem::MAX_LAYOUTS; ++i) {
        const TextLayout& l = ts.layout("FPS " + std::to_string(i), 14);
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_LE(ts.cached_layouts(), 2 * TextSystem::MAX_LAYOUTS);
    }
    // A text shaped just before is still there.
    int64_t shaped = ts.shape_count();
    ts.layout("FPS " + std::to_string(3 * TextSystem::MAX_LAYOUTS - 2), 14);
    EXPECT_EQ(ts.shape_count(), shaped);
}

TEST(TextBlock, RebuildsItsQuadsWhenTheAtlasFillsWhileItDraws) {
    TextSystem& ts = TextSystem::get();
    ts.clear_caches();
    // Leave room for only a few large glyphs: 24 of the 25 blocks of 200 px.
    std::vector<uint8_t> px(200 * 200, 7);
    int x = 0, y = 0;
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(ts.atlas().insert(px.data(), 200, 200, 200, x, y));
    uint32_t gen = ts.atlas().generation();
    TextBlock first;
    first.text = "بنحمّل الشارع ABCDEFGHIJ";
    first.font_size = 61;
    DrawList a;
    first.draw(a, {0, 0}, Rect{}, HAlign::Left, Vec4(1.0f));
    ASSERT_GT(ts.atlas().generation(), gen);  // the atlas did fill up on the way
    // A block made afterwards finds every glyph where it now lies: so must the first.
    DrawList b;
    TextBlock second;
    second.text = first.text;
    second.font_size = first.font_size;
    second.draw(b, {0, 0}, Rect{}, HAlign::Left, Vec4(1.0f));
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    EXPECT_EQ(
        0, std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(UiVertex)));
}

TEST(GlyphAtlas, FillsShelvesAndRefusesWhatCannotFit) {
    GlyphAtlas atlas;
    uint32_t gen = atlas.generation();
    std::vector<uint8_t> px(100 * 100, 200);
    int x = 0, y = 0, placed = 0;
    while (atlas.insert(px.data(), 100, 100, 100, x, y)) ++placed;
    EXPECT_EQ(placed, 10 * 10);  // 101 px a glyph with padding: ten shelves of ten
    EXPECT_FALSE(atlas.insert(px.data(), GlyphAtlas::SIZE + 1, 1, 1, x, y));
    EXPECT_EQ(atlas.pixels()[0], 255);  // the solid block is kept
    atlas.clear();
    EXPECT_EQ(atlas.generation(), gen + 1);
    EXPECT_TRUE(atlas.insert(px.data(), 100, 100, 100, x, y));
}

}  // namespace
}  // namespace orv
