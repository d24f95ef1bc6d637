/*
 * Exercises ConfigFile through its text form and through real files. Most tests either parse a
 * literal and read it with typed getters, or fill one object with setters and parse its to_text
 * output into a second object. The file tests work in a TempDir of their own and compare the raw
 * bytes of the old file before and after a save that has to fail. Warnings are checked as
 * differences of warning_count, so what earlier tests added does not matter. The last tests break
 * off a write, by a hook that takes its place or by a process that dies in it.
 */
#include "engine/io/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/text_file.h"
#include "tests/engine/io/io_fixture.h"
#include "tests/support/killed_write.h"

using namespace orv;
using orv_test::TempDir;

namespace {

// Holds one value of each type: integer, real, bool and quoted text. Keep the order of sections
// and keys, since ReadsTypedValuesInFileOrder checks them by index.
const char* SETTINGS = R"([video]
tier = 2
render_scale = 0.75
show_fps = true
[controls]
mode = "touch"
)";

TEST(ConfigFile, ReadsTypedValuesInFileOrder) {
    ConfigFile cfg;
    ASSERT_TRUE(cfg.parse(SETTINGS).ok());
    // The counts are asserted, not just expected, because the next lines index the vectors and
    // would read past the end of a short one.
    ASSERT_EQ(cfg.sections().size(), 2u);
    EXPECT_EQ(cfg.sections()[0].name, "video");
    EXPECT_EQ(cfg.sections()[1].name, "controls");
    ASSERT_EQ(cfg.sections()[0].entries.size(), 3u);
    EXPECT_EQ(cfg.sections()[0].entries[0].key, "tier");
    EXPECT_EQ(cfg.sections()[0].entries[2].key, "show_fps");
    EXPECT_EQ(cfg.find("video", "tier")->type, ConfigType::Int);
    // Each fallback differs from the value in the text, such as 1 against 2 or false against true,
    // so a getter that merely fell back would fail here.
    EXPECT_EQ(cfg.get_int("video", "tier", 1), 2);
    EXPECT_DOUBLE_EQ(cfg.get_real("video", "render_scale", 1.0), 0.75);
    EXPECT_TRUE(cfg.get_bool("video", "show_fps", false));
    EXPECT_EQ(cfg.get_text("controls", "mode", ""), "touch");
}

TEST(ConfigFile, EveryTypeReadsBackWithItsType) {
    // The smallest positive double is subnormal. C libraries may report ERANGE for it, so a reader
    // that took every ERANGE for an overflow would reject a value that is fine.
    const double tiny = std::numeric_limits<double>::denorm_min();
    ConfigFile out;
    out.set_bool("a", "yes", true);
    out.set_bool("a", "no", false);
    // The digits 9223372036854775808 do not fit a positive int64_t, so a reader that converts
    // first and negates afterwards would overflow.
    out.set_int("a", "big", INT64_MIN);
    out.set_int("a", "zero", 0);
    out.set_real("b", "whole", 3.0);  // must not come back as an integer
    out.set_real("b", "tenth", 0.1);
    out.set_real("b", "neg_zero", -0.0);
    out.set_real("b", "huge", 1e300);
    out.set_real("b", "tiny", tiny);
    out.set_real("b", "third", 1.0 / 3.0);
    out.set_text("c", "quotes", "say \"a = b\" [x]");
    // A raw newline would end the line, and parse rejects a raw control byte inside quotes, so
    // to_text has to escape these for the text to survive.
    out.set_text("c", "controls", "tab\there\nnew line\r\\ \x01");
    out.set_text("c", "arabic", "الإعدادات");
    out.set_text("c", "empty", "");

    ConfigFile in;
    ConfigLoad r = in.parse(out.to_text());
    ASSERT_TRUE(r.ok()) << r.error << "\n" << out.to_text();
    for (const auto& sec : out.sections())
        for (const auto& e : sec.entries) {
            const ConfigValue* v = in.find(sec.name, e.key);
            ASSERT_NE(v, nullptr) << e.key;
            EXPECT_TRUE(*v == e.value) << sec.name << "." << e.key << " -> " << v->to_text();
        }
    // Comparing the texts catches what comparing values can miss: -0.0 == 0.0 is true for doubles,
    // but they are written as -0.0 and 0.0.
    EXPECT_EQ(in.to_text(), out.to_text());
}

