#pragma once
// SpeechEngine: the one object through which the program uses the speech
// library. It logs in once, opens a session per sentence, feeds the sentence
// in and collects the raw audio (16-bit mono PCM, 16000 samples per second).
//
// Threads: construct, Login and destroy on the UI thread; SessionBegin,
// Synthesize, SessionEnd, RenderSentence and Speak on one worker thread at a
// time. The engine has no lock and must not be destroyed while a worker uses
// it. Renderer().Abort() may be called from any thread.
//
// The engine initialises audio output; a program that only renders (files,
// HTTP answers) uses a SpeechRenderer (speech_renderer.h) on its own instead.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "playback/audio_player.h"
#include "speech/session_parameters.h"
#include "speech/speech_renderer.h"

namespace vemora {

class SpeechEngine {
 public:
  // Writes libvemora-speech.so into the module folder when it is missing
  // and initialises the process-wide audio output through `player`.
  SpeechEngine();
  // Ends an open session, then logs out of the library.
  ~SpeechEngine();
  SpeechEngine(const SpeechEngine&) = delete;
  SpeechEngine& operator=(const SpeechEngine&) = delete;

  // TtsLogin with an empty user and password and "appid=" + applicationId;
  // the library's result, unchanged.
  int Login(std::string_view applicationId);
  // The result of the last Login: 0 when logged in, else the library's error
  // code (SpeechRenderer::ErrorMessage gives its reason); none before the
  // first Login. Any thread once Login has returned.
  std::optional<int> LoginResult() const { return loginResult_; }

  // Opens a session with the parameter text of `options` and stores its
  // identifier in sessionId; returns a copy, empty when the library gave none.
  std::string SessionBegin(const SessionOptions& options = {});

  // Renders `sentence` (bytes in the session's text encoding, zero bytes
  // allowed) in session `sessionIdentifier`. Empty when the library refuses
  // the text; when the library reports an error while handing out audio, the
  // audio collected until then.
  std::vector<std::byte> Synthesize(const std::string& sessionIdentifier, std::string_view sentence);

  // Ends the open session with the hint "正常关闭": the library's result, or 0
  // (without calling the library) when no session is open.
  int SessionEnd();

  // Renders one UTF-8 sentence in a session of its own (see
  // SpeechRenderer::RenderSentence): the audio, or the library's error code
  // and reason. Uses no session of sessionId. The synthesis worker's thread.
  RenderedSentence RenderSentence(std::string_view utf8Sentence, const SessionOptions& options = {});

  // The renderer behind RenderSentence, for Abort from another thread.
  SpeechRenderer& Renderer() { return renderer_; }

  // Renders UTF-8 `text` as RenderSentence does and plays it through
  // `player`; returns when it has been heard. Returns whether any audio was
  // played.
  bool Speak(std::string_view text, const SessionOptions& options = {});

  // The WAV image of raw audio (see wav.h); throws std::length_error for
  // audio too long for the header.
  static std::vector<std::byte> ToWav(std::span<const std::byte> audio);

  AudioPlayer player;
  std::string sessionId;

 private:
  // Runs the module-file step for the speech library; its Login is not used
  // (the engine's own Login and destructor log in and out).
  SpeechRenderer renderer_;
  std::optional<int> loginResult_;
};

}  // namespace vemora
