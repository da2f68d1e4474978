// Speech into sound files: the formats, the settings reaching the speech,
// and that a failed or interrupted run leaves no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "say_process.h"
#include "sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

constexpr const char* kText = "你好，世界。今天天气很好。";

bool canWrite(int format) {
  SF_INFO info{};
  info.samplerate = 16000;
  info.channels = 1;
  info.format = format;
  return sf_format_check(&info) != 0;
}

TEST(SayFileTest, WritesSixteenKilohertzMonoWavOfAudibleSpeech) {
  TempDir dir;
  const fs::path out = dir / "out.wav";
  const SayResult result = RunSay({"-o", out.string(), kText});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.wav"});
  const SoundFile sound = readSound(out);
  EXPECT_EQ(sound.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(sound.info.samplerate, 16000);
  EXPECT_EQ(sound.info.channels, 1);
  EXPECT_GT(sound.info.frames, 16000 / 2);  // two sentences last well over half a second
  EXPECT_GT(sound.peak, 1000);
  // A new file, not the private mode of a temporary one.
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u);
}

struct FormatCase {
  const char* name;
  const char* fileName;
  int format;
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class SayFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SayFormatTest, PicksTheFormatByExtension) {
  const FormatCase& c = GetParam();
  if (!canWrite(c.format)) GTEST_SKIP() << "this libsndfile cannot write " << c.fileName;
  TempDir dir;
  const fs::path out = dir / c.fileName;
  const SayResult result = RunSay({"-o", out.string(), kText});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const SoundFile sound = readSound(out);
  EXPECT_EQ(sound.info.format & SF_FORMAT_TYPEMASK, c.format & SF_FORMAT_TYPEMASK);
  EXPECT_EQ(sound.info.samplerate, 16000);
  EXPECT_EQ(sound.info.channels, 1);
  EXPECT_GT(sound.info.frames, 16000 / 2);
  EXPECT_GT(sound.peak, 1000);
}

