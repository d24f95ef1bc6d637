// r: the engine's version string and the renderer it asks for, under the project's own
// setting names; prints at start-up and quits before any frame (standard output).
//
//   engine=Orvandel engine 0.3.4 (SDL 2.26.5, GCC 12.2.0, Release, Linux)
//   video.renderer = gles3, gl33core
//   video.renderer.mobile = <unset>
//   --headless = false
//   has_overrides=false
#include "engine/app/options.h"
#include "engine/app/platform_info.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/scene/tree.h"
#include "programs/registry.h"

namespace orv {
namespace {

class RendererInfo : public Node {
  public:
    RendererInfo() : Node("R") {}
    void on_enter() override {
        log_out("engine=" + engine_version_string());
        for (const RendererSetting& s : renderer_settings(tree()->headless))
            log_out(s.key + " = " + (s.set ? s.value : std::string("<unset>")));
        log_out("has_overrides=" + fmt_bool(renderer_has_mobile_override()));
        tree()->quit(0);
    }
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(r, "the engine's version and the renderer selection it makes") {
    return std::make_unique<orv::RendererInfo>();
}
