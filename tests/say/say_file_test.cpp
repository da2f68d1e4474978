// Speech into sound files: the formats, the settings reaching the speech,
// and that a failed or interrupted run leaves no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "fake_runtime.h"
#include "say_process.h"
#include "speech/session_parameters.h"
#include "support/file_bytes.h"
#include "support/sound_file.h"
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

TEST(SayFileTest, SettingsChangeWhatIsHeard) {
  TempDir dir;
  const sf_count_t normal = framesSaid(dir, {}, kText);
  EXPECT_LT(framesSaid(dir, {"-s", "100"}, kText), normal);
  EXPECT_GT(framesSaid(dir, {"--speed=0"}, kText), normal);
  // The English voice by name, any letter case, reads the Chinese differently.
  EXPECT_NE(framesSaid(dir, {"-v", "JOHN"}, kText), normal);
  EXPECT_EQ(framesSaid(dir, {"-v", "16"}, kText), framesSaid(dir, {"-v", "john"}, kText));
}

// Every setting reaches the session's parameter text, read from the
// recording stand-in: a setting that is ignored fails here.
struct SettingsCase {
  const char* name;
  std::vector<std::string> options;
  SessionOptions expected;
  friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
};

class SaySettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SaySettingsTest, ReachTheSessionParameters) {
  const SettingsCase& c = GetParam();
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"-o", (dir / "out.wav").string(), "你好。"});
  const SayResult result = RunSay(arguments, {}, runtime.Environment("audio=320"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string expected = "TtsSessionBegin params=" + SessionParameters(c.expected) + " errorCode=set\n";
  EXPECT_NE(runtime.SpeechLog().find(expected), std::string::npos) << runtime.SpeechLog();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SaySettingsTest,
    ::testing::Values(
        SettingsCase{
            "Defaults",
            {},
            {.voiceIndex = 0, .speed = "50", .volume = "50", .pitch = "50", .textEncoding = "GB2312", .process = 0}},
        SettingsCase{"ShortOptions",
                     {"-v", "2", "-s", "0", "-p", "7", "-a", "1", "-e", "GBK"},
                     {.voiceIndex = 2, .speed = "0", .volume = "1", .pitch = "7", .textEncoding = "GBK", .process = 0}},
        SettingsCase{"LongOptions",
                     {"--voice=JOHN", "--speed=100", "--pitch", "100", "--volume=100", "--encoding=utf8"},
                     {.voiceIndex = 16,
                      .speed = "100",
                      .volume = "100",
                      .pitch = "100",
                      .textEncoding = "UTF8",
                      .process = 0}},
        // A voice as the window shows it: its Chinese name or its whole list entry.
        SettingsCase{"ChineseShortName",
                     {"-v", "小燕"},
                     {.voiceIndex = 0, .speed = "50", .volume = "50", .pitch = "50", .textEncoding = "GB2312", .process = 0}},
        SettingsCase{"ChineseShortNameOfADialect",
                     {"--voice=小坤"},
                     {.voiceIndex = 11, .speed = "50", .volume = "50", .pitch = "50", .textEncoding = "GB2312", .process = 0}},
        SettingsCase{"ListEntry",
                     {"-v", "普通话_晓峰_青年男声"},
                     {.voiceIndex = 2, .speed = "50", .volume = "50", .pitch = "50", .textEncoding = "GB2312", .process = 0}},
        SettingsCase{"EnglishShortNameAnyCase",
                     {"-v", "catherine"},
                     {.voiceIndex = 15, .speed = "50", .volume = "50", .pitch = "50", .textEncoding = "GB2312", .process = 0}}),
    [](const auto& param) { return std::string(param.param.name); });

// Each encoding gets the session told that encoding and the sentence's bytes
// in it; a sentence the encoding cannot hold goes as UTF8, and the session is
// told so. One synthesis thread (-j 1), so each session's lines follow one
// another in the log.
struct EncodingCase {
  const char* encoding;
  std::vector<std::pair<std::string, std::string>> sessions;  // text_encoding, text bytes in hex
  friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.encoding; }
};

class SayEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(SayEncodingTest, TheSessionGetsTheTextInItsEncoding) {
  const EncodingCase& c = GetParam();
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  const SayResult result = RunSay({"-j", "1", "-e", c.encoding, "-o", (dir / "out.wav").string(), "你好，世界。这是。"}, {},
                                  runtime.Environment("audio=320"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  std::vector<std::pair<std::string, std::string>> sessions;
  std::istringstream log(runtime.SpeechLog());
  std::string encoding;
  for (std::string line; std::getline(log, line);) {
    if (const auto at = line.find("text_encoding="); line.starts_with("TtsSessionBegin") && at != std::string::npos) {
      encoding = line.substr(at + 14, line.find(',', at) - at - 14);
    }
    if (const auto at = line.find(" text="); line.starts_with("TtsTextPut") && at != std::string::npos) {
      sessions.emplace_back(encoding, line.substr(at + 6, line.find(' ', at + 6) - at - 6));
    }
  }
  EXPECT_EQ(sessions, c.sessions);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, SayEncodingTest,
    ::testing::Values(EncodingCase{"GB2312", {{"GB2312", "c4e3bac3a3accac0bde7a1a3"}, {"GB2312", "d5e2cac7a1a3"}}},
                      EncodingCase{"gbk", {{"GBK", "c4e3bac3a3accac0bde7a1a3"}, {"GBK", "d5e2cac7a1a3"}}},
                      EncodingCase{"GB18030", {{"GB18030", "c4e3bac3a3accac0bde7a1a3"}, {"GB18030", "d5e2cac7a1a3"}}},
                      EncodingCase{"BIG5", {{"BIG5", "a741a66ea141a540acc9a143"}, {"UTF8", "e8bf99e698afe38082"}}},
                      EncodingCase{"UNICODE", {{"UNICODE", "604f7d590cff164e4c750230"}, {"UNICODE", "d98f2f660230"}}},
                      EncodingCase{"UTF8",
                                   {{"UTF8", "e4bda0e5a5bdefbc8ce4b896e7958ce38082"}, {"UTF8", "e8bf99e698afe38082"}}}),
    [](const auto& param) { return std::string(param.param.encoding); });

// A text with nothing to say (empty, or only blanks and punctuation) starts
// nothing and touches no file: the earlier recording under the output's name
// keeps its bytes, the exit status is 1 and standard error says why. In a
// batch that file is named as failed and the others are still written.
struct NothingCase {
  const char* name;
  std::vector<std::string> arguments;  // "DIR" stands for the test's folder
  std::string input;                   // standard input
  std::string kept;                    // the file already there; empty: none
  std::string made;                    // an output the run writes; empty: none
  std::string message;                 // on standard error
  friend void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }
};

class SayNothingToSayTest : public ::testing::TestWithParam<NothingCase> {};

TEST_P(SayNothingToSayTest, TouchesNoFileAndExitsOne) {
  const NothingCase& c = GetParam();
  const FakeRuntime runtime;
  TempDir dir;
  const std::string earlier = "an earlier recording, not to be lost\n";
  std::ofstream(dir / "blank.txt") << " \n\t。，、……\r\n";
  std::ofstream(dir / "good.txt") << "你好。";
  if (!c.kept.empty()) std::ofstream(dir / c.kept) << earlier;
  std::vector<std::string> arguments;
  for (std::string argument : c.arguments) {
    if (const auto at = argument.find("DIR"); at != std::string::npos) argument.replace(at, 3, dir.path().string());
    arguments.push_back(argument);
  }
  const SayResult result = RunSay(arguments, c.input, runtime.Environment("audio=320"));
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  std::string message = c.message;
  if (const auto at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, dir.path().string());
  EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  std::vector<std::string> expected = {"blank.txt", "good.txt"};
  if (!c.kept.empty()) expected.push_back(c.kept);
  if (!c.made.empty()) expected.push_back(c.made);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(dir.path()), expected);
  if (!c.kept.empty()) {
    EXPECT_EQ(readFile(dir / c.kept), earlier);
  }
  if (!c.made.empty()) {
    EXPECT_GT(readSound(dir / c.made).info.frames, 0);
  } else {
    EXPECT_EQ(runtime.SpeechLog().find("TtsLogin"), std::string::npos) << "nothing is started";
    EXPECT_EQ(runtime.AudioLog(), "") << "the audio output is not opened";
  }
}