INSTANTIATE_TEST_SUITE_P(Formats, SayFormatTest,
                         ::testing::Values(FormatCase{"Flac", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                           FormatCase{"Ogg", "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                           FormatCase{"Mp3", "out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
                                           FormatCase{"UpperCaseWav", "OUT.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           FormatCase{"NoExtensionIsWav", "out", SF_FORMAT_WAV | SF_FORMAT_PCM_16}),
                         [](const auto& param) { return std::string(param.param.name); });

sf_count_t framesSaid(const TempDir& dir, const std::vector<std::string>& options, const std::string& text) {
  const fs::path out = dir / "settings.wav";
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"-o", out.string(), "--", text});
  const SayResult result = RunSay(arguments);
  if (result.exitStatus != 0) throw std::runtime_error("vemora-say failed: " + result.err);
  return readSound(out).info.frames;
}

TEST(SayFileTest, SettingsReachTheSpeech) {
  TempDir dir;
  const sf_count_t normal = framesSaid(dir, {}, kText);
  EXPECT_LT(framesSaid(dir, {"-s", "100"}, kText), normal);
  EXPECT_GT(framesSaid(dir, {"--speed=0"}, kText), normal);
  // The English voice by name, any letter case, reads the Chinese differently.
  EXPECT_NE(framesSaid(dir, {"-v", "JOHN"}, kText), normal);
  EXPECT_EQ(framesSaid(dir, {"-v", "16"}, kText), framesSaid(dir, {"-v", "john"}, kText));
}

TEST(SayFileTest, EveryEncodingSpeaksTheSameText) {
  TempDir dir;
  const sf_count_t reference = framesSaid(dir, {}, kText);
  ASSERT_GT(reference, 0);
  // BIG5 cannot hold the simplified characters and falls back to UTF8; the
  // others carry them as they are. Either way the speech is the same.
  for (const char* encoding : {"gbk", "BIG5", "UNICODE", "GB18030", "UTF8"}) {
    EXPECT_EQ(framesSaid(dir, {"-e", encoding}, kText), reference) << encoding;
  }
}

TEST(SayFileTest, EmptyTextWritesAnEmptySoundFile) {
  TempDir dir;
  const fs::path out = dir / "empty.wav";
  const SayResult result = RunSay({"-o", out.string(), "--"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(readSound(out).info.frames, 0);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;  // "DIR" stands for the test's folder
  int exitStatus;
  std::string message;  // part of the message on standard error
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class SayFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SayFailureTest, ReportsAndLeavesNoFile) {
  const FailureCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir / "folder");
  std::vector<std::string> arguments;
  for (std::string argument : c.arguments) {
    if (const auto at = argument.find("DIR"); at != std::string::npos) argument.replace(at, 3, dir.path().string());
    arguments.push_back(argument);
  }
  const SayResult result = RunSay(arguments, "你好。");
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"folder"});
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SayFailureTest,
    ::testing::Values(
        FailureCase{"UnknownExtension", {"-o", "DIR/out.xyz"}, 2, "unknown output file type \".xyz\""},
        FailureCase{"MissingFolder", {"-o", "DIR/missing/out.wav"}, 1, "cannot write into the folder"},
        FailureCase{"OutputIsAFolder", {"-o", "DIR/folder"}, 1, "is a folder"},
        FailureCase{"UnreadableTextFile", {"-o", "DIR/out.wav", "-f", "DIR/none.txt"}, 1, "none.txt"},
        FailureCase{"TextFileIsAFolder", {"-o", "DIR/out.wav", "-f", "DIR/folder"}, 1, "cannot read the text file"},
        FailureCase{"SpeedTooHigh", {"-o", "DIR/out.wav", "-s", "101"}, 2, "-s"},
        FailureCase{"PitchNotANumber", {"-o", "DIR/out.wav", "--pitch", "5x"}, 2, "--pitch"},
        FailureCase{"VolumeZero", {"-o", "DIR/out.wav", "-a", "0"}, 2, "from 1 to 100"},
        FailureCase{"VoiceOutOfRange", {"-o", "DIR/out.wav", "-v", "17"}, 2, "unknown voice \"17\""},
        FailureCase{"VoiceUnknownName", {"-o", "DIR/out.wav", "-v", "nobody"}, 2, "unknown voice \"nobody\""},
        FailureCase{"EncodingUnknown", {"-o", "DIR/out.wav", "-e", "latin1"}, 2, "unknown encoding \"latin1\""},
        FailureCase{"UnknownOption", {"-o", "DIR/out.wav", "--loud"}, 2, "unknown option --loud"},
        FailureCase{"MissingValue", {"-o"}, 2, "-o needs a value"},
        FailureCase{"WordsAndFile", {"-o", "DIR/out.wav", "-f", "DIR/t.txt", "你好"}, 2, "not both"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SayFileTest, TerminatedRunLeavesNoFile) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "今天天气很好，我们一起去公园散步吧。";
  const fs::path out = dir / "long.wav";
  SayProcess process({"-o", out.string()}, text);

  // Wait until speech is being written, then stop the run.
  SayResult result;
  std::thread finisher([&] { result = process.Finish(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool writing = false;
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::error_code ec;
      if (entry.path().extension() == ".part" && fs::file_size(entry.path(), ec) > 100000) writing = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(writing) << "no partial output appeared";
  ::kill(process.pid(), SIGTERM);
  finisher.join();

  EXPECT_EQ(result.exitStatus, 128 + SIGTERM);
  EXPECT_NE(result.err.find("stopped by SIGTERM"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_empty(dir.path())) << entries(dir.path()).front();
}

TEST(SayFileTest, NoAudioFromTheLibraryIsAnError) {
  // A private runtime folder of our own, whose module folder gets the
  // recording stand-in of the speech library: unscripted, it renders nothing.
  TempDir runtime;
  const std::map<std::string, std::string> environment{{"XDG_RUNTIME_DIR", runtime.path().string()}};
  TempDir dir;
  ASSERT_EQ(RunSay({"-o", (dir / "first.wav").string(), "你好。"}, {}, environment).exitStatus, 0);
  fs::path moduleFolder;
  for (const auto& entry : fs::directory_iterator(runtime.path()))
    if (entry.path().filename().string().starts_with("vemora-")) moduleFolder = entry.path();
  ASSERT_FALSE(moduleFolder.empty());
  fs::copy_file(FAKE_SPEECH_MODULE, moduleFolder / "libvemora-speech.so", fs::copy_options::overwrite_existing);
  fs::permissions(moduleFolder / "libvemora-speech.so", fs::perms::owner_all);

  const fs::path out = dir / "refused.wav";
  const SayResult result = RunSay({"-o", out.string(), "你好。再见。"}, {}, environment);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("no speech was produced"), std::string::npos) << result.err;
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"first.wav"});
}

}  // namespace
}  // namespace vemora::testing
