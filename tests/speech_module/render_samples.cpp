// Speaks each text argument in a session of its own and writes the samples,
// one text after the other, to standard output; a test runs it more than
// once to compare whole runs of the library.
//   render_samples PARAMS TEXT...
#include <cstdio>
#include <string>

#include "vemora_speech.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: render_samples PARAMS TEXT...\n", stderr);
    return 2;
  }
  if (TtsLogin("", "", "appid=") != TTS_OK) return 1;
  for (int i = 2; i < argc; ++i) {
    const char* session = TtsSessionBegin(argv[1], nullptr);
    if (!session) return 1;
    const std::string text(argv[i]);
    if (TtsTextPut(session, text.data(), static_cast<unsigned int>(text.size()), "") != TTS_OK) return 1;
    for (int status = TTS_AUDIO_MORE; status != TTS_AUDIO_DONE;) {
      unsigned int length = 0;
      int error = 0;
      const void* piece = TtsAudioGet(session, &length, &status, &error);
      if (error != TTS_OK) return 1;
      if (piece && length && std::fwrite(piece, 1, length, stdout) != length) return 1;
    }
    TtsSessionEnd(session, "");
  }
  TtsLogout();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
