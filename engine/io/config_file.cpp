/*
 * Parses, stores and writes typed key-value text, in such a way that what to_text() writes reads
 * back as the same values. parse() cuts the text into lines, sends each value through
 * parse_config_value(), and moves the result into sections_ only when the last line has passed.
 * load() and save() wrap that with file access and warnings. The getters go through typed(), which
 * looks a key up with find() and checks its type. Name and length limits are applied both in
 * parse() and in save(), so the two must change together.
 */
#include "engine/io/config_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/text_file.h"

namespace orv {

namespace {

// Plain ASCII ranges, so the locale has no say and bytes from 0x80 up are refused. Names cannot
// hold blanks, '=', brackets or comment signs, which lets to_text() write them without escapes.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// The empty name is refused, so "[]" and "= 5" are errors.
bool is_name(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_name_char(c)) return false;
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// For an all-blank string the first loop runs a up to b, the second has nothing left, and the
// result is empty.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Returns -1 for anything but a hex digit, the end-of-text marker parse_quoted() uses too.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects t[0] to be the opening quote, which the caller has checked, and starts behind it. The
// loop stops with i on the closing quote, or at t.size() when there is none; the checks after it
// rely on that.
bool parse_quoted(const std::string& t, std::string& out, std::string& error) {
    out.clear();
    size_t i = 1;
    for (; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '"') break;
        // Bytes from 0x80 up pass unchanged, so UTF-8 text needs no escapes.
        if (c < 0x20 || c == 0x7f) {
            error = "control character in text (write it as an escape)";
            return false;
        }
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        // A backslash as the last character leaves i at t.size(), which is reported below as a
        // missing closing quote.
        if (++i >= t.size()) break;
        switch (t[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // The bounds checks turn a cut-off escape into -1. For \x1f, hi is 1 and lo is 15,
                // giving the byte 31.
                int hi = i + 1 < t.size() ? hex_digit(t[i + 1]) : -1;
                int lo = i + 2 < t.size() ? hex_digit(t[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    error = "bad \\x escape (needs two hex digits)";
                    return false;
                }
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits; the loop's own increment then moves past the second one.
                i += 2;
                break;
            }
            default:
                error = strprintf("unknown escape \\%c", t[i]);
                return false;
        }
    }
    if (i >= t.size()) {
        error = "text without a closing quote";
        return false;
    }
    // For "a"b the closing quote is at index 2 and the size is 4, so the trailing b is refused.
    if (i + 1 != t.size()) {
        error = "characters after the closing quote";
        return false;
    }
    return true;
}

// Checks the spelling by hand first and converts only then, so strtod and strtoll see nothing but
// complete decimal numbers. A point or an exponent makes the value a real, otherwise it is an
// integer.
bool parse_number(const std::string& t, ConfigValue& out, std::string& error) {
    // The sign of a NaN is dropped; it is written back as plain "nan".
    if (t == "nan" || t == "+nan" || t == "-nan") {
        out = ConfigValue::of_real(std::numeric_limits<double>::quiet_NaN());
        return true;
    }
    if (t == "inf" || t == "+inf") {
        out = ConfigValue::of_real(std::numeric_limits<double>::infinity());
        return true;
    }
    if (t == "-inf") {
        out = ConfigValue::of_real(-std::numeric_limits<double>::infinity());
        return true;
    }
    // Only digits, signs, one point and an exponent: strtod alone would also take hex
    // floats, "infinity" and leading blanks.
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t int_digits = 0, frac_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++int_digits;
    bool real = false;
    if (i < t.size() && t[i] == '.') {
        real = true;
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++frac_digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (int_digits + frac_digits == 0) {
        error = strprintf("not a value: %s (text needs double quotes)", t.c_str());
        return false;
    }
    // An exponent alone makes a real, so 1e3 is the real 1000 and not an integer.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        real = true;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) {
            error = "exponent without digits: " + t;
            return false;
        }
    }
    // Catches leftovers: in "0x10" the scan stops at the x with i at 1, and the size is 4.
    if (i != t.size()) {
        error = strprintf("not a value: %s (text needs double quotes)", t.c_str());
        return false;
    }
    // The conversion functions set errno on a range error but do not clear it on success, so an
    // old ERANGE would look like a new one.
    errno = 0;
    if (real) {
        double v = std::strtod(t.c_str(), nullptr);
        // Underflow to a tiny or zero value is fine; overflow would silently be inf.
        if (errno == ERANGE && std::isinf(v)) {
            error = "real out of range: " + t;
            return false;
        }
        out = ConfigValue::of_real(v);
        return true;
    }
    // Base 10 keeps leading zeros harmless: "010" is ten. 9223372036854775808, one above the
    // 64-bit maximum, gives ERANGE and is refused instead of being clamped.
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE) {
        error = "integer out of range: " + t;
        return false;
    }
    out = ConfigValue::of_int(v);
    return true;
}

