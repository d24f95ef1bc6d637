// The input stream: injected events through the App's delivery path, keyboard and pointer
// state, pointer capture, and a virtual gamepad through SDL's game-controller layer.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/app/app.h"
#include "engine/input/input.h"
#include "engine/ui/layer.h"

namespace orv {
namespace {

struct Recorder : Node {
    std::vector<InputEvent> seen;
    std::function<void(Recorder&, int)> script;
    int frame = 0;
    void on_input(InputEvent& ev) override { seen.push_back(ev); }
    void on_frame(double) override {
        if (script) script(*this, ++frame);
    }
};

TEST(InjectedInput, MultiTouchByFingerIndexTravelsTheRealPathToHandlersAndButtons) {
    Input::get().reset();
    auto rec = std::make_unique<Recorder>();
    Recorder* r = rec.get();
    UiLayer* layer = r->emplace_child<UiLayer>(1);
    auto* up = layer->emplace_child<Button>("▲", 40);
    up->set_position({500, 100});
    up->min_size = {96, 96};

    std::vector<std::string> checks;
    r->script = [&](Recorder& self, int frame) {
        Input& in = Input::get();
        if (frame == 1) {
            in.inject(touch_event(true, 0, {520, 120}));  // on the button
            in.inject(touch_event(true, 1, {50, 50}));    // elsewhere
            in.inject(pointer_motion_event({10, 10}, {4, -2}));
            in.inject(pad_axis_event(7, PadAxis::TriggerRight, 0.75f));
            EXPECT_TRUE(self.seen.empty());  // nothing arrives inside a frame
        } else if (frame == 2) {
            ASSERT_EQ(self.seen.size(), 4u);
            EXPECT_EQ(self.seen[0].finger, 0);
            EXPECT_EQ(self.seen[1].finger, 1);
            EXPECT_EQ(self.seen[2].relative, Vec2(4, -2));
            EXPECT_TRUE(in.is_finger_down(0));
            EXPECT_TRUE(in.is_finger_down(1));
            EXPECT_EQ(in.finger_position(1), Vec2(50, 50));
            EXPECT_EQ(in.pad_axis(7, PadAxis::TriggerRight), 0.75f);
            EXPECT_TRUE(up->is_held());  // the button got the touch the handler also saw
            in.inject(touch_event(false, 1, {50, 50}));
        } else if (frame == 3) {
            EXPECT_TRUE(in.is_finger_down(0));
            EXPECT_FALSE(in.is_finger_down(1));
            EXPECT_TRUE(up->is_held());
            in.inject(touch_event(false, 0, {530, 130}));
        } else if (frame == 4) {
            EXPECT_EQ(in.fingers_down(), std::vector<int>{});
            EXPECT_EQ(up->press_count, 1);
            EXPECT_EQ(self.seen.size(), 6u);
            checks.push_back("done");
        }
    };
    AppOptions o;
    o.headless = true;
    o.frames = 5;
    o.dt = 0.01;
    o.size = {640, 480};
    App app(o);
    EXPECT_EQ(app.run(std::move(rec)), 0);
    EXPECT_EQ(checks, std::vector<std::string>{"done"});
}

TEST(InputState, KeysByLetterAndArrowsPointerButtons) {
    Input& in = Input::get();
    in.reset();
    struct Step {
        InputEvent ev;
        uint32_t letter;
        Arrow arrow;
        bool letter_down, arrow_down;
    };
    const Step steps[] = {
        {key_event(true, 'w', 'w'), 'w', Arrow::Up, true, false},
        {key_event(true, KEY_UP, 0), 'w', Arrow::Up, true, true},
        {key_event(true, 'w', 'w', true), 'w', Arrow::Up, true, true},  // repeat
        {key_event(false, 'w', 'w'), 'w', Arrow::Up, false, true},
        {key_event(false, KEY_UP, 0), 'w', Arrow::Up, false, false},
        {key_event(true, KEY_LEFT, 0), 'a', Arrow::Left, false, true},
    };
    for (const Step& s : steps) {
        in.note(s.ev);
        EXPECT_EQ(in.is_letter_pressed(s.letter), s.letter_down);
        EXPECT_EQ(in.is_arrow_pressed(s.arrow), s.arrow_down);
    }
    in.note(pointer_button_event(true, 3, {5, 6}));
    EXPECT_TRUE(in.is_pointer_button_pressed(3));
    EXPECT_EQ(in.pointer_position(), Vec2(5, 6));
    in.note(pointer_button_event(false, 3, {7, 8}));
    EXPECT_FALSE(in.is_pointer_button_pressed(3));
    // A drag of a finger that is not down and a pad event for a bad axis change nothing.
    in.note(touch_drag_event(4, {1, 1}, {1, 1}));
    EXPECT_FALSE(in.is_finger_down(4));
    InputEvent bad = pad_axis_event(0, PadAxis::LeftX, 1.0f);
    bad.axis = 99;
    in.note(bad);
    EXPECT_EQ(in.pad_axis(0, PadAxis::LeftX), 0.0f);
    EXPECT_FALSE(in.pad_button(12345, PadButton::A));
    in.reset();
}

struct FakeCapture : PointerCaptureBackend {
    std::vector<bool> calls;
    bool refuse = false;
    bool set_captured(bool on) override {
        calls.push_back(on);
        return !(on && refuse);
    }
};

TEST(PointerCapture, CapturesThroughTheBackendAndReleasesEvenWhenFree) {
    Input& in = Input::get();
    FakeCapture fake;
    EXPECT_FALSE(in.capture_pointer());  // no backend: nothing to capture with
    in.set_pointer_backend(&fake);
    in.release_pointer();  // releasing a free pointer still makes it visible
    EXPECT_TRUE(in.capture_pointer());
    EXPECT_TRUE(in.pointer_captured());
    in.release_pointer();
    EXPECT_FALSE(in.pointer_captured());
    fake.refuse = true;
    EXPECT_FALSE(in.capture_pointer());
    EXPECT_FALSE(in.pointer_captured());
    EXPECT_EQ(fake.calls, (std::vector<bool>{false, true, false, true}));
    in.set_pointer_backend(nullptr);
}

// Pumps SDL and hands every game-controller event to the Input state as the App does.
std::vector<InputEvent> pump(SdlEventTranslator& tr) {
    std::vector<InputEvent> out;
    SDL_GameControllerUpdate();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_CONTROLLERDEVICEREMAPPED) Input::get().refresh_pad(ev.cdevice.which);
        InputEvent in;
        if (tr.translate(ev, in)) {
            Input::get().note(in);
            out.push_back(in);
        }
    }
    return out;
}

