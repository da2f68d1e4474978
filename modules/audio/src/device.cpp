#include "device.h"

#include "mixer.h"

namespace vemora::audio {
namespace {

// About 12 ms per callback (512 frames at 44.1 and 48 kHz): a stream started
// waits up to one callback before it sounds, and a freed one falls silent
// within one; still well above what mixing a callback costs.
Uint16 bufferFramesFor(uint32_t rate) {
  Uint16 frames = 256;
  while (frames < 4096 && uint32_t{frames} * 2 <= rate / 80) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

// Owns one reference to SDL's audio subsystem.
struct AudioSubsystem {
  bool held = init();
  static bool init() {
    // SDL would otherwise take SIGINT and SIGTERM from the host program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  ~AudioSubsystem() {
    if (held) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

}  // namespace

std::unique_ptr<OutputDevice> OutputDevice::open(int index, uint32_t rate, Fill fill, void* user) {
  if (index < -1 || rate == 0 || rate > 384000) return nullptr;
  AudioSubsystem subsystem;
  if (!subsystem.held) return nullptr;
  const char* name = nullptr;
  if (index >= 0) {
    name = SDL_GetAudioDeviceName(index, 0);
    if (name == nullptr) return nullptr;
  }
  std::unique_ptr<OutputDevice> device(new OutputDevice());
  device->fill_ = fill;
  device->user_ = user;
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(rate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(mixChannels);
  wanted.samples = bufferFramesFor(rate);
  wanted.callback = &OutputDevice::callback;
  wanted.userdata = device.get();
  SDL_AudioSpec obtained{};
  // A different rate is fine (streams are resampled to it); format and
  // channels stay as asked, SDL converts them for the card if needed.
  device->id_ = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device->id_ == 0 || obtained.freq <= 0) return nullptr;
  device->rate_ = static_cast<uint32_t>(obtained.freq);
  device->bufferFrames_ = obtained.samples;
  subsystem.held = false;  // the device keeps the subsystem until it closes
  return device;
}

OutputDevice::~OutputDevice() {
  if (id_ != 0) {
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void OutputDevice::start() { SDL_PauseAudioDevice(id_, 0); }

void SDLCALL OutputDevice::callback(void* self, Uint8* stream, int bytes) {
  const auto& device = *static_cast<OutputDevice*>(self);
  const auto samples = static_cast<size_t>(bytes) / sizeof(int16_t);
  device.fill_(device.user_, std::span<int16_t>(reinterpret_cast<int16_t*>(stream), samples));
}

}  // namespace vemora::audio
