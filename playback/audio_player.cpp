#include "playback/audio_player.h"

#include <filesystem>
#include <system_error>

#include "modules/module_images.h"
#include "platform/audio_library.h"
#include "platform/module_files.h"
#include "platform/module_names.h"

namespace vemora {
namespace lib = platform::audio;

AudioPlayer::AudioPlayer() {
  platform::installModule(platform::kAudioModuleFile, modules::audioImage(), modules::imageMark());
}

int AudioPlayer::Init(int device, int frequency, int flags, int window) {
  return lib::Audio_Init(device, static_cast<uint32_t>(frequency), static_cast<uint32_t>(flags),
                         reinterpret_cast<void*>(static_cast<intptr_t>(window)), nullptr);
}

int AudioPlayer::Free() { return lib::Audio_Free(); }

AudioStream AudioPlayer::StreamCreate(const std::string& fileName, std::span<const std::byte> data,
                                      const std::string& url, int32_t offset) {
  if (fileName.empty() && data.empty() && url.empty()) return 0;
  // Offsets are widened with their sign, as the library's 64-bit fields expect.
  const auto wideOffset = static_cast<uint64_t>(static_cast<int64_t>(offset));
  std::error_code ec;
  if (!fileName.empty() && std::filesystem::is_regular_file(fileName, ec)) {
    return lib::Audio_StreamCreateFile(0, fileName.c_str(), wideOffset, 0, 0);
  }
  if (!data.empty()) {
    return lib::Audio_StreamCreateFile(1, data.data(), wideOffset, data.size(), 0);
  }
  if (!url.empty()) {
    return lib::Audio_StreamCreateURL(url.c_str(), static_cast<uint32_t>(offset), 0, nullptr, nullptr);
  }
  return 0;
}

int AudioPlayer::Play(AudioStream stream, int restart) {
  if (stream == 0) return 0;
  return lib::Audio_ChannelPlay(stream, restart);
}

int AudioPlayer::Pause(AudioStream stream) { return lib::Audio_ChannelPause(stream); }
int AudioPlayer::Stop(AudioStream stream) { return lib::Audio_ChannelStop(stream); }
uint64_t AudioPlayer::GetPosition(AudioStream stream) { return lib::Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE); }
int AudioPlayer::SetPosition(AudioStream stream, uint64_t position) {
  return lib::Audio_ChannelSetPosition(stream, position, AUDIO_POS_BYTE);
}
uint64_t AudioPlayer::GetLength(AudioStream stream) { return lib::Audio_ChannelGetLength(stream, AUDIO_POS_BYTE); }
uint32_t AudioPlayer::IsActive(AudioStream stream) { return lib::Audio_ChannelIsActive(stream); }
int AudioPlayer::StreamFree(AudioStream stream) { return lib::Audio_StreamFree(stream); }
int AudioPlayer::SetVolume(float volume) { return lib::Audio_SetVolume(volume); }
float AudioPlayer::GetVolume() { return lib::Audio_GetVolume(); }
double AudioPlayer::Bytes2Seconds(AudioStream stream, uint64_t position) {
  return lib::Audio_ChannelBytes2Seconds(stream, position);
}
uint64_t AudioPlayer::Seconds2Bytes(AudioStream stream, double seconds) {
  return lib::Audio_ChannelSeconds2Bytes(stream, seconds);
}

int AudioPlayer::ColourComponent(uint32_t colour, int selector) {
  if (selector < 1 || selector > 3) return 0;
  return static_cast<int>((colour >> (8 * (selector - 1))) & 0xFFu);
}

}  // namespace vemora
