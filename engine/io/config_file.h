// Sectioned key-value files (settings.cfg, save.cfg): a bracketed section name, then one
// "key = value" line per key. Values keep their type through the text:
//
//   [video]
//   tier = 2                 integer
//   render_scale = 0.75      real: always with a "." or an exponent; nan, inf, -inf
//   show_fps = true          true / false
//   [controls]
//   mode = "touch"           text in double quotes; \" \\ \n \r \t \xHH escapes
//
// Lines starting with ';' or '#' are comments. Sections and keys keep their file order.
// A file that does not parse is rejected whole (with the line number of the first error);
// it is never half-read. Getters take a fallback, used silently for a missing key and with
// a warning for a value of the wrong type; an integer is accepted where a real is asked.
//
//   ConfigFile cfg;
//   ConfigLoad r = cfg.load(user_path("settings.cfg"));   // Missing / Unparsable keep cfg empty
//   int tier = int(cfg.get_int("video", "tier", 1));
//   cfg.set_real("video", "render_scale", 0.75);
//   int err = cfg.save(user_path("settings.cfg"));        // atomic replace; 0 on success
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

enum class ConfigType { Bool, Int, Real, Text };
const char* config_type_name(ConfigType t);  // "a boolean", "an integer", "a real", "text"

struct ConfigValue {
    ConfigType type = ConfigType::Text;
    bool b = false;
    int64_t i = 0;
    double r = 0.0;
    std::string s;

    static ConfigValue of_bool(bool v);
    static ConfigValue of_int(int64_t v);
    static ConfigValue of_real(double v);
    static ConfigValue of_text(std::string v);

    std::string to_text() const;  // the value as written in a file
    bool operator==(const ConfigValue& o) const;
};

// Parses one value as written after "key =" (no surrounding blanks). On failure returns
// false and says why in `error`.
bool parse_config_value(const std::string& text, ConfigValue& out, std::string& error);
// Shortest text that reads back to v, always with a '.' or an exponent ("1.0", "0.1",
// "1e+300"); non-finite values as nan, inf, -inf.
std::string config_real_text(double v);

struct ConfigEntry {
    std::string key;
    ConfigValue value;
};

struct ConfigSection {
    std::string name;
    std::vector<ConfigEntry> entries;
};

enum class ConfigStatus { Ok, Missing, Unparsable };

struct ConfigLoad {
    ConfigStatus status = ConfigStatus::Ok;
    int line = 0;       // first bad line (1-based) when unparsable; 0 otherwise
    std::string error;  // "line 3: ..." when unparsable
    bool ok() const { return status == ConfigStatus::Ok; }
};

class ConfigFile {
  public:
    static constexpr size_t MAX_LINE = 4096;  // of "key = value"; longer lines are damage
    static constexpr size_t MAX_FILE = size_t(1) << 20;  // so is a bigger file

    // Replaces the contents with the parsed text. On an error the file is left empty.
    ConfigLoad parse(const std::string& text);
    // Reads and parses a file. A missing file is not reported (the caller keeps its
    // defaults); an unparsable one is reported with a warning naming the file and line.
    ConfigLoad load(const std::string& path);
    // Writes to_text() atomically. Returns 0 or the errno of the failing step; EINVAL (with
    // a warning, the old file untouched) when a name or an overlong value would not read
    // back. Names are letters, digits, '_', '-' and '.'.
    int save(const std::string& path) const;
    std::string to_text() const;

    // A new key goes to the end of its section; a new section to the end of the file; an
    // existing key keeps its place and takes the new value.
    void set(const std::string& section, const std::string& key, ConfigValue v);
    void set_bool(const std::string& s, const std::string& k, bool v) {
        set(s, k, ConfigValue::of_bool(v));
    }
    void set_int(const std::string& s, const std::string& k, int64_t v) {
        set(s, k, ConfigValue::of_int(v));
    }
    void set_real(const std::string& s, const std::string& k, double v) {
        set(s, k, ConfigValue::of_real(v));
    }
    void set_text(const std::string& s, const std::string& k, std::string v) {
        set(s, k, ConfigValue::of_text(std::move(v)));
    }

    const ConfigValue* find(const std::string& section, const std::string& key) const;
    bool has_section(const std::string& section) const;
    bool has_key(const std::string& section, const std::string& key) const {
        return find(section, key) != nullptr;
    }

    bool get_bool(const std::string& section, const std::string& key, bool fallback) const;
    int64_t get_int(const std::string& section, const std::string& key, int64_t fallback) const;
    double get_real(const std::string& section, const std::string& key, double fallback) const;
    std::string get_text(const std::string& section, const std::string& key,
                         const std::string& fallback) const;

    const std::vector<ConfigSection>& sections() const { return sections_; }
    void clear() { sections_.clear(); }
    bool empty() const { return sections_.empty(); }

    // Name used in warnings (the path after load(); empty for parsed text).
    std::string source;

  private:
    const ConfigValue* typed(const std::string& section, const std::string& key,
                             ConfigType want) const;
    std::vector<ConfigSection> sections_;
};

}  // namespace orv