// The reverse of parse_quoted(): each character that function refuses in raw form gets an escape
// here. A newline left raw would also split the value over two lines.
std::string escape_text(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Two digits with a leading zero, as the parser demands: byte 7 becomes \x07. The
                // unsigned loop variable keeps bytes from 0x80 up out of this branch.
                if (c < 0x20 || c == 0x7f)
                    out += strprintf("\\x%02x", c);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace

const char* config_type_name(ConfigType t) {
    switch (t) {
        case ConfigType::Bool:
            return "a boolean";
        case ConfigType::Int:
            return "an integer";
        case ConfigType::Real:
            return "a real";
        case ConfigType::Text:
            return "text";
    }
    return "?";
}

// Like the other of_ functions, fills only the field its type names; the rest keep their defaults
// and are not compared.
ConfigValue ConfigValue::of_bool(bool v) {
    ConfigValue c;
    c.type = ConfigType::Bool;
    c.b = v;
    return c;
}
ConfigValue ConfigValue::of_int(int64_t v) {
    ConfigValue c;
    c.type = ConfigType::Int;
    c.i = v;
    return c;
}
ConfigValue ConfigValue::of_real(double v) {
    ConfigValue c;
    c.type = ConfigType::Real;
    c.r = v;
    return c;
}
ConfigValue ConfigValue::of_text(std::string v) {
    ConfigValue c;
    c.type = ConfigType::Text;
    c.s = std::move(v);
    return c;
}

// Types must match first, so the integer 1 and the real 1.0 are different values. Zeros of
// different sign differ as well, since the file writes them differently.
bool ConfigValue::operator==(const ConfigValue& o) const {
    if (type != o.type) return false;
    switch (type) {
        case ConfigType::Bool:
            return b == o.b;
        case ConfigType::Int:
            return i == o.i;
        case ConfigType::Real:
            // NaN equals NaN here: the file keeps "not a number", not its payload.
            return (std::isnan(r) && std::isnan(o.r)) ||
                   (r == o.r && std::signbit(r) == std::signbit(o.r));
        case ConfigType::Text:
            return s == o.s;
    }
    return false;
}

std::string config_real_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Plain decimals for everyday magnitudes, the exponent form where it is shorter.
    double mag = std::fabs(v);
    // 0.0 == -0.0 holds, so one test catches both and signbit() picks the spelling.
    if (v == 0.0) return std::signbit(v) ? "-0.0" : "0.0";
    if (mag >= 1e-5 && mag < 1e16) return fmt_real(v);
    char buf[64];
    // Tries precisions upward and stops at the first text that reads back to exactly v: 1e300 is
    // done at one digit, as "1e+300". Seventeen significant digits are enough for any double, so
    // the last round always succeeds.
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    std::string s = buf;
    // At full precision %g can print a large value as bare digits, such as 12345678901234568.
    // Without the added ".0" it would read back as an integer.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

std::string ConfigValue::to_text() const {
    switch (type) {
        case ConfigType::Bool:
            return b ? "true" : "false";
        case ConfigType::Int:
            return std::to_string(i);
        case ConfigType::Real:
            return config_real_text(r);
        case ConfigType::Text:
            return escape_text(s);
    }
    return "";
}

// The first character or the exact word decides the type, and whatever is neither quoted nor true
// or false must be a number, so "True" fails there. On failure out keeps its old value.
bool parse_config_value(const std::string& t, ConfigValue& out, std::string& error) {
    if (t.empty()) {
        error = "missing value";
        return false;
    }
    if (t[0] == '"') {
        std::string s;
        if (!parse_quoted(t, s, error)) return false;
        out = ConfigValue::of_text(std::move(s));
        return true;
    }
    if (t == "true" || t == "false") {
        out = ConfigValue::of_bool(t == "true");
        return true;
    }
    return parse_number(t, out, error);
}

// Builds into a local list and gives up at the first bad line, so sections_ holds either the whole
// text or nothing.
ConfigLoad ConfigFile::parse(const std::string& text) {
    sections_.clear();
    ConfigLoad res;
    auto fail = [&](int line, const std::string& why) {
        sections_.clear();
        res.status = ConfigStatus::Unparsable;
        res.line = line;
        res.error = strprintf("line %d: %s", line, why.c_str());
        return res;
    };
    if (text.size() > MAX_FILE) return fail(0, "file too large");

    std::vector<ConfigSection> parsed;
    // -1 until the first header. An index is used because a pointer into parsed could dangle when
    // push_back() moves the sections.
    int current = -1;  // index of the section that keys go to
    size_t pos = 0;
    int line_no = 0;
    // A UTF-8 byte-order mark, as some editors write one.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    while (pos < text.size()) {
        ++line_no;
        size_t end = text.find('\n', pos);
        // A last line without a newline ends at the text's end; pos then lands one past the size
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        // The limit is on "key = value" as written; blanks around it get some slack.
        if (end - pos > 2 * MAX_LINE) return fail(line_no, "line too long");
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Takes off the carriage return of a CRLF line ending, which trim() does not count as a
        // blank.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) return fail(line_no, "NUL byte");
        line = trim(line);
        // Only whole lines can be comments. In "a = 1 ; note" the rest belongs to the value, and
        // the line is refused.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;

        if (line[0] == '[') {
            // A lone "[" fails here because its last character is not ']', so the line has at
            // least two characters when 2 is subtracted below.
            if (line.back() != ']') return fail(line_no, "section header without ']'");
            std::string name = trim(line.substr(1, line.size() - 2));
            if (!is_name(name)) return fail(line_no, "bad section name");
            // The 2 counts the brackets, as in save().
            if (name.size() + 2 > MAX_LINE) return fail(line_no, "line too long");
            // A repeated section continues the first one, so every key has one place.
            current = -1;
            for (size_t k = 0; k < parsed.size(); ++k)
                if (parsed[k].name == name) current = static_cast<int>(k);
            if (current < 0) {
                parsed.push_back({name, {}});
                current = static_cast<int>(parsed.size()) - 1;
            }
            continue;
        }
        // Splits at the first '=', so a text value may hold more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) return fail(line_no, "expected key = value");
        std::string key = trim(line.substr(0, eq));
        std::string val = trim(line.substr(eq + 1));
        if (!is_name(key)) return fail(line_no, "bad key name");
        // The 3 is the " = " that to_text() writes, whatever spacing the line has: "a=1" counts as
        // 5 characters.
        if (key.size() + 3 + val.size() > MAX_LINE) return fail(line_no, "line too long");
        if (current < 0) return fail(line_no, "key before the first section");
        ConfigValue v;
        std::string why;
        if (!parse_config_value(val, v, why)) return fail(line_no, key + ": " + why);
        ConfigSection& sec = parsed[current];
        bool replaced = false;
        for (auto& e : sec.entries)
            if (e.key == key) {
                e.value = v;  // the last occurrence wins, at the first one's place
                replaced = true;
            }
        if (!replaced) sec.entries.push_back({key, std::move(v)});
    }
    // Reached only when no line failed.
    sections_ = std::move(parsed);
    return res;
}

