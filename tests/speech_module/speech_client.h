// Test-side helpers around the speech module's C interface.
#ifndef VEMORA_TESTS_SPEECH_CLIENT_H
#define VEMORA_TESTS_SPEECH_CLIENT_H

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "speech/session_audio.h"
#include "vemora_speech.h"

extern "C" char** environ;

namespace speech_test {

inline constexpr int kRate = TTS_SAMPLE_RATE;
// The program's hint, as a C string (the constant is a literal, so it ends in a zero).
inline const char* const kEndHint = vemora::kSessionEndHint.data();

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
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<char*> argv{const_cast<char*>(RENDER_SAMPLES), const_cast<char*>(params.c_str())};
  for (const std::string& text : texts) argv.push_back(const_cast<char*>(text.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, RENDER_SAMPLES, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  std::string output;
  std::array<char, 65536> buffer{};
  for (ssize_t got; spawned == 0 && (got = read(pipe_ends[0], buffer.data(), buffer.size())) > 0;)
    output.append(buffer.data(), static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return samples_from_little_endian(std::as_bytes(std::span(output)));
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
