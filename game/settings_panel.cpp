// The settings page: a full-screen overlay in Egyptian Arabic, built hidden by stage 18 and
// opened by the HUD's gear button. A summary, four action buttons, seven item rows with a
// value between a minus and a plus button, and a close button. Every press changes the
// fields, then applies, saves and shows the result at once (_settings_changed); the game
// goes on running beneath the page.
//
// The page is laid out at its design sizes and shrinks as a whole where the view is too
// small for it (a phone held upright, or a 720 px high window): everything stays on screen
// and the close button stays reachable.
#include <algorithm>
#include <cmath>

#include "engine/core/format.h"
#include "engine/ui/control.h"
#include "engine/ui/layer.h"
#include "game/world.h"

namespace orv {

namespace {

constexpr int PAGE_ORDER = 30;  // above the HUD (20), the veil (10) and the touch buttons (1)
constexpr Vec4 PAGE_MARGINS{40.0f, 60.0f, 0.0f, 0.0f};  // left, top, right, bottom
constexpr float LIST_GAP = 14.0f;
constexpr float ROW_GAP = 8.0f;
constexpr Vec2 WIDE_BUTTON{260.0f, 52.0f};
constexpr Vec2 STEP_BUTTON{52.0f, 44.0f};
constexpr float TITLE_WIDTH = 210.0f;
constexpr float VALUE_WIDTH = 96.0f;

struct ItemRow {
    const char* key;
    const char* title;
};
// Top to bottom.
constexpr ItemRow ITEM_ROWS[] = {
    {"scale", "دقة الرندر الداخلية"},     // internal render resolution
    {"shadow", "مسافة الظل"},             // shadow distance
    {"splits", "تقسيمات الظل (splits)"},  // shadow splits
    {"view", "مسافة الرؤية"},             // view distance
    {"traffic", "عدد عربيات الشارع"},     // number of street cars
    {"msaa", "تنعيم الحواف (MSAA)"},      // edge smoothing
    {"fps", "عرض الفريمات والزمن"},       // show frames and time
};

const char* tier_title(int t) {
    if (t == 0) return "منخفض";
    if (t == 1) return "متوسط";
    return "عالي";
}

std::string mode_title(const std::string& mode) {
    if (mode == "touch") return "لمس";
    if (mode == "pad") return "دراعة";
    if (mode == "keyboard") return "كيبورد";
    return mode;
}

// Both buttons of the splits row go round 1, 2, 4; a 3 from the file comes back in at 2.
int next_splits(int splits) {
    switch (splits) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 4:
            return 1;
        default:
            return 2;
    }
}

// Steps of 0.2 and 0.05 add up binary fractions: keep the sums on their decimals, so five
// steps from 1.0 land on 2.0 itself and the file reads "1.8", not "1.7999999999999998".
double on_decimals(double v) {
    return std::round(v * 1e6) / 1e6;
}

Button* wide_button(Node& list, const char* caption, std::function<void()> action) {
    auto* b = list.emplace_child<Button>(caption, 18);
    b->min_size = WIDE_BUTTON;
    b->on_pressed = std::move(action);
    return b;
}

}  // namespace

void World::_settings_open(bool open_it) {
    // Opening leaves the texts as they are: every change already refreshed them.
    if (settings_panel) settings_panel->set_visible(open_it);
}