TEST(ConfigFile, RealsAreWrittenShortAndMarkedAsReals) {
    struct Case {
        double v;
        const char* text;
    };
    // Printing 17 digits would turn 0.1 into 0.10000000000000001, so the expected texts pin the
    // short form. Whole values get .0 to stay reals, while 1e+300 is already told from an integer
    // by its exponent.
    const Case cases[] = {{1.0, "1.0"},      {0.1, "0.1"},   {-2.5, "-2.5"}, {100000.0, "100000.0"},
                          {1e300, "1e+300"}, {-0.0, "-0.0"}, {0.3, "0.3"},   {45.0, "45.0"}};
    for (const Case& c : cases) EXPECT_EQ(config_real_text(c.v), c.text) << c.v;
}

TEST(ConfigFile, NonFiniteRealsReadBackNonFinite) {
    ConfigFile out;
    out.set_real("s", "nan", std::nan(""));
    out.set_real("s", "pinf", INFINITY);
    out.set_real("s", "ninf", -INFINITY);
    // The first nan is the key, the second the written value.
    EXPECT_NE(out.to_text().find("nan = nan"), std::string::npos);
    ConfigFile in;
    ASSERT_TRUE(in.parse(out.to_text()).ok());
    // NaN is unequal even to itself, so only isnan can check it. The finite fallback of 0.0 would
    // show if the value had been lost.
    EXPECT_TRUE(std::isnan(in.get_real("s", "nan", 0.0)));
    EXPECT_EQ(in.get_real("s", "pinf", 0.0), INFINITY);
    EXPECT_EQ(in.get_real("s", "ninf", 0.0), -INFINITY);
}

TEST(ConfigFile, MissingKeysAndSectionsGiveTheFallbackSilently) {
    ConfigFile cfg;
    ASSERT_TRUE(cfg.parse("[car]\nx = 3.75\n").ok());
    int before = warning_count();
    EXPECT_DOUBLE_EQ(cfg.get_real("car", "x", 0.0), 3.75);
    EXPECT_DOUBLE_EQ(cfg.get_real("car", "z", 40.0), 40.0);
    EXPECT_EQ(cfg.get_int("game", "coins", 0), 0);
    // Asking for game.coins must not create the section as a side effect.
    EXPECT_FALSE(cfg.has_section("game"));
    EXPECT_EQ(warning_count(), before);
}

TEST(ConfigFile, WrongTypeWarnsAndGivesTheFallback) {
    ConfigFile cfg;
    ASSERT_TRUE(cfg.parse("[video]\ntier = \"high\"\nscale = 2\nmsaa = 1.5\nfps = 1\n").ok());
    int before = warning_count();
    // A conversion would show in each of these reads: 1.5 cut to an integer gives 1, not the
    // fallback 0, and 1 taken as a bool gives true, not false. Each refused read adds one warning.
    EXPECT_EQ(cfg.get_int("video", "tier", 1), 1);
    EXPECT_EQ(cfg.get_int("video", "msaa", 0), 0);
    EXPECT_FALSE(cfg.get_bool("video", "fps", false));
    EXPECT_EQ(warning_count(), before + 3);
    // An integer where a real is asked is taken as that real.
    EXPECT_DOUBLE_EQ(cfg.get_real("video", "scale", 1.0), 2.0);
    EXPECT_EQ(warning_count(), before + 3);
}