// The old contents go first, so a missing or unreadable file leaves the object empty and not with
// the previous file's values.
ConfigLoad ConfigFile::load(const std::string& path) {
    sections_.clear();
    source = path;
    ConfigLoad res;
    // Checked apart from reading so that a file which does not exist yet, as on a first run, gives
    // Missing without a warning.
    if (!file_exists(path)) {
        res.status = ConfigStatus::Missing;
        return res;
    }
    std::optional<std::string> text = read_text_file(path, MAX_FILE);
    if (!text) {
        res.status = ConfigStatus::Unparsable;
        // No line was parsed, so the line number stays 0 and the message names none.
        res.error = "cannot be read (or is over 1 MiB)";
        log_warning(path + ": " + res.error);
        return res;
    }
    res = parse(*text);
    source = path;
    if (!res.ok()) log_warning(path + ": unparsable, " + res.error);
    return res;
}

// Writes from the stored sections alone. Comments and blank lines are dropped by parse(), so
// loading and saving a file loses them.
std::string ConfigFile::to_text() const {
    std::string out;
    for (size_t k = 0; k < sections_.size(); ++k) {
        if (k > 0) out += '\n';
        out += "[" + sections_[k].name + "]\n";
        for (const auto& e : sections_[k].entries) out += e.key + " = " + e.value.to_text() + "\n";
    }
    return out;
}

