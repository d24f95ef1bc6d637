/*
 * Builds the text that identifies the engine in reports. The version line joins facts fixed at
 * compile time, such as compiler and build type, with ones asked of SDL at run time; the settings
 * list depends on the headless flag alone.
 */
#include "engine/app/platform_info.h"

#include <SDL.h>

#include "engine/core/format.h"

namespace orv {

std::string engine_version_string() {
    // Filled with the version of the SDL library in use at run time, which can differ from the
    // headers compiled against.
    SDL_version linked;
    SDL_GetVersion(&linked);
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so testing for it second would report it as GCC.
    const std::string compiler =
        strprintf("clang %d.%d.%d", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    const std::string compiler =
        strprintf("GCC %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    const std::string compiler = "unknown compiler";
#endif
#ifdef NDEBUG
    const char* build = "Release";
#else
    const char* build = "Debug";
#endif
    return strprintf("Orvandel engine %s (SDL %d.%d.%d, %s, %s, %s)", ENGINE_VERSION, linked.major,
                     linked.minor, linked.patch, compiler.c_str(), build, SDL_GetPlatform());
}

std::vector<RendererSetting> renderer_settings(bool headless) {
    // The order Window::open tries; the null renderer when there is no window.
    return {
        {"video.renderer", headless ? "none" : "gles3, gl33core", true},
        {"video.renderer.mobile", "", renderer_has_mobile_override()},
        {"--headless", headless ? "true" : "false", true},
    };
}

bool renderer_has_mobile_override() {
    return false;  // phones take the same GLES 3.0 context as everything else
}

}  // namespace orv