void World::_settings_ui() {
    auto* layer = emplace_child<UiLayer>(PAGE_ORDER, "SettingsLayer");
    layer->shrink_to_fit = true;
    auto* panel = layer->emplace_child<Panel>("SettingsPanel");
    panel->set_visible(false);
    settings_panel = panel;

    auto* margins = panel->emplace_child<MarginContainer>("Margins");
    margins->set_full_rect();
    margins->margins = PAGE_MARGINS;
    // The list keeps to the width of its widest row instead of stretching across a wide
    // window, so the action buttons line up with the item rows.
    auto* column = margins->emplace_child<HBox>("Column");
    auto* list = column->emplace_child<VBox>("List");
    list->separation = LIST_GAP;

    auto* summary = list->emplace_child<Label>("", 22, "Summary");
    summary->h_align = HAlign::Right;  // Arabic lines start at the right
    settings_label = summary;

    wide_button(*list, "تغيير جودة الرسم", [this] {
        tier = ((tier + 1) % 3 + 3) % 3;
        static constexpr double SHADOW_BY_TIER[3] = {26.0, 45.0, 70.0};
        shadow_dist = SHADOW_BY_TIER[tier];
        _settings_changed();
    });
    wide_button(*list, "حساسية التوجيه +", [this] {
        steer_sens = std::clamp(on_decimals(steer_sens + 0.2), 0.4, 2.0);
        _settings_changed();
    });
    wide_button(*list, "حساسية التوجيه -", [this] {
        steer_sens = std::clamp(on_decimals(steer_sens - 0.2), 0.4, 2.0);
        _settings_changed();
    });
    wide_button(*list, "تبديل طريقة التحكم", [this] {
        if (control_mode == "touch")
            control_mode = "pad";
        else if (control_mode == "pad")
            control_mode = "keyboard";
        else
            control_mode = "touch";  // from "keyboard", and from any text the file held
        _settings_changed();
    });

    for (const ItemRow& row : ITEM_ROWS) _add_item_row(list, row.key, row.title);

    wide_button(*list, "تمام", [this] { _settings_open(false); });

    _settings_refresh();
}

void World::_add_item_row(Node* vb, const std::string& key, const std::string& title) {
    if (!vb) return;
    auto* row = vb->emplace_child<HBox>("Row_" + key);
    row->separation = ROW_GAP;

    auto* name = row->emplace_child<Label>(title, 16, "Title");
    name->min_size = {TITLE_WIDTH, 0.0f};
    // Arabic reads from the right: the title ends next to its buttons.
    name->h_align = HAlign::Right;
    name->v_align = VAlign::Center;

    auto* minus = row->emplace_child<Button>("\u2212", 18, "Minus");
    minus->min_size = STEP_BUTTON;
    minus->on_pressed = [this, key] { _item_step(key, -1); };

    auto* value = row->emplace_child<Label>("", 16, "Value");
    value->min_size = {VALUE_WIDTH, 0.0f};
    value->h_align = HAlign::Center;
    value->v_align = VAlign::Center;

    auto* plus = row->emplace_child<Button>("+", 18, "Plus");
    plus->min_size = STEP_BUTTON;
    plus->on_pressed = [this, key] { _item_step(key, +1); };

    _item_labels[key] = value;
}

std::string World::_item_text(const std::string& key) const {
    if (key == "scale") return strprintf("%d%%", int(std::lround(render_scale * 100.0)));
    if (key == "shadow") return strprintf("%.0f m", shadow_dist);
    if (key == "splits") return strprintf("%d", shadow_splits);
    if (key == "view") return strprintf("%.0f m", view_dist);
    if (key == "traffic") return strprintf("%d", traffic_cap);
    if (key == "msaa") return msaa <= 0 ? "off" : msaa == 1 ? "2x" : "4x";
    if (key == "fps") return show_fps ? "on" : "off";
    return "";
}

void World::_item_step(const std::string& key, int dir) {
    if (key == "scale") {
        render_scale = std::clamp(on_decimals(render_scale + 0.05 * dir), 0.5, 1.0);
    } else if (key == "shadow") {
        shadow_dist = std::clamp(shadow_dist + 5.0 * dir, 10.0, 80.0);
    } else if (key == "splits") {
        shadow_splits = next_splits(shadow_splits);
    } else if (key == "view") {
        view_dist = std::clamp(view_dist + 20.0 * dir, 60.0, 220.0);
    } else if (key == "traffic") {
        traffic_cap = std::clamp(traffic_cap + dir, 0, 8);
    } else if (key == "msaa") {
        msaa = std::clamp(msaa + dir, 0, 2);
    } else if (key == "fps") {
        show_fps = !show_fps;
    } else {
        return;  // not an item: nothing to change or write
    }
    _apply_item_settings();
    _settings_changed();
}

void World::_settings_refresh() {
    for (const ItemRow& row : ITEM_ROWS) {
        auto it = _item_labels.find(row.key);
        if (it == _item_labels.end()) continue;
        if (auto* l = dynamic_cast<Label*>(it->second)) l->set_text(_item_text(row.key));
    }
    if (auto* l = dynamic_cast<Label*>(settings_label))
        l->set_text(strprintf("جودة الرسم: %s\nحساسية التوجيه: %.1f\nالتحكم: %s", tier_title(tier),
                              steer_sens, mode_title(control_mode).c_str()));
}

}  // namespace orv
