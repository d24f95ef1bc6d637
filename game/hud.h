// Texts of the HUD and the throttle log, as pure functions so their formats are tested on
// their own; the World's HUD (hud.cpp) fills them from its state.
//
//   hud_status_text(60, 16.7, 1234, 56, 0, "none")
//       -> "FPS 60  |  16.7 ms  |  tris 1234  |  calls 56  |  drops 0 (none)"
//   hud_fuel_text(40.0, 55.0, false) -> "fuel 73%"
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv {

// The renderer's rate rounded; when it has none yet, the rate the frame time gives.
int hud_fps(double counter_fps, double dt);
// Derived from the rounded rate, not measured: 1000 / max(fps, 1).
double hud_frame_ms(int fps);
std::string hud_status_text(int fps, double frame_ms, int64_t tris, int64_t calls, int drops,
                            const std::string& last_drop);
std::string hud_fuel_text(double fuel, double fuel_max, bool refuelling);
std::string hud_pad_text(const std::string& pad_desc, double stick_x, double trigger_right);

std::string drop_info_text(int frame, double speed_before, double speed_after, double x, double z);
std::string thr_input_note(bool touch_up, int frame, double speed);
std::string thr_drop_note(const std::string& cause, const std::string& info);
std::string thr_dumped_note(int lines, const std::string& path);
std::string thr_dump_header(int drops, const std::string& last_drop);

// For narrow views: breaks a line that is wider than max_width at its separators, the first
// kind first ("  |  " between the figures), the next kind only inside pieces that are still
// too wide. Separators at a break are dropped; a piece that cannot be broken stays whole.
using TextWidth = std::function<float(const std::string&)>;
std::string hud_wrap(const std::string& text, float max_width, const std::vector<std::string>& seps,
                     const TextWidth& width);

}  // namespace orv
