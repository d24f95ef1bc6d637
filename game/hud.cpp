#include "game/hud.h"

#include <algorithm>
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/io/text_file.h"
#include "engine/scene/tree.h"
#include "engine/ui/layer.h"
#include "engine/ui/text.h"
#include "game/world.h"

namespace orv {

int hud_fps(double counter_fps, double dt) {
    long long fps = round_half_away(counter_fps);
    if (fps <= 0 && dt > 0.0) fps = round_half_away(1.0 / dt);
    return int(fps);
}

double hud_frame_ms(int fps) {
    return 1000.0 / double(std::max(fps, 1));
}

std::string hud_status_text(int fps, double frame_ms, int64_t tris, int64_t calls, int drops,
                            const std::string& last_drop) {
    return strprintf("FPS %d  |  %.1f ms  |  tris %lld  |  calls %lld  |  drops %d (%s)", fps,
                     frame_ms, (long long)tris, (long long)calls, drops, last_drop.c_str());
}

std::string hud_fuel_text(double fuel, double fuel_max, bool refuelling) {
    long long pct = round_half_away(fuel / fuel_max * 100.0);
    return strprintf("fuel %lld%%%s", pct, refuelling ? "  REFUEL" : "");
}

std::string hud_pad_text(const std::string& pad_desc, double stick_x, double trigger_right) {
    std::string axes = strprintf("%.2f/%.2f", stick_x, trigger_right);
    return "pad " + pad_desc + "  stick/trig " + axes;
}

std::string drop_info_text(int frame, double speed_before, double speed_after, double x, double z) {
    return strprintf("f%d %.1f->%.1f m/s at (%.1f,%.1f)", frame, speed_before, speed_after, x, z);
}

std::string thr_input_note(bool touch_up, int frame, double speed) {
    return strprintf("input touch_up=%s frame=%d speed=%.2f", touch_up ? "true" : "false", frame,
                     speed);
}

std::string thr_drop_note(const std::string& cause, const std::string& info) {
    return "DROP " + cause + " " + info;
}

std::string thr_dumped_note(int lines, const std::string& path) {
    return strprintf("dumped %d lines to %s", lines, path.c_str());
}

std::string thr_dump_header(int drops, const std::string& last_drop) {
    return strprintf("orvandel throttle log  build 15  drops=%d last=%s", drops, last_drop.c_str());
}

namespace {

std::vector<std::string> split_at(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        if (at == std::string::npos) break;
        out.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
    out.push_back(text.substr(start));
    return out;
}

}  // namespace

std::string hud_wrap(const std::string& text, float max_width, const std::vector<std::string>& seps,
                     const TextWidth& width) {
    if (seps.empty() || width(text) <= max_width) return text;
    const std::string& sep = seps.front();
    const std::vector<std::string> rest(seps.begin() + 1, seps.end());
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (const std::string& piece : split_at(text, sep)) {
        if (open && width(line + sep + piece) <= max_width) {
            line += sep + piece;
            continue;
        }
        if (open) lines.push_back(line);
        line = piece;
        open = true;
    }
    if (open) lines.push_back(line);
    std::string out;
    for (const std::string& l : lines) {
        if (!out.empty()) out += "\n";
        out += hud_wrap(l, max_width, rest, width);
    }
    return out;
}

}  // namespace orv

// ---- the World's HUD and throttle log ------------------------------------------------------