TEST(ConfigFile, LayoutVariantsThatStillParse) {
    // Mixes a UTF-8 byte order mark, CRLF and LF line ends, both comment signs, blanks around
    // names and inside brackets, and an = inside quotes. The first = on a line splits key from
    // value, so "a=b" stays whole.
    const char* text =
        "\xEF\xBB\xBF; comment\r\n"
        "# another\r\n"
        "\r\n"
        "  [ video ]  \r\n"
        "\ttier=0\r\n"
        "name   =   \"a=b\"   \r\n"
        "[controls]\n"
        "mode = \"pad\"\n"
        "[video]\n"   // a section seen again continues the first
        "tier = 2\n"  // and a repeated key takes the last value
        "exp = 1e-3\n"
        "plus = +4\n";
    ConfigFile cfg;
    ConfigLoad r = cfg.parse(text);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(cfg.sections().size(), 2u);
    // The key tier keeps the place its first line gave it, yet reads as the 2 of its last line and
    // not the earlier 0.
    EXPECT_EQ(cfg.sections()[0].entries[0].key, "tier");
    EXPECT_EQ(cfg.get_int("video", "tier", -1), 2);
    EXPECT_EQ(cfg.get_text("video", "name", ""), "a=b");
    EXPECT_DOUBLE_EQ(cfg.get_real("video", "exp", 0), 1e-3);
    EXPECT_EQ(cfg.get_int("video", "plus", 0), 4);
}

TEST(ConfigFile, DamagedFilesAreRejectedWholeWithTheLine) {
    struct Case {
        const char* name;
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"key before section", "x = 1\n[a]\n", 1},
        {"no equals", "[a]\nx 1\n", 2},
        {"bare word", "[a]\nmode = touch\n", 2},
        {"unclosed quote", "[a]\nok = 1\ns = \"abc\n", 3},
        {"text after quote", "[a]\ns = \"a\" b\n", 2},
        {"bad escape", "[a]\ns = \"\\q\"\n", 2},
        {"bad hex escape", "[a]\ns = \"\\x4\"\n", 2},
        {"raw control char", "[a]\ns = \"a\x01\"\n", 2},
        {"empty value", "[a]\nx =\n", 2},
        {"bad section", "[a b]\n", 1},
        {"unclosed section", "[a\n", 1},
        {"bad key", "[a]\nx y = 1\n", 2},
        {"int overflow", "[a]\nx = 99999999999999999999\n", 2},
        {"real overflow", "[a]\nx = 1e999\n", 2},
        {"hex float", "[a]\nx = 0x1p3\n", 2},
        {"empty exponent", "[a]\nx = 1e\n", 2},
        {"two points", "[a]\nx = 1.2.3\n", 2},
        {"infinity word", "[a]\nx = infinity\n", 2},
        {"NUL byte", std::string("[a]\nx = 1\0\n", 11), 2},
        {"overlong line", "[a]\nx = \"" + std::string(5000, 'a') + "\"\n", 2},
    };
    for (const Case& c : cases) {
        ConfigFile cfg;
        // An entry from before the parse shows that a failed parse also drops the old contents,
        // not just the lines it had read.
        cfg.set_int("old", "kept", 1);
        ConfigLoad r = cfg.parse(c.text);
        EXPECT_EQ(r.status, ConfigStatus::Unparsable) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name << ": " << r.error;
        // With position 0, rfind can match only at the start, so a result of 0 means the message
        // begins with this prefix.
        EXPECT_EQ(r.error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << r.error;
        EXPECT_TRUE(cfg.empty()) << c.name << ": nothing half-read";
    }
}

TEST(ConfigFile, RandomBytesNeverCrash) {
    // A deterministic sweep of junk; the fuzz target goes much further.
    uint32_t x = 12345;
    for (int n = 0; n < 2000; ++n) {
        std::string junk;
        // Lengths run from 0 to 199; the first is (12345 >> 8) % 200 = 48.
        int len = static_cast<int>((x >> 8) % 200);
        for (int i = 0; i < len; ++i) {
            x = x * 1664525u + 1013904223u;
            const char pool[] = "[]=\"\\ \n\tabx01.e-+";
            // The top four bits choose the source: 0 to 9, ten cases in sixteen, take a character
            // from the pool, so that brackets, quotes and escapes come up often. The others give a
            // byte from 0xA0 up. The - 1 leaves out the NUL that ends the pool.
            junk +=
                (x >> 28) < 10 ? pool[(x >> 16) % (sizeof pool - 1)] : static_cast<char>(x >> 24);
        }
        ConfigFile cfg;
        ConfigLoad r = cfg.parse(junk);
        if (r.ok()) {
            ConfigFile again;
            EXPECT_TRUE(again.parse(cfg.to_text()).ok()) << "what parsed must write back parsable";
        } else {
            EXPECT_TRUE(cfg.empty());
        }
    }
}

