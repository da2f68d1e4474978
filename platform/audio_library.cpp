#include "platform/audio_library.h"

#include "platform/module_names.h"
#include "platform/binding.h"

namespace vemora::platform::audio {
namespace {

ModuleLibrary& library() {
  static ModuleLibrary* module = new ModuleLibrary(std::string(kAudioModuleFile));  // never unloaded
  return *module;
}

}  // namespace

#define P(...) (__VA_ARGS__)

VEMORA_BOUND_FORWARDER(Audio_Init, P(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid),
                       P(device, freq, flags, window, clsid))
VEMORA_BOUND_FORWARDER(Audio_Free, P(), P())
VEMORA_BOUND_FORWARDER(Audio_StreamCreateFile,
                       P(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags),
                       P(mem, file, offset, length, flags))
VEMORA_BOUND_FORWARDER(Audio_StreamCreateURL,
                       P(const char* url, uint32_t offset, uint32_t flags, AudioDownloadProc* proc, void* user),
                       P(url, offset, flags, proc, user))
VEMORA_BOUND_FORWARDER(Audio_ChannelPlay, P(AudioStream stream, int restart), P(stream, restart))
VEMORA_BOUND_FORWARDER(Audio_ChannelPause, P(AudioStream stream), P(stream))
VEMORA_BOUND_FORWARDER(Audio_ChannelStop, P(AudioStream stream), P(stream))
VEMORA_BOUND_FORWARDER(Audio_ChannelIsActive, P(AudioStream stream), P(stream))
VEMORA_BOUND_FORWARDER(Audio_ChannelGetPosition, P(AudioStream stream, uint32_t mode), P(stream, mode))
VEMORA_BOUND_FORWARDER(Audio_ChannelSetPosition, P(AudioStream stream, uint64_t position, uint32_t mode),
                       P(stream, position, mode))
VEMORA_BOUND_FORWARDER(Audio_ChannelGetLength, P(AudioStream stream, uint32_t mode), P(stream, mode))
VEMORA_BOUND_FORWARDER(Audio_ChannelBytes2Seconds, P(AudioStream stream, uint64_t position), P(stream, position))
VEMORA_BOUND_FORWARDER(Audio_ChannelSeconds2Bytes, P(AudioStream stream, double seconds), P(stream, seconds))
VEMORA_BOUND_FORWARDER(Audio_StreamFree, P(AudioStream stream), P(stream))
VEMORA_BOUND_FORWARDER(Audio_SetVolume, P(float volume), P(volume))
VEMORA_BOUND_FORWARDER(Audio_GetVolume, P(), P())
VEMORA_BOUND_FORWARDER(Audio_SetConfig, P(uint32_t option, uint32_t value), P(option, value))

}  // namespace vemora::platform::audio
