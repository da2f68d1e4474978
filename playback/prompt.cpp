#include "playback/prompt.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <thread>

#include "platform/audio_library.h"
#include "playback/percent_encoding.h"

namespace vemora {
namespace {

uint32_t clampedMilliseconds(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return 1;  // 0 would mean "the library's default"
  if (duration.count() > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(duration.count());
}

// Bounds the library's fetch of the prompt, and gives the defaults back after.
class FetchBounds {
 public:
  explicit FetchBounds(const PromptLimits& limits) {
    platform::audio::Audio_SetConfig(AUDIO_CONFIG_NET_CONNECT_TIMEOUT, clampedMilliseconds(limits.connect));
    platform::audio::Audio_SetConfig(AUDIO_CONFIG_NET_TIMEOUT, clampedMilliseconds(limits.fetch));
  }
  ~FetchBounds() {
    platform::audio::Audio_SetConfig(AUDIO_CONFIG_NET_CONNECT_TIMEOUT, 0);
    platform::audio::Audio_SetConfig(AUDIO_CONFIG_NET_TIMEOUT, 0);
  }
  FetchBounds(const FetchBounds&) = delete;
  FetchBounds& operator=(const FetchBounds&) = delete;
};

}  // namespace

std::string PromptBaseUrl() {
  const char* setting = std::getenv("VEMORA_PROMPT_URL");
  std::string url = setting != nullptr && setting[0] != '\0' ? setting : std::string(kDefaultPromptUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string PromptRequestUrl(std::string_view baseUrl, std::string_view utf8Text) {
  // The text goes as UTF-8, percent-encoded: raw bytes are not valid in a URL.
  return std::string(baseUrl) + "/text2audio?lan=zh&pid=101&ie=UTF-8&text=" + percentEncoded(utf8Text) + "&spd=6";
}

PromptOutcome SpeakPrompt(AudioPlayer& player, std::string_view utf8Text, std::string_view baseUrl,
                          const PromptLimits& limits) {
  // Normally refused (output is open already); done before every prompt all the same.
  player.Init();
  const std::string url = PromptRequestUrl(baseUrl, utf8Text);
  AudioStream stream = 0;
  {
    const FetchBounds bounds(limits);
    stream = player.StreamCreate({}, {}, url);
  }
  if (stream == 0) return PromptOutcome::notOpened;

  PromptOutcome outcome = PromptOutcome::played;
  player.Play(stream);
  const auto giveUpAt = std::chrono::steady_clock::now() + limits.sound;
  while (player.IsActive(stream) != 0) {
    if (std::chrono::steady_clock::now() >= giveUpAt) {
      outcome = PromptOutcome::cutShort;
      break;
    }
    std::this_thread::sleep_for(limits.poll);
  }
  player.StreamFree(stream);
  return outcome;
}

}  // namespace vemora
