#pragma once
// Collecting the audio of one session's text from the speech library: the
// one fetch loop every caller of the library shares.

#include <cstddef>
#include <string>
#include <vector>

namespace vemora {

struct SessionAudio {
  std::vector<std::byte> audio;  // everything handed out, also before an error
  int errorCode = 0;             // 0, or the library's error code that ended the loop
};

// Calls TtsAudioGet for `sessionId` until the library reports the text
// complete or an error, appending each piece to `audio`. Waits briefly
// between empty fetches instead of spinning. The thread that put the text;
// one thread per session.
SessionAudio FetchSessionAudio(const std::string& sessionId);

}  // namespace vemora
