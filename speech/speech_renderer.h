#pragma once
// SpeechRenderer: sentences into raw audio through the speech library, and
// nothing else. It never touches audio output, so a program that only writes
// files or answers requests (vemora-say -o, vemora-serve) composes this alone;
// the SpeechEngine uses one for its RenderSentence.
//
// Threads: construct, Login and destroy on the owning thread; RenderSentence
// on one thread at a time (not necessarily the owner's); Abort, ClearAbort
// and AbortRequested on any thread, but not in a signal handler.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "speech/application_id.h"
#include "speech/session_audio.h"
#include "speech/session_parameters.h"

namespace vemora {

// One sentence's outcome. On failure `audio` holds what the library made
// before the error (usually nothing); callers decide whether it is of use.
struct RenderedSentence {
  std::vector<std::byte> audio;
  int errorCode = 0;   // 0, or the speech library's error code
  std::string reason;  // the library's short English message; empty on success
  // The library's account: waiting for a synthesis process, and rendering there.
  std::chrono::microseconds waited{0};
  std::chrono::microseconds synthesis{0};
  bool ok() const { return errorCode == 0; }
};

class SpeechRenderer {
 public:
  // Writes libvemora-speech.so and its synthesis helper into the module
  // folder when they are missing.
  SpeechRenderer();
  // Another renderer in a process where one that lives longer has installed
  // the library and logged in: writes and checks nothing, so a server can
  // make one per request.
  struct LibraryInPlace {};
  explicit SpeechRenderer(LibraryInPlace) {}
  // Logs out when Login was called on this object.
  ~SpeechRenderer();
  SpeechRenderer(const SpeechRenderer&) = delete;
  SpeechRenderer& operator=(const SpeechRenderer&) = delete;

  // TtsLogin with "appid=" + applicationId (by default the setting, see
  // application_id.h), and ",dictionary=" + dictionaryPath when one is given
  // (the user dictionary; by default the library's own place): 0, or the
  // library's error code (see ErrorMessage).
  // synthesisProcesses > 0 adds ",processes=N": how many synthesis processes
  // render side by side (0: the library's default, the usable cores up to 8);
  // a synthesisDeadline above zero adds ",synthesis_deadline_ms=M": how long
  // a synthesis process may take before it is taken for hung (0: the
  // library's default); oneText adds ",first_text_here=1": the first text
  // renders in this process and starts no synthesis process (for a program
  // that speaks one sentence and ends).
  int Login(std::string_view applicationId = ApplicationId(), std::string_view dictionaryPath = {},
            int synthesisProcesses = 0, std::chrono::milliseconds synthesisDeadline = {}, bool oneText = false);
  // TtsLogout when Login was called on this object and not yet undone:
  // renders in progress end, and none starts after. Any thread, once no
  // Login runs.
  void Logout();
  // The lines of the user dictionary the last Login skipped, one
  // "PATH:LINE: reason" line each; "" when none.
  static std::string DictionaryReport();

  // Renders one UTF-8 sentence in a session of its own: converts it for
  // options.textEncoding (see EncodeSentence), opens the session with the
  // encoding actually used, puts the text, collects the audio and ends the
  // session. Failures come back as values: a session that cannot open, text
  // the library refuses, audio that stops with an error, or TTS_ERROR_ABORTED
  // after Abort.
  RenderedSentence RenderSentence(std::string_view utf8Sentence, const SessionOptions& options = {});
  // The same, but each piece of audio goes to `sink` as the library hands it
  // out, and the result's `audio` stays empty: a caller that gathers many
  // sentences keeps one copy of them.
  using AudioSink = std::function<void(std::span<const std::byte>)>;
  RenderedSentence RenderSentence(std::string_view utf8Sentence, const SessionOptions& options,
                                  const AudioSink& sink);

  // Abandons the synthesis in progress, if any (its RenderSentence returns
  // TTS_ERROR_ABORTED soon), and refuses every later RenderSentence the same
  // way until ClearAbort.
  void Abort();
  void ClearAbort();
  bool AbortRequested() const;

  // The library's short English message for one of its error codes.
  static std::string ErrorMessage(int errorCode);

 private:
  std::atomic<bool> loggedIn_{false};  // set by Login, cleared by the one Logout that logs out
  mutable std::mutex abortMutex_;
  bool abortRequested_ = false;  // guarded by abortMutex_
  std::string activeSession_;    // guarded by abortMutex_: the session whose text is being rendered
};

}  // namespace vemora