constexpr const char* kNothingToSay = "vemora-say: nothing to say: the text is empty or only blanks and punctuation\n";

INSTANTIATE_TEST_SUITE_P(
    NothingToSay, SayNothingToSayTest,
    ::testing::Values(
        NothingCase{"FlacFromAnEmptyFile", {"-o", "DIR/keep.flac", "-f", "/dev/null"}, "", "keep.flac", "", kNothingToSay},
        NothingCase{"Mp3FromAnEmptyArgument", {"-o", "DIR/keep.mp3", "--", ""}, "", "keep.mp3", "", kNothingToSay},
        NothingCase{"WavFromAFileOfBlanks", {"-o", "DIR/keep.wav", "-f", "DIR/blank.txt"}, "", "keep.wav", "",
                    kNothingToSay},
        NothingCase{"OggFromStandardInput", {"-o", "DIR/keep.ogg"}, "。 。\n", "keep.ogg", "", kNothingToSay},
        NothingCase{"WavWithNothingAfterDoubleDash", {"-o", "DIR/keep.wav", "--"}, "ignored。", "keep.wav", "",
                    kNothingToSay},
        NothingCase{"SubtitlesToo", {"-o", "DIR/keep.wav", "--subtitles", "DIR/keep.srt", "--", "。"}, "", "keep.srt",
                    "", kNothingToSay},
        NothingCase{"SpokenAloud", {"--", "。，！"}, "", "", "", kNothingToSay},
        NothingCase{"BatchNamesItAndWritesTheOthers",
                    {"--output-dir", "DIR", "--force", "-f", "DIR/blank.txt", "-f", "DIR/good.txt"},
                    "",
                    "blank.wav",
                    "good.wav",
                    "vemora-say: DIR/blank.txt: nothing to say: the text is empty or only blanks and punctuation\n"}),
    [](const auto& param) { return std::string(param.param.name); });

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
        FailureCase{"VoicePartOfAChineseName", {"-o", "DIR/out.wav", "-v", "小"}, 2, "unknown voice \"小\""},
        FailureCase{"VoiceListEntryPart", {"-o", "DIR/out.wav", "-v", "普通话"}, 2, "unknown voice \"普通话\""},
        FailureCase{"EncodingUnknown", {"-o", "DIR/out.wav", "-e", "latin1"}, 2, "unknown encoding \"latin1\""},
        FailureCase{"UnknownOption", {"-o", "DIR/out.wav", "--loud"}, 2, "unknown option --loud"},
        FailureCase{"JobsZero", {"-o", "DIR/out.wav", "-j", "0"}, 2, "invalid value \"0\" for -j: give a whole number from 1 to 64"},
        FailureCase{"JobsPastTheMost", {"-o", "DIR/out.wav", "--jobs=65"}, 2, "invalid value \"65\" for --jobs"},
        FailureCase{"JobsNotANumber", {"-o", "DIR/out.wav", "-j2x"}, 2, "invalid value \"2x\" for -j"},
        FailureCase{"JobsMissingValue", {"-o", "DIR/out.wav", "--jobs"}, 2, "--jobs needs a value"},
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
  std::thread finisher([&] { result = process.finish(); });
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
