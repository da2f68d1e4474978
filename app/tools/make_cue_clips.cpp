// Build tool: says each image button's caption with the speech library and
// writes it as a WAV image (16-bit mono PCM, 16000 samples per second) into
// the folder given as the only argument.
//
//   make_cue_clips OUTPUT_FOLDER

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "app/cue_captions.h"
#include "speech/application_id.h"
#include "speech/session_audio.h"
#include "speech/session_parameters.h"
#include "speech/wav.h"
#include "vemora_speech.h"

namespace {

// The raw audio of `text`, or an error message in `error`.
std::vector<std::byte> synthesise(std::string_view text, std::string& error) {
  // The first voice at the window's starting settings; the captions are UTF-8.
  const std::string parameters =
      vemora::SessionParameters({.speed = "50", .volume = "50", .pitch = "50", .textEncoding = "UTF8"});
  int code = 0;
  const char* session = TtsSessionBegin(parameters.c_str(), &code);
  if (!session) {
    error = "cannot begin a session (error " + std::to_string(code) + ")";
    return {};
  }
  const std::string id = session;
  vemora::SessionAudio fetched;
  if (TtsTextPut(id.c_str(), text.data(), static_cast<unsigned>(text.size()), "") != 0) {
    error = "the text was refused";
  } else {
    fetched = vemora::fetchSessionAudioWith(TtsAudioGet, id.c_str());
    if (fetched.errorCode != 0) error = "synthesis failed (error " + std::to_string(fetched.errorCode) + ")";
  }
  TtsSessionEnd(id.c_str(), std::string(vemora::kSessionEndHint).c_str());
  if (error.empty() && fetched.audio.empty()) error = "the speech library gave no audio";
  return std::move(fetched.audio);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "make_cue_clips: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  const std::string login = "appid=" + vemora::ApplicationId();
  if (int code = TtsLogin(nullptr, "", login.c_str()); code != 0) {
    std::fprintf(stderr, "make_cue_clips: the speech library did not start (error %d)\n", code);
    return 1;
  }
  int status = 0;
  for (const vemora::app::ButtonCaption& button : vemora::app::kImageButtons) {
    std::string error;
    const std::vector<std::byte> pcm = synthesise(button.caption, error);
    if (!error.empty()) {
      std::fprintf(stderr, "make_cue_clips: %s: %s\n", std::string(button.caption).c_str(), error.c_str());
      status = 1;
      break;
    }
    const std::vector<std::byte> image = vemora::ToWav(pcm);
    const std::filesystem::path path = folder / button.clipFile;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "make_cue_clips: cannot write %s\n", path.c_str());
      status = 1;
      break;
    }
  }
  TtsLogout();
  return status;
}
