#include "game/boot.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/image_file.h"
#include "engine/io/text_file.h"
#include "engine/scene/tree.h"
#include "game/env_switches.h"
#include "game/world.h"

namespace orv {

namespace {

const char* const TEXT_STARTING = "بنبدأ";
const char* const TEXT_FIRST_RUN = "أول تشغيل — ممكن ياخد وقت أطول";
const char* const TEXT_LOADING = "بنحمّل الشارع";
const char* const TEXT_BUILDING = "بنبني: %s";
const char* const TEXT_READY = "100%\nجاهز";
const char* const TEXT_STOPPED = "التحميل وقف: %s\n";
const char* const TEXT_RESTART = "اقفل اللعبة وافتحها تاني.\nلو حصل كل مرة، ابعت صورة الشاشة دي.";
const char* const REASON_REFUSED = "الطلب اترفض (%d)";
const char* const REASON_UNLOADABLE = "ملف المشهد مش بيتحمّل";
const char* const REASON_STALLED = "مفيش تقدم من %d ثانية (واقف عند: %s)";
const char* const STAGE_LOADING = "التحميل";

// Width and height of the picture just written; 0x0 when it cannot be read back.
IVec2 shot_size(const std::string& path) {
    std::optional<std::string> bytes = read_text_file(path);
    int w = 0, h = 0, n = 0;
    if (!bytes ||
        !image_info(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), w, h, n))
        return IVec2(0, 0);
    return IVec2(w, h);
}

}  // namespace

Boot::Boot(std::unique_ptr<WorldSceneLoader> loader)
    : Node("Boot"), shot_path(EnvSwitches::read().boot_shot), loader_(std::move(loader)) {
    if (!loader_) loader_ = make_world_scene_loader();
}

int Boot::load_percent(double progress) {
    return int(round_half_away(progress * LOAD_SHARE * 100.0));
}

int Boot::build_percent(int stage, int total) {
    if (total <= 0) return 100;
    return int(
        round_half_away((LOAD_SHARE + (1.0 - LOAD_SHARE) * double(stage) / double(total)) * 100.0));
}

std::string Boot::shot_stem(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

void Boot::on_enter() {
    auto screen = std::make_unique<UiLayer>(UiLayer::DEFAULT_ORDER, "BootScreen");
    // Opaque over the whole view: the street is only got ready beneath it, not drawn.
    screen->covers_view = true;
    screen->emplace_child<ColorRect>(SCREEN_COLOR, "Background")->set_full_rect();
    label = screen->emplace_child<Label>("", FONT_SIZE, "Label");
    label->set_full_rect();
    label->fill = true;
    label->h_align = HAlign::Center;
    label->v_align = VAlign::Center;
    label->text.color = TEXT_COLOR;
    ui = add(std::move(screen));
    // No save yet means the game has never got as far as a car on the street.
    bool first_run = !file_exists(World::save_file_path());
    _show(0, TEXT_STARTING, first_run ? TEXT_FIRST_RUN : "");
}

void Boot::_show(int pct, const std::string& what, const std::string& note) {
    if (!label) return;
    std::string text = strprintf("Orvandel   build %d   v%s\n\n", BUILD_CODE, BUILD_NAME);
    if (!failed.empty()) {
        text += strprintf(TEXT_STOPPED, failed.c_str());
        text += TEXT_RESTART;
    } else if (done) {
        text += TEXT_READY;
    } else {
        text += strprintf("%d%%\n%s", pct, what.c_str());
        if (!note.empty()) text += "\n" + note;
    }
    label->set_text(text);
}

void Boot::_save_shot(const std::string& path) {
    SceneTree* t = tree();
    if (!t) return;
    // The listener holds the tree, not the Boot: the frame may be drawn after the Boot went.
    t->add_frame_drawn_listener([t, path]() {
        bool ok = t->save_screenshot(path);
        IVec2 size = ok ? shot_size(path) : IVec2(0, 0);
        log_out(strprintf("[boot] shot %s err=%d size=%dx%d", path.c_str(), ok ? 0 : 1, size.x,
                          size.y));
        return false;
    });
}

void Boot::on_frame(double dt) {
    if (ui_leaving) {
        ui_leaving->queue_free();
        ui_leaving = nullptr;
    }
    if (done || !failed.empty()) return;
    t_total += dt;

    if (!requested) {
        if (!tree() || tree()->frames_processed() < 1) return;
        requested = true;
        int err = loader_->request(WORLD_SCENE_PATH);
        if (err != 0) {
            failed = strprintf(REASON_REFUSED, err);
            _show(0, "");
        }
        return;
    }

    if (t_total - t_last > STALL_SEC) {
        std::string where = main_node ? main_node->stage_name(stage) : STAGE_LOADING;
        failed = strprintf(REASON_STALLED, int(STALL_SEC), where.c_str());
        _show(last_pct, "");
        return;
    }

    if (phase == "load") {
        LoadStatus st = loader_->status();
        if (st == LoadStatus::Failed || st == LoadStatus::Invalid) {
            failed = REASON_UNLOADABLE;
            _show(0, "");
            return;
        }
        if (st == LoadStatus::Loaded) {
            std::unique_ptr<World> world = loader_->fetch();
            if (!world) {
                // Loaded but nothing to instance: as good as a scene that won't load.
                failed = REASON_UNLOADABLE;
                _show(0, "");
                return;
            }
            world->staged = true;
            main_node = add(std::move(world));  // runs the entry sequence, which builds nothing
            phase = "build";
            t_last = t_total;
            return;
        }
        int pct = load_percent(loader_->progress());
        if (pct != last_pct) {
            last_pct = pct;
            t_last = t_total;
            _show(pct, TEXT_LOADING);
        }
        if (!shot_path.empty() && !shot_a) {
            shot_a = true;
            _save_shot(shot_stem(shot_path) + "_load.png");
        }
        return;
    }

    int total = main_node->stage_count();
    if (stage < total) {
        ++stage;
        main_node->_run_stage(stage);
        int pct = build_percent(stage, total);
        last_pct = pct;
        t_last = t_total;
        _show(pct, strprintf(TEXT_BUILDING, main_node->stage_name(stage).c_str()));
        t_stages_done = t_total;
        if (!shot_path.empty() && stage >= 8 && !shot_b) {
            shot_b = true;
            _save_shot(shot_stem(shot_path) + "_build.png");
        }
        return;
    }

    // The renderer builds the view's programs a slice per frame beneath the screen: the
    // street shows once a frame had nothing left for later, so its first frames build none.
    if (tree()->stats().builds_deferred > 0 && t_total - t_stages_done < READY_WAIT_SEC) {
        t_last = t_total;
        return;
    }
    done = true;
    _show(100, "");
    log_out(strprintf("[boot] build finished: stages=%d frames=~%llu", stage,
                      (unsigned long long)tree()->frames_processed()));
    // Freed by the next update, so that this frame is drawn with the ready text on it.
    ui_leaving = ui;
    ui = nullptr;
    label = nullptr;
}

}  // namespace orv