TEST(ConfigFile, LoadReportsMissingQuietlyAndDamageWithAWarning) {
    TempDir dir;
    ConfigFile cfg;
    int before = warning_count();
    EXPECT_EQ(cfg.load(dir.file("none.cfg")).status, ConfigStatus::Missing);
    EXPECT_EQ(warning_count(), before);

    orv_test::write_bytes(dir.file("bad.cfg"), "[video]\ntier = 2\n\x89PNG\x01\x02 junk\n");
    ConfigLoad r = cfg.load(dir.file("bad.cfg"));
    EXPECT_EQ(r.status, ConfigStatus::Unparsable);
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(warning_count(), before + 1);
    EXPECT_FALSE(cfg.has_key("video", "tier"));
}

TEST(ConfigFile, SaveReplacesTheFileAndReadsBack) {
    TempDir dir;
    std::string path = dir.file("settings.cfg");
    ConfigFile a;
    ASSERT_TRUE(a.parse(SETTINGS).ok());
    ASSERT_EQ(a.save(path), 0);
    a.set_int("video", "tier", 0);
    // The second save meets an existing file and has to replace it; save returns 0 or an errno
    // value.
    ASSERT_EQ(a.save(path), 0);
    ConfigFile b;
    ASSERT_TRUE(b.load(path).ok());
    EXPECT_EQ(b.get_int("video", "tier", -1), 0);
    EXPECT_EQ(b.to_text(), a.to_text());
    EXPECT_EQ(a.save(dir.file("no_such_dir/settings.cfg")), ENOENT);
}

// What would not read back is not written: the next load would reject the whole file.
TEST(ConfigFile, SaveRefusesWhatWouldNotReadBack) {
    TempDir dir;
    std::string path = dir.file("settings.cfg");
    ConfigFile good;
    ASSERT_TRUE(good.parse(SETTINGS).ok());
    ASSERT_EQ(good.save(path), 0);
    std::string before = orv_test::read_bytes(path);
    struct Case {
        const char* name;
        std::function<void(ConfigFile&)> edit;
    };
    // The setters take these entries, and the refusal comes only at save. The key a=b, for
    // example, would be written as a=b = 1 and read as the key a with an unquoted word, which
    // parse rejects.
    const Case cases[] = {
        {"overlong text",
         [](ConfigFile& c) { c.set_text("video", "name", std::string(5000, 'x')); }},
        {"key with blank", [](ConfigFile& c) { c.set_int("video", "a b", 1); }},
        {"key with equals", [](ConfigFile& c) { c.set_int("video", "a=b", 1); }},
        {"section with bracket", [](ConfigFile& c) { c.set_int("vid]eo", "a", 1); }},
        {"empty key", [](ConfigFile& c) { c.set_int("video", "", 1); }},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so the bad entry of one case cannot cause the refusal of
        // the next.
        ConfigFile cfg = good;
        c.edit(cfg);
        int warnings = warning_count();
        EXPECT_EQ(cfg.save(path), EINVAL) << c.name;
        EXPECT_EQ(warning_count(), warnings + 1) << c.name;
        EXPECT_EQ(orv_test::read_bytes(path), before) << c.name;
    }
}

