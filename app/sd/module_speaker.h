#pragma once
// One message at a time, spoken on a worker thread: its text rendered piece
// by piece through the speech library, its audio handed to the server (705)
// or played through the audio library, its index marks reported where the
// audio reaches them, and BEGIN, then END, STOP or PAUSE.
//
// Threads: every public function on the thread that reads the server's
// commands; the worker writes events through the wire.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/sd/module_wire.h"
#include "app/sd/ssml_text.h"
#include "playback/audio_player.h"
#include "speech/session_parameters.h"
#include "speech/speech_renderer.h"

namespace vemora::sd {

class ModuleSpeaker {
 public:
  ModuleSpeaker(ModuleWire& wire, SpeechRenderer& renderer) : wire_(wire), renderer_(renderer) {}
  // Stops what is being spoken and joins the worker.
  ~ModuleSpeaker();
  ModuleSpeaker(const ModuleSpeaker&) = delete;
  ModuleSpeaker& operator=(const ModuleSpeaker&) = delete;

  // Audio goes to the server as 705 events from now on. Not while busy().
  void useServerAudio() { serverAudio_ = true; }
  // Opens the audio library's output for the module's own playback; false,
  // with the library's reason, when it cannot (the module then has no audio).
  // Not while busy().
  bool openOwnAudio(std::string& reason);

  // Whether an AUDIO command has said where the audio goes.
  bool audioReady() const { return serverAudio_ || player_ != nullptr; }
  // Whether a message is still being spoken (its last event not yet sent).
  bool busy() const { return worker_.joinable() && !finished_.load(); }
  // Starts speaking `items`; false while another message is being spoken.
  bool speak(std::vector<SsmlItem> items, const SessionOptions& options);
  // Silences the message at once; the worker then reports STOP (or PAUSE).
  void stop() { halt(Halt::Stop); }
  void pause() { halt(Halt::Pause); }

 private:
  enum class Halt { None, Stop, Pause };

  void halt(Halt how);
  void run(std::vector<SsmlItem> items, SessionOptions options);
  // Hands one piece's audio on; false when halted.
  bool deliver(const std::vector<std::byte>& audio);
  // Waits until the own playback has finished; false when halted.
  bool awaitPlayback();
  void begin();
  void reportMark(const std::string& name);
  void releaseStream();

  ModuleWire& wire_;
  SpeechRenderer& renderer_;
  bool serverAudio_ = false;
  std::unique_ptr<AudioPlayer> player_;  // own playback only

  std::mutex mutex_;  // guards stream_ and halt_, and orders a halt against a new stream
  std::condition_variable halted_;
  AudioStream stream_ = 0;
  Halt halt_ = Halt::None;
  std::atomic<bool> finished_{true};
  bool begun_ = false;                   // worker only
  std::vector<std::string> heldMarks_;   // worker only: marks reached once the playing audio ends
  std::jthread worker_;
};

}  // namespace vemora::sd
