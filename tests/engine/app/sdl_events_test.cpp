#include "engine/app/sdl_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(FingerIndices, NewFingerTakesLowestFreeIndex) {
    FingerIndices f;
    EXPECT_EQ(f.press(9001), 0);
    EXPECT_EQ(f.press(42), 1);
    EXPECT_EQ(f.press(7), 2);
    EXPECT_EQ(f.press(42), 1);  // already down: same index, no new slot
    EXPECT_EQ(f.release(9001), 0);
    EXPECT_EQ(f.find(9001), -1);
    EXPECT_EQ(f.press(5), 0);  // reuses the freed slot
    EXPECT_EQ(f.release(42), 1);
    EXPECT_EQ(f.release(42), -1);  // lifting twice is not a second release
    EXPECT_EQ(f.find(7), 2);
    EXPECT_EQ(f.press(6), 1);
}

TEST(SdlEvents, UnicodeFromKeycode) {
    struct Case {
        int32_t key;
        uint32_t unicode;
    };
    const Case cases[] = {
        {SDLK_a, 'a'},     {'Q', 'q'},        {SDLK_z, 'z'},       {SDLK_1, '1'},
        {SDLK_SPACE, ' '}, {SDLK_COMMA, ','}, {0xe9, 0xe9},  // é keeps its code point
        {SDLK_RETURN, 0},  {SDLK_ESCAPE, 0},  {SDLK_BACKSPACE, 0}, {SDLK_TAB, 0},
        {SDLK_DELETE, 0},  {SDLK_UP, 0},      {SDLK_F1, 0},        {SDLK_LSHIFT, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(unicode_from_keycode(c.key), c.unicode) << c.key;
}

SDL_Event key_event(Uint32 type, SDL_Keycode sym, int repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = Uint8(repeat);
    return e;
}

SDL_Event finger_event(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = 0.1f;
    e.tfinger.dy = -0.5f;
    return e;
}

TEST(SdlEvents, Keys) {
    SdlEventTranslator t;
    InputEvent in;
    ASSERT_TRUE(t.translate(key_event(SDL_KEYDOWN, SDLK_w, 1), in));
    EXPECT_EQ(in.type, InputType::Key);
    EXPECT_TRUE(in.pressed);
    EXPECT_TRUE(in.echo);
    EXPECT_EQ(in.unicode, uint32_t('w'));
    EXPECT_EQ(in.keycode, SDLK_w);
    ASSERT_TRUE(t.translate(key_event(SDL_KEYUP, SDLK_LEFT, 0), in));
    EXPECT_FALSE(in.pressed);
    EXPECT_FALSE(in.echo);
    EXPECT_EQ(in.unicode, 0u);
}

TEST(SdlEvents, MouseIsScaledToViewPixelsAndTouchMouseIsDropped) {
    SdlEventTranslator t;
    t.set_sizes({2560, 1440}, {1280, 720});  // a high-density screen
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 100;
    e.button.y = 50;
    InputEvent in;
    ASSERT_TRUE(t.translate(e, in));
    EXPECT_EQ(in.type, InputType::PointerButton);
    EXPECT_TRUE(in.pressed);
    EXPECT_EQ(in.button, 3);
    EXPECT_EQ(in.position, Vec2(200.0f, 100.0f));

    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 10;
    m.motion.y = 20;
    m.motion.xrel = -3;
    m.motion.yrel = 4;
    ASSERT_TRUE(t.translate(m, in));
    EXPECT_EQ(in.type, InputType::PointerMotion);
    EXPECT_EQ(in.position, Vec2(20.0f, 40.0f));
    EXPECT_EQ(in.relative, Vec2(-6.0f, 8.0f));

    m.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(t.translate(m, in));
    e.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(t.translate(e, in));
}

TEST(SdlEvents, FingersGetIndicesAndPixelPositions) {
    SdlEventTranslator t;
    t.set_sizes({800, 600}, {800, 600});
    InputEvent in;
    ASSERT_TRUE(t.translate(finger_event(SDL_FINGERDOWN, 77, 0.5f, 0.25f), in));
    EXPECT_EQ(in.type, InputType::TouchPress);
    EXPECT_TRUE(in.pressed);
    EXPECT_EQ(in.finger, 0);
    EXPECT_EQ(in.position, Vec2(400.0f, 150.0f));

    ASSERT_TRUE(t.translate(finger_event(SDL_FINGERDOWN, 78, 1.0f, 1.0f), in));
    EXPECT_EQ(in.finger, 1);
    EXPECT_EQ(in.position, Vec2(800.0f, 600.0f));

    ASSERT_TRUE(t.translate(finger_event(SDL_FINGERMOTION, 78, 0.9f, 0.5f), in));
    EXPECT_EQ(in.type, InputType::TouchDrag);
    EXPECT_EQ(in.finger, 1);
    EXPECT_EQ(in.relative, Vec2(80.0f, -300.0f));

    ASSERT_TRUE(t.translate(finger_event(SDL_FINGERUP, 77, 0.5f, 0.25f), in));
    EXPECT_FALSE(in.pressed);
    EXPECT_EQ(in.finger, 0);

    // Motion or release of a finger that never went down (pressed before start-up).
    EXPECT_FALSE(t.translate(finger_event(SDL_FINGERMOTION, 77, 0.5f, 0.5f), in));
    EXPECT_FALSE(t.translate(finger_event(SDL_FINGERUP, 99, 0.5f, 0.5f), in));
}

TEST(SdlEvents, OtherEventsAreNotInput) {
    SdlEventTranslator t;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    InputEvent in;
    EXPECT_FALSE(t.translate(e, in));
}

}  // namespace
}  // namespace orv
