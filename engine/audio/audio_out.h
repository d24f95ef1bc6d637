// The process's sound output: one SDL audio device, opened once, playing one Mixer. The
// game writes targets into mixer() every frame whether or not a device is open, so code
// that makes sound never needs to know if anyone can hear it.
//
//   AudioOut::get().open();              // App::start, when the game asks for sound
//   Mixer& mix = AudioOut::get().mixer();
//   AudioOut::get().close();             // App::shutdown, before SDL quits
//
// No device is opened with SDL_AUDIODRIVER=dummy, nor when SDL has no audio driver or
// device; the game then runs silent and open() says so once on standard error. With
// SDL_AUDIODRIVER=disk (and SDL_DISKAUDIOFILE=out.raw) the mix is written to a file as
// raw 32-bit float stereo at SAMPLE_RATE, for looking at a recording.
#pragma once

#include <string>

#include "engine/audio/mixer.h"

namespace orv {

class AudioOut {
  public:
    static constexpr int SAMPLE_RATE = 48000;
    static constexpr int BUFFER_FRAMES = 1024;  // ~21 ms: short enough to follow the frames

    static AudioOut& get();

    Mixer& mixer() { return mixer_; }
    // Opens the device and starts playing; false (and a line on standard error, once per
    // process) when the game runs silent. A second call while open does nothing.
    bool open();
    void close();
    bool is_open() const { return device_ != 0; }
    const std::string& driver() const { return driver_; }  // "" until open() found one

  private:
    AudioOut() : mixer_(SAMPLE_RATE) {}
    Mixer mixer_;
    unsigned device_ = 0;
    bool told_silent_ = false;
    std::string driver_;
};

}  // namespace orv