namespace orv {

namespace {

constexpr double DROP_MARGIN = 0.02;  // m/s lost in one move that counts as a drop
constexpr int HUD_EVERY = 12;         // frames between refreshes
constexpr float HUD_LEFT = 10.0f;     // left edge of every element, px
constexpr float HUD_GAP = 8.0f;       // kept free before the gear button, px

Label* hud_line(UiLayer& layer, const char* name, const char* text, int size, Vec4 color,
                int outline, Vec2 at) {
    auto* l = layer.emplace_child<Label>(text, size, name);
    l->text.color = color;
    l->text.outline_color = Vec4(0.0f, 0.0f, 0.0f, 0.9f);
    l->text.outline_size = outline;
    l->set_position(at);  // sized by its text
    return l;
}

float line_height(int size) {
    return std::ceil(TextSystem::get().layout("X", size).line_height);
}

// Height a label has gained over one line by its breaks.
float extra_height(const Label& l) {
    int breaks = int(std::count(l.get_text().begin(), l.get_text().end(), '\n'));
    return float(breaks) * line_height(l.text.font_size);
}

// Wraps a line to `room` px at its separators; returns the height it gained.
float fit_line(Label& l, const std::string& text, float room,
               const std::vector<std::string>& seps) {
    TextBlock probe = l.text;
    l.set_text(hud_wrap(text, room, seps, [&probe](const std::string& t) {
        probe.text = t;
        return probe.size().x;
    }));
    return extra_height(l);
}

// Sets the three lines and keeps them legible in narrow views: where a line would run under
// the gear button or off the screen it breaks at its separators, and what lies below it moves
// down. A wide view keeps every element at its fixed place. A null status leaves the status
// line as it is.
void set_hud_lines(World& w, const std::string* status, const std::string& pad,
                   const std::string& fuel) {
    auto* layer = dynamic_cast<UiLayer*>(w.hud_label->parent());
    if (!layer) return;
    IVec2 view = layer->view_size();
    auto* gear = layer->find_as<Control>("HudSettings");
    auto* log = layer->find_as<Control>("HudLog");
    Rect g = gear ? gear->rect() : Rect{};
    auto room = [&](float top, int size) {
        float bottom = top + line_height(size);
        bool beside_gear = gear && top < g.end().y && bottom > g.position.y;
        float right = beside_gear ? g.position.x - HUD_GAP : float(view.x) - HUD_LEFT;
        return right - HUD_LEFT;
    };
    float shift = status ? fit_line(*w.hud_label, *status, room(6.0f, 14), {"  |  ", " "})
                         : extra_height(*w.hud_label);
    if (log) log->set_position(Vec2(HUD_LEFT, 26.0f + shift));
    if (w.pad_label) {
        w.pad_label->set_position(Vec2(HUD_LEFT, 52.0f + shift));
        shift += fit_line(*w.pad_label, pad, room(52.0f + shift, 12), {"  ", " "});
    }
    if (w.fuel_label) {
        w.fuel_label->set_position(Vec2(HUD_LEFT, 70.0f + shift));
        fit_line(*w.fuel_label, fuel, room(70.0f + shift, 13), {"  "});
    }
}

}  // namespace

void World::_hud() {
    // Order 20: over the buttons (1) and the wrap veil (10), under the settings page (30).
    auto* layer = emplace_child<UiLayer>(20, "Hud");
    hud_label = hud_line(*layer, "HudStatus", "FPS --", 14, Vec4(1.0f, 1.0f, 1.0f, 0.95f), 4,
                         Vec2(10.0f, 6.0f));

    auto* log = layer->emplace_child<Button>("LOG", 12, "HudLog");
    log->set_position(Vec2(10.0f, 26.0f));
    log->min_size = Vec2(52.0f, 24.0f);
    log->padding = Vec2(4.0f, 1.0f);  // so the 12 px text keeps the button at 52 x 24
    log->on_pressed = [this] { _thr_dump(); };

    pad_label = hud_line(*layer, "HudPad", "pad --", 12, Vec4(1.0f, 1.0f, 1.0f, 0.9f), 3,
                         Vec2(10.0f, 52.0f));
    fuel_label = hud_line(*layer, "HudFuel", "fuel --", 13, Vec4(1.0f, 0.92f, 0.6f, 0.95f), 3,
                          Vec2(10.0f, 70.0f));

    auto* gear = layer->emplace_child<Button>("⚙", 20, "HudSettings");
    gear->set_anchor_point(Vec2(0.93f, 0.03f), -22.0f, 22.0f);
    gear->on_pressed = [this] { _settings_open(true); };
}

void World::_hud_refresh(double dt) {
    if (!hud_label || frame_i % HUD_EVERY != 0) return;
    std::string status;
    if (show_fps) {
        RenderStats st = tree() ? tree()->stats() : RenderStats{};
        int fps = hud_fps(st.fps, dt);
        status = hud_status_text(fps, hud_frame_ms(fps), st.primitives, st.draw_calls, _drops,
                                 _last_drop);
    }
    std::string fuel_text = hud_fuel_text(fuel, FUEL_MAX, _refuelling);
    std::string pad_text;
    if (pad_label) {
        const Input& in = Input::get();
        std::string desc = pad_desc;
        // A pad named in Arabic letters must not turn the line of figures around: the line
        // stays left to right and the name is set apart.
        size_t name_end = desc.rfind(" guid=");
        if (name_end != std::string::npos && has_arabic_letter(utf8_to_u32(desc)))
            desc = "\u2068" + desc.substr(0, name_end) + "\u2069" + desc.substr(name_end);
        pad_text = hud_pad_text(desc, in.pad_axis(pad_id, PadAxis::LeftX),
                                in.pad_axis(pad_id, PadAxis::TriggerRight));
        if (desc != pad_desc) pad_text = "\u200E" + pad_text;
    }
    // With show_fps off the status line keeps whatever it last showed.
    set_hud_lines(*this, show_fps ? &status : nullptr, pad_text, fuel_text);
}

void World::_thr_note(const std::string& line) {
    _thr_log.push_back(line);
    if (_thr_log.size() > THR_LOG_MAX) _thr_log.erase(_thr_log.begin());
    log_err("[thr] " + line);
}

std::string World::thr_log_path() {
    return user_path("throttle_log.txt");
}

void World::_thr_dump() {
    std::string path = thr_log_path();
    if (path.empty()) return;  // no per-user folder: nothing written, nothing noted
    std::string text = thr_dump_header(_drops, _last_drop) + "\n";
    for (const std::string& line : _thr_log) text += line + "\n";
    // Replaced whole: a crash during the write leaves the previous log readable.
    if (write_file_atomic(path, text) != 0) return;
    _thr_note(thr_dumped_note(int(_thr_log.size()), path));
}

void World::_thr_step(double gas, double brake, double speed_before_move) {
    if (touch_up != _prev_touch_up) {
        _thr_note(thr_input_note(touch_up, frame_i, car_speed));
        _prev_touch_up = touch_up;
    }
    if (gas > 0.0 && brake == 0.0 && car_speed < speed_before_move - DROP_MARGIN) {
        _drops += 1;
        _last_drop = _hit_this_frame ? "hit" : "input";
        Vec3 p = car ? car->position() : Vec3(0.0f);
        _last_drop_info = drop_info_text(frame_i, speed_before_move, car_speed, p.x, p.z);
        _thr_note(thr_drop_note(_last_drop, _last_drop_info));
    }
}

}  // namespace orv
