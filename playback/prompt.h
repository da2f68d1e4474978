#pragma once
// The spoken prompts: the greeting when the main window opens and the
// farewell when it closes. A text-to-audio endpoint speaks the text; the
// prompt player plays its answer as a network stream, and the prompt routine
// holds the calling thread until it has sounded.
//
// Threads: the GUI thread; it is blocked for the whole prompt, within the
// bounds of PromptLimits.

#include <chrono>
#include <string>
#include <string_view>

#include "playback/audio_player.h"

namespace vemora {

inline constexpr std::string_view kGreeting = "欢迎使用文字转语音软件。";
inline constexpr std::string_view kFarewell = "期待你的再次使用。";

// The endpoint's address when the setting is not given: the local server
// vemora-serve at its default port.
inline constexpr std::string_view kDefaultPromptUrl = "http://127.0.0.1:8719";

// How long a prompt may hold the thread.
struct PromptLimits {
  std::chrono::milliseconds connect{3000};  // making the connection
  std::chrono::milliseconds fetch{10000};   // the endpoint's whole answer
  std::chrono::milliseconds sound{60000};   // the prompt's playing, then it is freed
  std::chrono::milliseconds poll{200};      // how often the end is looked for
};

enum class PromptOutcome {
  notOpened,  // no playable answer (unreachable, no answer in time, not audio)
  played,     // played to its end
  cutShort,   // still sounding when the sound bound ran out
};

// The endpoint's base URL (scheme, host and port): the environment variable
// VEMORA_PROMPT_URL, else kDefaultPromptUrl. A trailing "/" is dropped.
std::string PromptBaseUrl();

// The request for `utf8Text`: baseUrl + "/text2audio?lan=zh&pid=101&ie=UTF-8&text="
// + the text percent-encoded + "&spd=6".
std::string PromptRequestUrl(std::string_view baseUrl, std::string_view utf8Text);

// The prompt routine: Init on `player` (every time; its result does not
// matter), opens the request as a stream, plays it and waits, polling, until
// it has ended or the sound bound has passed, then frees it. A prompt that
// does not open is skipped silently.
PromptOutcome SpeakPrompt(AudioPlayer& player, std::string_view utf8Text, std::string_view baseUrl,
                          const PromptLimits& limits = {});

}  // namespace vemora
