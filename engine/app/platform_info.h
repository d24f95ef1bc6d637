// What this engine is and which renderer it asks for, under the project's own setting names,
// for `orvandel r` and problem reports.
//
//   log_out("engine=" + engine_version_string());
//   for (const RendererSetting& s : renderer_settings(headless)) ...
#pragma once

#include <string>
#include <vector>

namespace orv {

inline constexpr const char* ENGINE_VERSION = "0.3.4";

// "Orvandel engine 0.3.4 (SDL 2.26.5, GCC 12.2.0, Release, linux)"
std::string engine_version_string();

// One renderer setting; `set` false when the project leaves it to the default.
struct RendererSetting {
    std::string key;
    std::string value;
    bool set = false;
};

// In order: "video.renderer" (what the window asks for: "gles3, gl33core", GLES 3.0 first,
// desktop GL 3.3 core when that fails; "none" when headless), "video.renderer.mobile" (an
// override for phones and tablets, which the project does not set), and the command-line
// naming of the same choice, "--headless".
std::vector<RendererSetting> renderer_settings(bool headless);

// Whether the project sets the mobile override.
bool renderer_has_mobile_override();

}  // namespace orv
