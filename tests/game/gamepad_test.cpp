// Which pad drives and the shipped mappings: the mapping file missing, damaged or holding
// other things than texts, a mapping made for another platform, and two virtual pads (SDL's
// virtual joysticks, real pads to the game) with the hand-over when the first is unplugged.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/app/sdl_events.h"
#include "engine/input/gamepads.h"
#include "tests/game/ui_world_fixture.h"

namespace orv {
namespace {

using orv_test::UiWorld;

int count_of(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(PadMappingPlatform, ReadsTheWholePlatformField) {
    EXPECT_EQ(pad_mapping_platform("0300,Pad,a:b0,platform:Linux,"), "Linux");
    EXPECT_EQ(pad_mapping_platform("0300,Pad,a:b0,platform:Mac OS X"), "Mac OS X");
    EXPECT_EQ(pad_mapping_platform("0300,Pad,a:b0,"), "");
    // A name is not a field, however it reads.
    EXPECT_EQ(pad_mapping_platform("0300,platform:Windows,a:b0,"), "");
    EXPECT_TRUE(pad_mapping_fits_platform("0300,Pad,a:b0,"));
    EXPECT_TRUE(pad_mapping_fits_platform("0300,Pad,a:b0,platform:" + pad_platform_name() + ","));
    EXPECT_FALSE(pad_mapping_fits_platform("0300,Pad,a:b0,platform:Nowhere,"));
}

class Gamepad : public UiWorld {
  protected:
    void SetUp() override {
        UiWorld::SetUp();
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        pump();
    }
    void TearDown() override {
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        Gamepads::get().close_all();
        UiWorld::TearDown();
        SDL_Quit();
    }
    // SDL's events to the tree (once there is one) the way the App delivers them; returns
    // what went to standard output.
    std::string pump() {
        testing::internal::CaptureStdout();
        SDL_GameControllerUpdate();
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_CONTROLLERDEVICEREMAPPED) Input::get().refresh_pad(ev.cdevice.which);
            InputEvent in;
            if (!tr.translate(ev, in)) continue;
            if (tree)
                deliver_input(*tree, in);
            else
                Input::get().note(in);
        }
        return testing::internal::GetCapturedStdout();
    }
    int attach() {
        int i = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(i, 0) << SDL_GetError();
        return i;
    }
    void write_mappings(const std::string& text) {
        std::filesystem::create_directories(dir + "/root/assets/pads");
        std::ofstream(dir + "/root/assets/pads/mappings.json") << text;
    }
    SdlEventTranslator tr;
};

// A mapping in SDL's form for a made-up GUID: the database takes it whether or not a pad has
// that GUID.
std::string mapping(const std::string& guid, const std::string& name, const std::string& extra) {
    return guid + "," + name + ",a:b0,b:b1,leftx:a0,lefty:a1," + extra;
}

TEST_F(Gamepad, MappingFilesThatAddNothing) {
    struct Case {
        const char* what;
        const char* text;  // null: no file
    } cases[] = {{"missing", nullptr},
                 {"empty", ""},
                 {"an object", R"({"m": "03000000790000000600000010010000,X,a:b0,"})"},
                 {"a number", "42"},
                 {"not JSON", "[\"030000007900\", "}};
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir + "/root/assets/pads");
        if (c.text) write_mappings(c.text);
        clear_resource_cache();
        World w;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        w._pad_load_mappings();
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(err, "") << c.what;
    }
}

TEST_F(Gamepad, OnlyTextsForThisPlatformAreAdded) {
    const std::string here = mapping("03000000aa0000000100000000000000", "Here Pad",
                                     "platform:" + pad_platform_name() + ",");
    const std::string plain = mapping("03000000bb0000000100000000000000", "Plain Pad", "");
    const std::string elsewhere =
        mapping("03000000aa0000000100000000000000", "Other OS Pad", "platform:Nowhere OS,");
    Json doc = Json::array({17, here, elsewhere, plain, Json::object()});
    write_mappings(doc.dump());
    World w;
    testing::internal::CaptureStdout();
    w._pad_load_mappings();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[pad] mapping override: " + here.substr(0, 40) +
                       "\n"
                       "[pad] mapping skipped, made for Nowhere OS: " +
                       elsewhere.substr(0, 40) +
                       "\n"
                       "[pad] mapping override: " +
                       plain.substr(0, 40) + "\n");
    // The other platform's mapping did not replace this one's for the same GUID.
    char* m = SDL_GameControllerMappingForGUID(
        SDL_JoystickGetGUIDFromString("03000000aa0000000100000000000000"));
    ASSERT_NE(m, nullptr);
    EXPECT_NE(std::string(m).find("Here Pad"), std::string::npos) << m;
    SDL_free(m);
}