int ConfigFile::save(const std::string& path) const {
    // Refuse contents that would not read back (a bad name, a line over the limit): the
    // old file stays rather than being replaced by one the next load rejects whole.
    for (const auto& sec : sections_) {
        std::string what;
        if (!is_name(sec.name) || sec.name.size() + 2 > MAX_LINE)
            what = "section [" + sec.name.substr(0, 40) + "]";
        for (const auto& e : sec.entries) {
            // Stops at the first problem, and also skips the entries when the section itself is
            // bad, so the warning names one culprit.
            if (!what.empty()) break;
            if (!is_name(e.key))
                what = "key '" + e.key + "'";
            else if (e.key.size() + 3 + e.value.to_text().size() > MAX_LINE)
                what = "value of " + e.key + " (line too long)";
        }
        if (!what.empty()) {
            log_warning(path + ": not written, " + what + " would not read back");
            return EINVAL;
        }
    }
    return write_file_atomic(path, to_text());
}

// Names and lengths are not checked here; save() is where a bad one is refused.
void ConfigFile::set(const std::string& section, const std::string& key, ConfigValue v) {
    ConfigSection* sec = nullptr;
    for (auto& s : sections_)
        if (s.name == section) sec = &s;
    if (!sec) {
        sections_.push_back({section, {}});
        // The pointer is taken after the push_back(), which may have moved the sections.
        sec = &sections_.back();
    }
    for (auto& e : sec->entries)
        if (e.key == key) {
            e.value = std::move(v);
            return;
        }
    sec->entries.push_back({key, std::move(v)});
}

// The pointer leads into the stored entries, so a later set(), parse(), load() or clear() can
// leave it dangling. Copy the value to keep it longer.
const ConfigValue* ConfigFile::find(const std::string& section, const std::string& key) const {
    for (const auto& s : sections_) {
        if (s.name != section) continue;
        for (const auto& e : s.entries)
            if (e.key == key) return &e.value;
    }
    return nullptr;
}

bool ConfigFile::has_section(const std::string& section) const {
    for (const auto& s : sections_)
        if (s.name == section) return true;
    return false;
}

// Returns null both for a missing key and for a wrong type, so the getters need one test for their
// fallback; only the wrong type is logged.
const ConfigValue* ConfigFile::typed(const std::string& section, const std::string& key,
                                     ConfigType want) const {
    const ConfigValue* v = find(section, key);
    if (!v) return nullptr;
    // The exception goes one way: 2 is accepted as a real, but 2.0 is not accepted as an integer.
    bool ok = v->type == want || (want == ConfigType::Real && v->type == ConfigType::Int);
    if (!ok) {
        log_warning(strprintf("%s[%s] %s: expected %s, found %s; using the default",
                              source.empty() ? "" : (source + ": ").c_str(), section.c_str(),
                              key.c_str(), config_type_name(want), config_type_name(v->type)));
        return nullptr;
    }
    return v;
}

bool ConfigFile::get_bool(const std::string& section, const std::string& key, bool fallback) const {
    const ConfigValue* v = typed(section, key, ConfigType::Bool);
    return v ? v->b : fallback;
}

int64_t ConfigFile::get_int(const std::string& section, const std::string& key,
                            int64_t fallback) const {
    const ConfigValue* v = typed(section, key, ConfigType::Int);
    return v ? v->i : fallback;
}

double ConfigFile::get_real(const std::string& section, const std::string& key,
                            double fallback) const {
    const ConfigValue* v = typed(section, key, ConfigType::Real);
    if (!v) return fallback;
    // An integer accepted by typed() has its number in i while r is still 0.0, so it is converted
    // here: 2 gives 2.0. Beyond 2^53 the conversion may round.
    return v->type == ConfigType::Int ? static_cast<double>(v->i) : v->r;
}

std::string ConfigFile::get_text(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
    const ConfigValue* v = typed(section, key, ConfigType::Text);
    return v ? v->s : fallback;
}

}  // namespace orv
