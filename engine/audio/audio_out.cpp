#include "engine/audio/audio_out.h"

#include <SDL.h>

#include <cstring>

#include "engine/core/log.h"

namespace orv {

namespace {

void SDLCALL fill(void* user, Uint8* stream, int len) {
    auto* mix = static_cast<Mixer*>(user);
    mix->render(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

}  // namespace

AudioOut& AudioOut::get() {
    static AudioOut out;
    return out;
}

bool AudioOut::open() {
    if (device_ != 0) return true;
    auto silent = [this](const std::string& why, bool warn) {
        if (!told_silent_) {
            // Not being able to play is not an error worth a warning when it was asked for.
            if (warn)
                log_warning("no sound: " + why);
            else
                log_err("no sound: " + why);
        }
        told_silent_ = true;
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return silent(std::string("SDL audio unavailable (") + SDL_GetError() + ")", true);
    const char* drv = SDL_GetCurrentAudioDriver();
    driver_ = drv ? drv : "";
    if (driver_ == "dummy") {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent("the audio driver is dummy", false);
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof(want));
    want.freq = SAMPLE_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = BUFFER_FRAMES;
    want.callback = fill;
    want.userdata = &mixer_;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the hardware wants, so the mixer always
    // renders float stereo at SAMPLE_RATE.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        std::string why = std::string("no audio device (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent(why, true);
    }
    device_ = dev;
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

void AudioOut::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace orv
