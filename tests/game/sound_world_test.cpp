// The World's sound hook: without a device nothing happens at all (harness and headless
// runs stay as they were); with one (SDL's disk driver, writing to a file) the World's
// frames reach the voices, a hit knocks, and M mutes, unmutes and remembers it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "engine/app/options.h"
#include "engine/audio/audio_out.h"
#include "engine/io/config_file.h"
#include "game/sound.h"
#include "tests/game/ui_world_fixture.h"

namespace orv {
namespace {

using SoundWorld = orv_test::UiWorld;

InputEvent key_m() {
    InputEvent ev;
    ev.type = InputType::Key;
    ev.pressed = true;
    ev.unicode = 'm';
    ev.keycode = 'm';
    return ev;
}

TEST_F(SoundWorld, WithoutADeviceTheWorldMakesNoSoundAndWritesNoFile) {
    ASSERT_FALSE(AudioOut::get().is_open());
    World* w = make_world();
    frames(10);
    send(key_m());
    frames(2);
    EXPECT_EQ(w->_sound, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir + "/user/sound.cfg"));
    EXPECT_EQ(AudioOut::get().mixer().voice_count(), 0);
}

TEST_F(SoundWorld, WithADeviceFramesReachTheVoicesAndMRemembersTheChoice) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/out.raw").c_str(), 1);
    ASSERT_TRUE(AudioOut::get().open());
    EXPECT_EQ(AudioOut::get().driver(), "disk");

    World* w = make_world();
    w->_add_blocker(Vec3(0.0f, 0.0f, 34.0f), 2.0, 0.5);  // 3 m ahead of the car
    frames(2);
    ASSERT_NE(w->_sound, nullptr);
    EXPECT_FALSE(w->_sound->muted());
    w->touch_up = true;
    frames(90);  // drives into the block
    EXPECT_GE(w->_sound->knocks(), 1);

    std::string path = dir + "/user/sound.cfg";
    testing::internal::CaptureStderr();
    send(key_m());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(w->_sound->muted());
    EXPECT_TRUE(AudioOut::get().mixer().muted());
    EXPECT_TRUE(read_sound_muted(path));
    EXPECT_NE(said.find("sound muted"), std::string::npos);
    InputEvent repeat = key_m();
    repeat.echo = true;
    send(repeat);  // a held key does not flip it back and forth
    EXPECT_TRUE(w->_sound->muted());
    send(key_m());
    EXPECT_FALSE(w->_sound->muted());
    EXPECT_FALSE(read_sound_muted(path));
    // Its own file, one key: the settings file is none of its business.
    ConfigFile cfg;
    ASSERT_TRUE(cfg.load(path).ok());
    ASSERT_EQ(cfg.sections().size(), 1u);
    EXPECT_EQ(cfg.sections()[0].entries.size(), 1u);

    tree.reset();
    AudioOut::get().close();
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_GT(std::filesystem::file_size(dir + "/out.raw"), 0u);
}

// --mute wins over the file; without it the file's choice holds.
TEST_F(SoundWorld, StartsMutedByTheOptionOrByTheRememberedChoice) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/out.raw").c_str(), 1);
    ASSERT_TRUE(AudioOut::get().open());
    const AppOptions saved = app_options();
    struct Case {
        bool option, file, want;
    } cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        AppOptions o = saved;
        o.mute = c.option;
        set_app_options(o);
        ASSERT_EQ(write_sound_muted(dir + "/user/sound.cfg", c.file), 0);
        World* w = make_world();
        frames(1);
        ASSERT_NE(w->_sound, nullptr);
        EXPECT_EQ(w->_sound->muted(), c.want) << c.option << c.file;
        EXPECT_EQ(AudioOut::get().mixer().muted(), c.want);
    }
    set_app_options(saved);
    tree.reset();
    AudioOut::get().close();
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(SoundWorld, DummyDriverRunsSilentAndSaysSoOnce) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AudioOut::get().open());
    EXPECT_FALSE(AudioOut::get().open());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no sound"), std::string::npos);
    EXPECT_EQ(said.find("no sound"), said.rfind("no sound"));
}

}  // namespace
}  // namespace orv
