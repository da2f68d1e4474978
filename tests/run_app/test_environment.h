#pragma once
// What every whole-run test shares, made once per test program: the
// QApplication, a private session bus, the program's directories under a
// temporary base, and the speech engine (logged in) with the sentence
// player. Audio output goes to SDL's disk driver; each test reopens it onto a
// file of its own.

#include <filesystem>
#include <string>

#include "playback/audio_player.h"
#include "speech/speech_engine.h"

namespace vemora::testing {

struct RunEnvironment {
  static SpeechEngine& engine();
  static AudioPlayer& sentencePlayer();
  static const std::string& busAddress();  // the private session bus
};

}  // namespace vemora::testing
