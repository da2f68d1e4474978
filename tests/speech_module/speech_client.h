// Test-side helpers around the speech module's C interface.
#ifndef VEMORA_TESTS_SPEECH_CLIENT_H
#define VEMORA_TESTS_SPEECH_CLIENT_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vemora_speech.h"

namespace speech_test {

inline constexpr int kRate = 16000;

// Session parameter text as the application writes it, with the given values.
inline std::string session_params(std::string_view voice, std::string_view speed = "50", std::string_view pitch = "50",
                                  std::string_view volume = "50", std::string_view encoding = "UTF8",
                                  std::string_view speed_increase = "1") {
  std::string text = "engine_type=,voice_name=";
  text += voice;
  text += ",speed=";
  text += speed;
  text += ",volume=";
  text += volume;
  text += ",pitch=";
  text += pitch;
  text += ",tts_res_path=fo|common.jet|0|1024;fo| xiaoyan.jet|0|1024,rdn=,rcn=,text_encoding=";
  text += encoding;
  text += ",sample_rate=,background_sound=,aue=,ttp=,speed_increase=";
  text += speed_increase;
  text += ",effect=";
  return text;
}

struct Synthesis {
  int text_put = -1;  // TtsTextPut's result
  int error = 0;      // last error code of TtsAudioGet
  int pieces = 0;
  unsigned int largest_piece = 0;
  bool done = false;  // TTS_AUDIO_DONE was seen
  std::vector<std::int16_t> samples;
};

// One whole session: begin, put the bytes, fetch every piece, end.
inline Synthesis synthesise_bytes(const std::string& params, const void* bytes, unsigned int length) {
  Synthesis result;
  int begin_error = 0;
  const char* id = TtsSessionBegin(params.c_str(), &begin_error);
  if (!id) {
    result.error = begin_error;
    return result;
  }
  const std::string session(id);
  result.text_put = TtsTextPut(session.c_str(), bytes, length, "");
  std::vector<std::uint8_t> audio;
  for (int guard = 0; result.text_put == 0 && guard < 100000; ++guard) {
    unsigned int size = 0;
    int status = 0;
    int error = 0;
    const void* piece = TtsAudioGet(session.c_str(), &size, &status, &error);
    result.error = error;
    if (piece && size) {
      const auto* data = static_cast<const std::uint8_t*>(piece);
      audio.insert(audio.end(), data, data + size);
      ++result.pieces;
      result.largest_piece = std::max(result.largest_piece, size);
    }
    if (status == TTS_AUDIO_DONE || error != 0) {
      result.done = status == TTS_AUDIO_DONE;
      break;
    }
  }
  TtsSessionEnd(session.c_str(), "正常关闭");
  for (std::size_t i = 0; i + 1 < audio.size(); i += 2)
    result.samples.push_back(static_cast<std::int16_t>(audio[i] | (audio[i + 1] << 8)));
  return result;
}

inline Synthesis synthesise(const std::string& params, std::string_view text) {
  return synthesise_bytes(params, text.data(), static_cast<unsigned int>(text.size()));
}

inline double seconds(const std::vector<std::int16_t>& samples) { return static_cast<double>(samples.size()) / kRate; }

// Every test that synthesises runs logged in, and logs out afterwards.
class LoggedIn : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TtsLogin("", "", "appid=b83f2e9d"), TTS_OK); }
  void TearDown() override { TtsLogout(); }
};

}  // namespace speech_test

#endif