// A write that fails half-way (full disk) must leave the previous file as it was, and no
// temporary file behind.
TEST(ConfigFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir.file("settings.cfg");
    ConfigFile old_cfg;
    ASSERT_TRUE(old_cfg.parse(SETTINGS).ok());
    ASSERT_EQ(old_cfg.save(path), 0);
    std::string before = orv_test::read_bytes(path);

    ConfigFile big;
    for (int i = 0; i < 500; ++i) big.set_int("video", orv::strprintf("k%d", i), i);
    // Far less than the 500 entries need, so the disk seems to fill up after part of the data has
    // been written.
    size_t budget = 100;
    WriteHook prev = set_write_hook([&](int fd, const char* p, size_t n) -> long {
        if (budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        // Once the budget is short the hook reports a short write, as write may do. The writer has
        // to come back with the rest, and that call finds the budget at 0 and gets ENOSPC.
        size_t w = std::min(n, budget);
        budget -= w;
        return static_cast<long>(::write(fd, p, w));
    });
    int err = big.save(path);
    // Put the old hook back before anything else writes: this one holds a reference to the local
    // budget.
    set_write_hook(prev);
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(orv_test::read_bytes(path), before);
    // The command exits with 0 only if grep finds nothing. ls prints just the names inside the
    // directory, so a tmp in the directory's own path does not count.
    EXPECT_EQ(std::system(("test -z \"$(ls " + dir.path + " | grep tmp)\"").c_str()), 0);
}

// The writing process dies in the middle of its write: the old file is intact.
TEST(ConfigFile, WriterKilledHalfWayKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir.file("save.cfg");
    ConfigFile old_cfg;
    old_cfg.set_real("car", "x", 3.75);
    old_cfg.set_int("game", "coins", 137);
    ASSERT_EQ(old_cfg.save(path), 0);
    std::string before = orv_test::read_bytes(path);

    ASSERT_TRUE(orv::test::write_killed_halfway([&] {
        ConfigFile next;
        for (int i = 0; i < 1000; ++i) next.set_real("car", orv::strprintf("x%d", i), i * 0.5);
        next.save(path);
    })) << "the writer did not die where planned";
    EXPECT_EQ(orv_test::read_bytes(path), before);
    ConfigFile after;
    ASSERT_TRUE(after.load(path).ok());
    // The new contents had no game section, so 137 can only come from the old file.
    EXPECT_EQ(after.get_int("game", "coins", 0), 137);
}

// Killed writers leave their temporaries; the next write clears those of dead processes
// and leaves alone those of live ones and files that only look alike.
TEST(ConfigFile, TemporariesOfKilledWritersGoAtTheNextWrite) {
    TempDir dir;
    std::string path = dir.file("save.cfg");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit on both paths. Falling out of this block would run the
    // rest of the test a second time, and _exit also skips destructors, so the child's copy of dir
    // is not torn down under the parent.
    if (child == 0) {
        set_write_hook([](int, const char*, size_t) -> long { ::_exit(3); });
        ConfigFile c;
        c.set_int("game", "coins", 1);
        c.save(path);
        ::_exit(0);
    }
    int status = 0;
    // Waiting also reaps the child. Until then it is a zombie whose process id still exists, and
    // its temporary could pass for that of a live writer.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string dead = path + ".tmp" + std::to_string(child);
    ASSERT_TRUE(file_exists(dead)) << "the killed writer left no temporary";
    // The parent process serves as a live writer other than this one; the test's own id would name
    // the very temporary that the save below uses.
    std::string live = path + ".tmp" + std::to_string(getppid());
    const std::string kept[] = {live, path + ".tmpx1", path + ".tmp", dir.file("other.cfg.tmp1")};
    for (const std::string& k : kept) orv_test::write_bytes(k, "x");

    ConfigFile cfg;
    cfg.set_int("game", "coins", 2);
    ASSERT_EQ(cfg.save(path), 0);
    EXPECT_FALSE(file_exists(dead));
    for (const std::string& k : kept) EXPECT_TRUE(file_exists(k)) << k;
    EXPECT_EQ(remove_stale_temporaries(path), 0);
}

}  // namespace
