// Test-side helpers around the speech module's C interface.
#ifndef VEMORA_TESTS_SPEECH_CLIENT_H
#define VEMORA_TESTS_SPEECH_CLIENT_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "speech/session_audio.h"
#include "support/child_process.h"
#include "support/session_text.h"
#include "vemora_speech.h"

namespace speech_test {

inline constexpr int kRate = TTS_SAMPLE_RATE;
// The program's hint, as a C string (the constant is a literal, so it ends in a zero).
inline const char* const kEndHint = vemora::kSessionEndHint.data();

// Session parameter text as the application writes it, with the given values.
inline std::string session_params(std::string_view voice, std::string_view speed = "50", std::string_view pitch = "50",
                                  std::string_view volume = "50", std::string_view encoding = "UTF8",
                                  std::string_view speed_increase = "1") {
  return vemora::testing::sessionText({.voice = voice,
                                       .speed = speed,
                                       .volume = volume,
                                       .pitch = pitch,
                                       .encoding = encoding,
                                       .speedIncrease = speed_increase});
}

struct Synthesis {
  int text_put = -1;  // TtsTextPut's result
  int error = 0;      // last error code of TtsAudioGet
  int pieces = 0;
  unsigned int largest_piece = 0;
  bool done = false;  // TTS_AUDIO_DONE was seen
  std::vector<std::int16_t> samples;
};

// 16-bit little-endian samples; an odd last byte is left out.
inline std::vector<std::int16_t> samples_from_little_endian(std::span<const std::byte> bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] =
        static_cast<std::int16_t>(std::to_integer<int>(bytes[2 * i]) | (std::to_integer<int>(bytes[2 * i + 1]) << 8));
  return samples;
}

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
  if (result.text_put == 0) {
    const vemora::SessionAudio fetched = vemora::fetchSessionAudioWith(TtsAudioGet, session.c_str());
    result.error = fetched.errorCode;
    result.done = fetched.errorCode == 0;
    result.pieces = static_cast<int>(fetched.pieces);
    result.largest_piece = static_cast<unsigned int>(fetched.largestPiece);
    result.samples = samples_from_little_endian(fetched.audio);
  }
  TtsSessionEnd(session.c_str(), kEndHint);
  return result;
}

inline Synthesis synthesise(const std::string& params, std::string_view text) {
  return synthesise_bytes(params, text.data(), static_cast<unsigned int>(text.size()));
}

// Speaks each text in a session of its own, in a new process (the
// render_samples program), and gives all their samples; empty when the
// program fails. Each run starts eSpeak afresh, so whatever eSpeak carries
// over from one synthesis to the next (its pitch flutter) is the same in
// every run with the same requests.
inline std::vector<std::int16_t> render_in_new_process(const std::string& params,
                                                       const std::vector<std::string>& texts) {
  std::vector<std::string> arguments{params};
  arguments.insert(arguments.end(), texts.begin(), texts.end());
  const vemora::testing::ChildResult result = vemora::testing::ChildProcess(RENDER_SAMPLES, arguments).finish();
  if (result.exitStatus != 0) {
    std::fputs(result.err.c_str(), stderr);
    return {};
  }
  return samples_from_little_endian(std::as_bytes(std::span(result.out)));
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