TEST_F(Gamepad, AShippedMappingAppliesToAPadAlreadyConnected) {
    attach();
    pump();
    std::vector<PadInfo> pads = Input::get().pads();
    ASSERT_EQ(pads.size(), 1u);
    // Swaps the bottom and right face buttons; the name shows it took.
    std::string m = pads[0].guid +
                    ",Remapped Pad,a:b1,b:b0,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                    "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,"
                    "dpleft:b13,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,"
                    "righttrigger:a5,";
    write_mappings(Json::array({m}).dump());
    World* w = make_world();  // stage 19 loads the file, then scans
    EXPECT_EQ(count_of(entry_out, "[pad] mapping override: " + m.substr(0, 40)), 1) << entry_out;
    EXPECT_EQ(Gamepads::get().name(w->pad_id), "Remapped Pad");
    EXPECT_NE(entry_out.find("[pad] Remapped Pad guid="), std::string::npos) << entry_out;
}

TEST_F(Gamepad, FirstConnectedPadDrivesAndUnpluggingHandsOverAtOnce) {
    // No pad: none, and the pad line reads zeros.
    World* w = make_world();
    EXPECT_EQ(w->pad_id, 0);
    EXPECT_EQ(w->pad_desc, "none");
    EXPECT_NE(entry_out.find("[pad] none\n"), std::string::npos);
    frames(12);
    EXPECT_EQ(w->pad_label->get_text(), "pad none  stick/trig 0.00/0.00");

    int first = attach();
    std::string out = pump();
    std::vector<PadInfo> pads = Input::get().pads();
    ASSERT_EQ(pads.size(), 1u);
    const int a = pads[0].device;
    EXPECT_NE(out.find("[pad] connected device=" + std::to_string(a) + " name=" + pads[0].name),
              std::string::npos)
        << out;
    attach();
    out = pump();
    pads = Input::get().pads();
    ASSERT_EQ(pads.size(), 2u);
    const int b = pads[1].device;
    EXPECT_EQ(w->pad_id, a);
    EXPECT_EQ(w->pad_desc, pads[0].name + " guid=" + pads[0].guid + " pads=2");
    EXPECT_NE(out.find("[pad] " + w->pad_desc + "\n"), std::string::npos) << out;

    // The second pad's trigger does nothing while the first drives.
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(b), SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                               32767);
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(b), SDL_CONTROLLER_AXIS_LEFTX, -16384);
    pump();
    frames(1);
    EXPECT_EQ(w->car_speed, 0.0);

    ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0);
    out = pump();
    EXPECT_NE(out.find("[pad] disconnected device=" + std::to_string(a) + " name=-\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(w->pad_id, b);
    EXPECT_EQ(w->pad_desc, pads[1].name + " guid=" + pads[1].guid + " pads=1");
    frames(1);
    EXPECT_GT(w->car_speed, 0.0);  // the pad left in the list drives at once
    frames(10);                    // to the next 12th frame
    EXPECT_EQ(w->pad_label->get_text(), "pad " + w->pad_desc + "  stick/trig -0.50/1.00");
}

TEST_F(Gamepad, ConnectionsAreNotFollowedBeforeStage19ButItsScanFindsThem) {
    setenv("STAGED", "1", 1);
    World* w = make_world();
    attach();
    std::string out = pump();
    EXPECT_EQ(out.find("[pad]"), std::string::npos) << out;
    EXPECT_EQ(w->pad_desc, "none");
    testing::internal::CaptureStdout();
    w->_run_stage(19);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(w->pad_desc, "none");
    EXPECT_NE(out.find("[pad] " + w->pad_desc), std::string::npos);
    EXPECT_EQ(w->pad_id, Input::get().pads().at(0).device);
}

}  // namespace
}  // namespace orv