TEST(VirtualGamepad, ConnectsMapsReadsAxesAndDisconnects) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    Input::get().reset();
    SdlEventTranslator tr;
    pump(tr);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    std::vector<InputEvent> evs = pump(tr);
    ASSERT_FALSE(evs.empty());
    EXPECT_EQ(evs[0].type, InputType::PadConnection);
    EXPECT_TRUE(evs[0].pressed);
    int dev = evs[0].device;

    std::vector<PadInfo> pads = Input::get().pads();
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].device, dev);
    EXPECT_FALSE(pads[0].name.empty());
    EXPECT_EQ(pads[0].guid.size(), 32u);

    SDL_Joystick* joy = SDL_JoystickFromInstanceID(dev);
    ASSERT_NE(joy, nullptr);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, -16384);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump(tr);
    Input& in = Input::get();
    EXPECT_TRUE(in.pad_button(dev, PadButton::A));
    EXPECT_FALSE(in.pad_button(dev, PadButton::B));
    EXPECT_NEAR(in.pad_axis(dev, PadAxis::LeftX), -0.5f, 1e-3);
    EXPECT_NEAR(in.pad_axis(dev, PadAxis::TriggerRight), 1.0f, 1e-3);
    EXPECT_NEAR(Gamepads::get().read_axis(dev, int(PadAxis::LeftX)), -0.5f, 1e-3);

    // A mapping that swaps the bottom and right face buttons holds at once.
    std::string mapping = pads[0].guid +
                          ",Swapped Pad,a:b1,b:b0,x:b2,y:b3,back:b4,guide:b5,start:b6,"
                          "leftstick:b7,rightstick:b8,leftshoulder:b9,rightshoulder:b10,"
                          "dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,lefty:a1,"
                          "rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
    ASSERT_TRUE(in.add_pad_mapping(mapping));
    EXPECT_FALSE(in.pad_button(dev, PadButton::A));
    EXPECT_TRUE(in.pad_button(dev, PadButton::B));
    pump(tr);
    EXPECT_EQ(Gamepads::get().name(dev), "Swapped Pad");
    EXPECT_TRUE(in.pad_button(dev, PadButton::B));
    EXPECT_NEAR(in.pad_axis(dev, PadAxis::LeftX), -0.5f, 1e-3);

    EXPECT_FALSE(in.add_pad_mapping("not a mapping"));

    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    evs = pump(tr);
    bool disconnected = false;
    for (const InputEvent& e : evs)
        if (e.type == InputType::PadConnection && !e.pressed && e.device == dev)
            disconnected = true;
    EXPECT_TRUE(disconnected);
    EXPECT_TRUE(in.pads().empty());
    EXPECT_EQ(in.pad_axis(dev, PadAxis::TriggerRight), 0.0f);
    EXPECT_FALSE(in.pad_button(dev, PadButton::B));
    Gamepads::get().close_all();
    SDL_Quit();
}

TEST(VirtualGamepad, TwoPadsListInConnectionOrderAndTheSecondRemainsWhenTheFirstGoes) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    Input::get().reset();
    SdlEventTranslator tr;
    int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    pump(tr);
    int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    pump(tr);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    std::vector<PadInfo> pads = Input::get().pads();
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_LT(pads[0].device, pads[1].device);
    int kept = pads[1].device;
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(kept), SDL_CONTROLLER_AXIS_LEFTX, 32767);
    ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0);
    pump(tr);
    pads = Input::get().pads();
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].device, kept);
    EXPECT_NEAR(Input::get().pad_axis(kept, PadAxis::LeftX), 1.0f, 1e-3);
    Gamepads::get().close_all();
    SDL_Quit();
}

}  // namespace
}  // namespace orv
