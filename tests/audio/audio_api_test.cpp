// The module's contract apart from what is heard: lifetime, handles, stream
// states and positions, bad input and concurrent callers. Runs on SDL's
// dummy driver, which consumes audio at real-time pace.
#include "loopback_server.h"
#include "signal_tools.h"
#include "support/temp_dir.h"
#include "vemora_audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vemora::testing {
namespace {

using namespace std::chrono_literals;

// A libsndfile format of a WAV container holding 16-bit PCM samples, so one mono frame is 2 bytes
// and the byte counts below follow from that.
constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// These tests need no output file: SDL's silent dummy driver is enough.
const bool dummyDriverChosen = ::setenv("SDL_AUDIODRIVER", "dummy", 1) == 0;

// At the default 16 kHz mono, each second of tone decodes to 16000 frames of 2 bytes, or 32000
// bytes; the byte positions in these tests are worked out from that.
std::vector<std::byte> toneWav(double seconds, int rate = 16000, int channels = 1) {
  const ToneSegment tone{440.0, seconds};
  return encodeTones({&tone, 1}, rate, channels, wav16);
}

AudioStream openMemory(std::span<const std::byte> image) {
  // A first argument of 1 selects the memory form, where the pointer is the image itself; 0
  // selects the path form, which takes a file name.
  return Audio_StreamCreateFile(1, image.data(), 0, image.size(), 0);
}

std::vector<std::byte> bytesOf(const std::string& text) {
  // Copies the characters as raw bytes, with no terminating zero, so the image is exactly the
  // text.
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

// Polls every 5 ms and returns true as soon as the condition holds, or false once the deadline has
// passed. The condition is checked before the clock, so one that already holds passes even with a
// zero limit.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Each fixture test starts with the library initialized on the default device (-1) at 44.1 kHz and
// frees it afterwards; a nonzero return from Init means success. dir_ gives each test its own
// scratch directory.
class AudioApiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Audio_Init(-1, 44100, 0, nullptr, nullptr), 0); }
  void TearDown() override { Audio_Free(); }
  TempDir dir_;
};

// Uses no fixture because it checks the calls made before Init and after Free.
TEST(AudioLifetimeTest, InitOnceFreeAndInitAgain) {
  ASSERT_TRUE(dummyDriverChosen);
  const auto image = toneWav(5.0);
  EXPECT_EQ(openMemory(image), 0u) << "a stream opened before Audio_Init";
  // A volume of -1 is how the library reports that it is not initialized.
  EXPECT_EQ(Audio_GetVolume(), -1.0f);
  EXPECT_EQ(Audio_SetVolume(0.5f), 0);
  EXPECT_EQ(Audio_Free(), 0);
  // Init is refused when the last argument is not null, even though the other arguments are valid.
  EXPECT_EQ(Audio_Init(-1, 44100, 0, nullptr, &image), 0) << "clsid must be null";

  ASSERT_NE(Audio_Init(-1, 44100, 0, nullptr, nullptr), 0);
  ASSERT_NE(Audio_SetVolume(0.5f), 0);
  const AudioStream first = openMemory(image);
  ASSERT_NE(first, 0u);
  ASSERT_NE(Audio_ChannelPlay(first, 1), 0);

  // A second Init fails and leaves device, volume and streams as they were.
  EXPECT_EQ(Audio_Init(-1, 22050, 0, nullptr, nullptr), 0);
  EXPECT_EQ(Audio_GetVolume(), 0.5f);
  EXPECT_EQ(Audio_ChannelIsActive(first), AUDIO_ACTIVE_PLAYING);

  ASSERT_NE(Audio_Free(), 0);
  // After Free, a handle from before reads as stopped and its length as AUDIO_BAD_POSITION, just
  // like a handle that was never issued.
  EXPECT_EQ(Audio_ChannelIsActive(first), AUDIO_ACTIVE_STOPPED) << "Free must release every stream";
  EXPECT_EQ(Audio_ChannelGetLength(first, AUDIO_POS_BYTE), AUDIO_BAD_POSITION);
  EXPECT_EQ(Audio_Free(), 0);

  ASSERT_NE(Audio_Init(-1, 22050, 0, nullptr, nullptr), 0);
  // A new Init starts again at full volume; the 0.5 set before Free is not kept.
  EXPECT_EQ(Audio_GetVolume(), 1.0f);
  const AudioStream second = openMemory(image);
  // Handle numbers keep rising across Free and Init, so an old handle can never name a new stream.
  EXPECT_GT(second, first) << "a handle from before Free was given again";
  EXPECT_NE(Audio_ChannelPlay(second, 1), 0);
  EXPECT_NE(Audio_Free(), 0);
}

TEST(AudioLifetimeTest, NoDeviceFailsCleanly) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // An unknown driver name makes device opening fail, so Init returns 0 instead of leaving a
  // half-open library.
  EXPECT_EQ(Audio_Init(-1, 44100, 0, nullptr, nullptr), 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(Audio_Init(99, 44100, 0, nullptr, nullptr), 0) << "device index out of range";
  EXPECT_EQ(Audio_GetVolume(), -1.0f);
  ASSERT_NE(Audio_Init(-1, 44100, 0, nullptr, nullptr), 0);
  EXPECT_NE(Audio_Free(), 0);
}

// Streams that must still be playing when looked at last far longer than any
// pause of a loaded machine; the device plays at its own pace.
TEST_F(AudioApiTest, StatesFollowPlayPauseStopAndTheEnd) {
  const auto image = toneWav(5.0);
  const AudioStream stream = openMemory(image);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(Audio_ChannelIsActive(stream), AUDIO_ACTIVE_STOPPED) << "created, not started";
  // Pausing a stream that was never started fails.
  EXPECT_EQ(Audio_ChannelPause(stream), 0) << "nothing to pause";

  ASSERT_NE(Audio_ChannelPlay(stream, 1), 0);
  EXPECT_EQ(Audio_ChannelIsActive(stream), AUDIO_ACTIVE_PLAYING);
  ASSERT_NE(Audio_ChannelPause(stream), 0);
  EXPECT_EQ(Audio_ChannelIsActive(stream), AUDIO_ACTIVE_PAUSED);
  const uint64_t paused = Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE);
  // The dummy driver consumes audio in real time, so a stream that was still playing would move on
  // in 60 ms.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE), paused) << "a paused stream moved";

  // Play with 0 resumes from the paused position; with 1 it restarts from the beginning.
  ASSERT_NE(Audio_ChannelPlay(stream, 0), 0);
  EXPECT_EQ(Audio_ChannelIsActive(stream), AUDIO_ACTIVE_PLAYING);
  EXPECT_GE(Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE), paused) << "resume went back";
  ASSERT_NE(Audio_ChannelStop(stream), 0);
  EXPECT_EQ(Audio_ChannelIsActive(stream), AUDIO_ACTIVE_STOPPED);
  EXPECT_NE(Audio_ChannelGetLength(stream, AUDIO_POS_BYTE), AUDIO_BAD_POSITION) << "Stop must keep it open";

  const uint64_t length = Audio_ChannelGetLength(stream, AUDIO_POS_BYTE);
  // The 3200 bytes are 1600 frames of 2 bytes, which at 16 kHz is 0.1 s.
  ASSERT_NE(Audio_ChannelSetPosition(stream, length - 3200, AUDIO_POS_BYTE), 0);  // 0.1 s before the end
  ASSERT_NE(Audio_ChannelPlay(stream, 0), 0);
  ASSERT_TRUE(waitFor([&] { return Audio_ChannelIsActive(stream) == AUDIO_ACTIVE_STOPPED; }, 5s));
  // A stream that plays to its end stops with its position equal to its length.
  EXPECT_EQ(Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE), Audio_ChannelGetLength(stream, AUDIO_POS_BYTE));

  ASSERT_NE(Audio_StreamFree(stream), 0);
  // Freeing a handle a second time fails, and afterwards the freed handle, 0 and a handle never
  // issued all read as stopped.
  EXPECT_EQ(Audio_StreamFree(stream), 0);
  EXPECT_EQ(Audio_ChannelIsActive(stream), AUDIO_ACTIVE_STOPPED);
  EXPECT_EQ(Audio_ChannelIsActive(0), AUDIO_ACTIVE_STOPPED);
  EXPECT_EQ(Audio_ChannelIsActive(0x7fffffff), AUDIO_ACTIVE_STOPPED);
}

// When the restart sounds and how a position replaces it is timed by the
// device; audio_engine_test mixes by hand to check that. Here: the calls
// reach the stream, which plays through to its end again.
TEST_F(AudioApiTest, RestartOfPausedStreamPlaysItAgain) {
  const auto image = toneWav(5.0);
  const AudioStream stream = openMemory(image);
  ASSERT_NE(stream, 0u);
  ASSERT_NE(Audio_ChannelPlay(stream, 1), 0);
  // 32000 bytes is one second of 16 kHz mono 16-bit audio.
  ASSERT_TRUE(waitFor([&] { return Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE) >= 32000; }, 5s));  // 1 s
  ASSERT_NE(Audio_ChannelPause(stream), 0);
  const uint64_t paused = Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE);

  // Playing a paused stream with restart set sends it back to the start.
  ASSERT_NE(Audio_ChannelPlay(stream, 1), 0);
  EXPECT_EQ(Audio_ChannelIsActive(stream), AUDIO_ACTIVE_PLAYING);
  // Polled every few milliseconds, a stream that began again is seen moving
  // before it is back where it was paused, a second of sound later.
  EXPECT_TRUE(waitFor(
      [&] {
        const uint64_t position = Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE);
        // A position above 0 but below the paused one shows the stream moving again from the
        // start; a resume would read at or above the paused position.
        return position > 0 && position < paused;
      },
      5s))
      << "the restart did not begin again";
}

// One row of the position table: the byte to set, whether the set call should report success, and
// the position expected when read straight afterwards.
struct PositionCase {
  const char* name;
  uint64_t set;  // bytes; UINT64_MAX stands for the length
  bool accepted;
  // Checked after every set, including refused ones, so the table also shows what a refused set
  // leaves behind.
  uint64_t readBack;
};

TEST_F(AudioApiTest, PositionsAreFrameAlignedBytesWithinTheLength) {
  // 0.25 s of 16 kHz stereo: 4000 frames of 4 bytes.
  const auto image = toneWav(0.25, 16000, 2);
  const AudioStream stream = openMemory(image);
  ASSERT_NE(stream, 0u);
  constexpr uint64_t length = 16000;
  ASSERT_EQ(Audio_ChannelGetLength(stream, AUDIO_POS_BYTE), length);

  // The cases run in order on the same stream. "inside a frame" asks for 4003 and reads 4000, the
  // start of the 4-byte frame. A refused set leaves the position unchanged, so both past-the-end
  // rows read back the length left by "the end".
  const PositionCase cases[] = {
      {"start", 0, true, 0},
      {"aligned", 4000, true, 4000},
      {"inside a frame", 4003, true, 4000},
      {"the end", length, true, length},
      {"past the end", length + 4, false, length},
      {"far past the end", UINT64_MAX - 1, false, length},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Audio_ChannelSetPosition(stream, c.set, AUDIO_POS_BYTE) != 0, c.accepted);
    EXPECT_EQ(Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE), c.readBack);
  }
  // A position mode of 7 is not a known mode: the set fails and the read gives AUDIO_BAD_POSITION.
  EXPECT_EQ(Audio_ChannelSetPosition(stream, 0, 7u), 0) << "unknown position mode";
  EXPECT_EQ(Audio_ChannelGetPosition(stream, 7u), AUDIO_BAD_POSITION);

  // The 16000 bytes are 4000 frames of 4 bytes; at 16 kHz that is 0.25 s. Likewise 6400 bytes are
  // 1600 frames, or 0.1 s.
  EXPECT_DOUBLE_EQ(Audio_ChannelBytes2Seconds(stream, length), 0.25);
  EXPECT_DOUBLE_EQ(Audio_ChannelBytes2Seconds(stream, 6400), 0.1);
  EXPECT_EQ(Audio_ChannelSeconds2Bytes(stream, 0.1), 6400u);
  // 1/32000 s is half a 16 kHz frame, which rounds down to 0 bytes.
  EXPECT_EQ(Audio_ChannelSeconds2Bytes(stream, 1.0 / 32000.0), 0u) << "half a frame rounds down";
  EXPECT_EQ(Audio_ChannelSeconds2Bytes(stream, -1.0), AUDIO_BAD_POSITION);
  // stream + 1000 names no open stream: Bytes2Seconds returns a negative value and Seconds2Bytes
  // returns AUDIO_BAD_POSITION.
  EXPECT_LT(Audio_ChannelBytes2Seconds(stream + 1000, 0), 0.0);
  EXPECT_EQ(Audio_ChannelSeconds2Bytes(stream + 1000, 1.0), AUDIO_BAD_POSITION);
}

TEST_F(AudioApiTest, VolumeStaysWithinZeroToOne) {
  EXPECT_EQ(Audio_GetVolume(), 1.0f);
  // Values below 0, above 1 and NaN are all refused and leave the volume at 1.
  for (const float bad : {-0.1f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(Audio_SetVolume(bad), 0) << bad;
    EXPECT_EQ(Audio_GetVolume(), 1.0f);
  }
  // Zero is inside the accepted range, so the range is closed at the bottom.
  EXPECT_NE(Audio_SetVolume(0.0f), 0);
  EXPECT_EQ(Audio_GetVolume(), 0.0f);
}

TEST_F(AudioApiTest, OffsetAndLengthSelectTheImageInsideABiggerBlock) {
  // 0.1 s at 16 kHz is 1600 frames, or 3200 bytes of 16-bit mono.
  const auto image = toneWav(0.1);  // 1600 frames, 3200 bytes decoded
  std::vector<std::byte> block;
  block.reserve(image.size() + 200);
  // 100 bytes of filler on each side of the image, so a stream only opens if the offset points at
  // the WAV header.
  block.insert(block.end(), 100, std::byte{0x5a});
  block.insert(block.end(), image.begin(), image.end());
  block.insert(block.end(), 100, std::byte{0x5a});
  const auto path = dir_ / "block";
  writeBytes(path, block);

  const AudioStream fromMemory = Audio_StreamCreateFile(1, block.data(), 100, 100 + image.size(), 0);
  const AudioStream fromPath = Audio_StreamCreateFile(0, path.c_str(), 100, image.size(), 0);
  // With offset 0 and length 0 the whole file is read from its start, so decoding begins in the
  // filler.
  const AudioStream wholeBlock = Audio_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  ASSERT_NE(fromMemory, 0u);
  ASSERT_NE(fromPath, 0u);
  EXPECT_EQ(Audio_ChannelGetLength(fromMemory, AUDIO_POS_BYTE), 3200u);
  EXPECT_EQ(Audio_ChannelGetLength(fromPath, AUDIO_POS_BYTE), 3200u);
  EXPECT_EQ(wholeBlock, 0u) << "junk before the header is not audio";
}

// A stream is held whole at the device rate, so a small low-rate image can
// ask for far more memory than it takes: each of these would need about
// 600 MB at 44.1 kHz and is refused before it is allocated. The same sound,
// shorter, still opens.
TEST_F(AudioApiTest, LowRateImagesThatWouldGrowPastTheStreamBoundAreRefused) {
  // 7,000,000 frames at 1 kHz is 7000 s of silence.
  const ToneSegment forged{0.0, 7'000'000 / 1000.0};  // 7 million frames of silence at 1 kHz
  const ToneSegment brief{0.0, 1.0};
  const int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  const auto bigFlac = encodeTones({&forged, 1}, 1000, 1, flac);
  const auto bigWav = encodeTones({&forged, 1}, 1000, 1, wav16);
  const auto smallFlac = encodeTones({&brief, 1}, 1000, 1, flac);
  // The WAV holds about 14 MB of samples (7 million frames of 2 bytes), under the 32 MiB bound, so
  // the refusal has to come from the decoded size at the device rate, not from the size of the
  // download.
  ASSERT_LT(bigWav.size(), size_t{32} << 20) << "within what a URL may bring";
  LoopbackServer server({{"/forged.flac", LoopbackServer::answer(200, "audio/flac", bigFlac)},
                         {"/forged.wav", LoopbackServer::answer(200, "audio/wav", bigWav)}});
  writeBytes(dir_ / "forged.flac", bigFlac);
  writeBytes(dir_ / "small.flac", smallFlac);

  // Each case opens the stream in its own way; opens says whether a handle is expected.
  struct Case {
    const char* name;
    std::function<AudioStream()> open;
    bool opens;
  };
  const Case cases[] = {
      {"FLAC from memory", [&] { return openMemory(bigFlac); }, false},
      {"WAV from memory", [&] { return openMemory(bigWav); }, false},
      {"FLAC from a file", [&] { return Audio_StreamCreateFile(0, (dir_ / "forged.flac").c_str(), 0, 0, 0); }, false},
      {"FLAC by URL", [&] { return Audio_StreamCreateURL(server.url("/forged.flac").c_str(), 0, 0, nullptr, nullptr); },
       false},
      {"WAV by URL", [&] { return Audio_StreamCreateURL(server.url("/forged.wav").c_str(), 0, 0, nullptr, nullptr); },
       false},
      {"one second from a file", [&] { return Audio_StreamCreateFile(0, (dir_ / "small.flac").c_str(), 0, 0, 0); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AudioStream stream = c.open();
    EXPECT_EQ(stream != 0, c.opens);
    if (stream != 0) {
      // One second at 1 kHz mono is 2000 bytes: the length counts bytes of the source format, not
      // of the 44.1 kHz form the stream is held in.
      EXPECT_EQ(Audio_ChannelGetLength(stream, AUDIO_POS_BYTE), 2000u);
    }
    // Called for every case, refused ones included, and its result is not checked.
    Audio_StreamFree(stream);
  }
}

// The file form reads only what decoding needs: a short WAV at the start of
// a 2 GiB region opens without the region being taken into memory.
TEST_F(AudioApiTest, FileFormReadsNoMoreThanDecodingNeeds) {
  const auto image = toneWav(0.1);
  const auto path = dir_ / "sparse";
  writeBytes(path, image);
  // Extends the file to 2 GiB past the short WAV; the rest reads as zeros.
  std::filesystem::resize_file(path, uint64_t{2} << 30);  // sparse: no disk used
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const AudioStream stream = Audio_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  ASSERT_NE(stream, 0u);
  // Only the 3200 bytes of the WAV's data are counted; the zeros after them add no length.
  EXPECT_EQ(Audio_ChannelGetLength(stream, AUDIO_POS_BYTE), 3200u);
  // On Linux ru_maxrss is in KiB, so the limit is 256 MiB, far below the 2 GiB that reading the
  // whole region would take.
  const long grownKiB = after.ru_maxrss - before.ru_maxrss;
  EXPECT_LT(grownKiB, 256 * 1024) << "the peak memory grew by " << grownKiB << " KiB";
}

TEST_F(AudioApiTest, TruncatedDataGivesTheFramesThatArePresent) {
  auto image = toneWav(0.1);  // header says 3200 data bytes
  // Keeps the 44-byte header that this test expects before the data, plus 1001 data bytes: 500
  // frames of 2 bytes and one byte left over.
  image.resize(44 + 1001);    // 500 whole frames and a stray byte
  const AudioStream stream = openMemory(image);
  ASSERT_NE(stream, 0u);
  // The stray byte is dropped: 500 frames times 2 bytes gives 1000.
  EXPECT_EQ(Audio_ChannelGetLength(stream, AUDIO_POS_BYTE), 1000u);
  ASSERT_NE(Audio_ChannelPlay(stream, 1), 0);
  // 500 frames at 16 kHz last about 31 ms, so the stream has to stop well within the 2 s limit.
  EXPECT_TRUE(waitFor([&] { return Audio_ChannelIsActive(stream) == AUDIO_ACTIVE_STOPPED; }, 2s));
}

TEST_F(AudioApiTest, InputThatIsNotAudioOpensNoStream) {
  const auto wav = toneWav(0.1);
  // The first 20 bytes are cut off partway through the header; the first 44 bytes are the header
  // as this test counts it, with no sample data after it.
  const std::vector<std::byte> header(wav.begin(), wav.begin() + 20);
  const std::vector<std::byte> headerOnly(wav.begin(), wav.begin() + 44);
  const auto text = bytesOf("plain words, not a sound file at all\n");
  const auto html = bytesOf("<!DOCTYPE html><html><body>Not found</body></html>");
  struct Case {
    const char* name;
    std::span<const std::byte> image;
    uint64_t offset;
  };
  // Each image is tried both from memory and written to a file; "offset past the end" starts
  // reading just beyond the last byte.
  const Case memoryCases[] = {
      {"text", text, 0},
      {"html", html, 0},
      {"header cut short", header, 0},
      {"header with no data", headerOnly, 0},
      {"empty", {}, 0},
      {"offset past the end", wav, wav.size()},
  };
  for (const auto& c : memoryCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Audio_StreamCreateFile(1, c.image.data(), c.offset, c.image.size(), 0), 0u);
    const auto path = dir_ / "case";
    writeBytes(path, c.image);
    // The path form passes length 0, which reads from the offset to the end of the file.
    EXPECT_EQ(Audio_StreamCreateFile(0, path.c_str(), c.offset, 0, 0), 0u);
  }
  EXPECT_EQ(Audio_StreamCreateFile(1, nullptr, 0, 100, 0), 0u);
  EXPECT_EQ(Audio_StreamCreateFile(0, nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(Audio_StreamCreateFile(0, (dir_ / "missing.wav").c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(Audio_StreamCreateFile(0, dir_.path().c_str(), 0, 0, 0), 0u) << "a directory";
  // /dev/zero gives an endless run of zeros, not a file of fixed size.
  EXPECT_EQ(Audio_StreamCreateFile(0, "/dev/zero", 0, 0, 0), 0u) << "not a regular file";
}

TEST_F(AudioApiTest, UrlsThatGiveNoAudioOpenNoStreamWithinTheBounds) {
  const auto wav = toneWav(0.1);
  LoopbackServer server({
      {"/page.html", LoopbackServer::answer(200, "text/html", bytesOf("<html><body>hello</body></html>"))},
      {"/error.wav", LoopbackServer::answer(500, "audio/wav", wav)},
      {"/endless", LoopbackServer::endless()},
      {"/tone.wav", LoopbackServer::answer(200, "audio/wav", wav)},
  });
  // The connection on this port is expected to be refused, so the URL points at no server.
  const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/tone.wav";
  struct Case {
    const char* name;
    std::string url;
    uint32_t offset = 0;
  };
  // The cases cover a wrong content type, HTTP errors, a body that never ends, an offset beyond
  // the data, schemes other than http and malformed URLs; each must give handle 0.
  const Case cases[] = {
      {"html page", server.url("/page.html")},
      {"missing page", server.url("/missing.wav")},
      {"server error with an audio body", server.url("/error.wav")},
      {"body that never ends", server.url("/endless")},
      {"offset past the body", server.url("/tone.wav"), static_cast<uint32_t>(wav.size())},
      {"refused connection", refused},
      {"ftp scheme", "ftp://127.0.0.1/tone.wav"},
      {"file scheme", "file:///etc/hostname"},
      {"no scheme", "127.0.0.1/tone.wav"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Audio_StreamCreateURL(c.url.c_str(), c.offset, 0, nullptr, nullptr), 0u);
    // Nothing here should come near the 30 s transfer bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  }
  EXPECT_EQ(Audio_StreamCreateURL(nullptr, 0, 0, nullptr, nullptr), 0u);
  // The same server does give a stream for real audio, with the offset skipped.
  const AudioStream stream = Audio_StreamCreateURL(server.url("/tone.wav").c_str(), 0, 0, nullptr, nullptr);
  EXPECT_NE(stream, 0u);
  EXPECT_EQ(Audio_ChannelGetLength(stream, AUDIO_POS_BYTE), 3200u);
}

// Twenty rounds of open and free, each handle greater than the one before; the last freed handle
// is then used while a newer stream plays.
TEST_F(AudioApiTest, FreedHandlesNeverNameALaterStream) {
  const auto image = toneWav(0.05);
  AudioStream previous = 0;
  for (int i = 0; i < 20; ++i) {
    const AudioStream stream = openMemory(image);
    ASSERT_GT(stream, previous);
    ASSERT_NE(Audio_StreamFree(stream), 0);
    previous = stream;
  }
  const auto longer = toneWav(5.0);
  const AudioStream live = openMemory(longer);
  ASSERT_NE(live, 0u);
  ASSERT_NE(Audio_ChannelPlay(live, 1), 0);
  // Calls with the freed handle fail and do not reach the live stream, which keeps playing.
  EXPECT_EQ(Audio_ChannelPlay(previous, 1), 0);
  EXPECT_EQ(Audio_ChannelIsActive(previous), AUDIO_ACTIVE_STOPPED);
  EXPECT_EQ(Audio_ChannelGetPosition(previous, AUDIO_POS_BYTE), AUDIO_BAD_POSITION);
  EXPECT_EQ(Audio_ChannelIsActive(live), AUDIO_ACTIVE_PLAYING);
}

// Several threads drive shared streams at once, as the window and the
// playback worker do, while one keeps closing and reopening the library.
TEST(AudioConcurrencyTest, CallsFromSeveralThreadsAtOnce) {
  // The threads below share one library, so Init comes before they start and no fixture is used.
  ASSERT_NE(Audio_Init(-1, 44100, 0, nullptr, nullptr), 0);
  const auto image = toneWav(0.05);
  constexpr size_t slots = 8;
  // Every slot starts at handle 0, so until a thread opens a stream the calls in the other cases
  // go to handle 0.
  std::array<std::atomic<AudioStream>, slots> shared{};
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> calls{0};

  const auto worker = [&](unsigned seed) {
    std::mt19937 random(seed);
    while (!stop) {
      auto& slot = shared[random() % slots];
      const AudioStream stream = slot.load();
      // Nine choices: cases 0 to 7 act on the slot's stream and the default case sets the master
      // volume.
      switch (random() % 9) {
        case 0: {
          const AudioStream created = openMemory(image);
          // The new handle goes into the slot in a single exchange, so only the thread that took
          // the old handle out frees it here, though case 1 can still free a handle that is in a
          // slot.
          const AudioStream old = slot.exchange(created);
          Audio_StreamFree(old);
          break;
        }
        case 1:
          Audio_StreamFree(stream);
          break;
        case 2:
          Audio_ChannelPlay(stream, static_cast<int>(random() % 2));
          break;
        case 3:
          Audio_ChannelPause(stream);
          break;
        case 4:
          Audio_ChannelStop(stream);
          break;
        case 5:
          Audio_ChannelSetPosition(stream, random() % 2000, AUDIO_POS_BYTE);
          break;
        case 6: {
          const uint32_t state = Audio_ChannelIsActive(stream);
          // Whatever the race, the state read is always one of the three defined states.
          EXPECT_TRUE(state == AUDIO_ACTIVE_STOPPED || state == AUDIO_ACTIVE_PLAYING || state == AUDIO_ACTIVE_PAUSED);
          break;
        }
        case 7: {
          const uint64_t position = Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE);
          const uint64_t length = Audio_ChannelGetLength(stream, AUDIO_POS_BYTE);
          // Position and length may each fail if the stream was freed between the two calls; the
          // bound is only checked when both reads succeed.
          if (position != AUDIO_BAD_POSITION && length != AUDIO_BAD_POSITION) {
            EXPECT_LE(position, length);
          }
          break;
        }
        default:
          // Sets volumes from 0.00 to 0.99, all within the accepted range.
          Audio_SetVolume(static_cast<float>(random() % 100) / 100.0f);
          break;
      }
      ++calls;
    }
  };
  std::vector<std::thread> threads;
  // Four workers, each with a fixed seed of its own.
  for (unsigned seed = 1; seed <= 4; ++seed) threads.emplace_back(worker, seed);
  // Frees and reinitializes the library three times, 100 ms apart, while the workers keep calling.
  threads.emplace_back([&] {
    for (int round = 0; round < 3 && !stop; ++round) {
      std::this_thread::sleep_for(100ms);
      Audio_Free();
      Audio_Init(-1, 44100, 0, nullptr, nullptr);
    }
  });
  // The threads run for about 600 ms, enough for all three rounds of the lifecycle thread.
  std::this_thread::sleep_for(600ms);
  stop = true;
  for (auto& thread : threads) thread.join();

  // Checks that the workers ran at all, so the test did not pass with no calls made.
  EXPECT_GT(calls.load(), 100u);
  // Whatever the race left behind, the library still works and frees cleanly.
  Audio_Init(-1, 44100, 0, nullptr, nullptr);
  const AudioStream after = openMemory(image);
  EXPECT_NE(after, 0u);
  EXPECT_NE(Audio_ChannelPlay(after, 1), 0);
  EXPECT_NE(Audio_Free(), 0);
  // After Free, every handle left in a slot reads as stopped.
  for (const auto& slot : shared) EXPECT_EQ(Audio_ChannelIsActive(slot.load()), AUDIO_ACTIVE_STOPPED);
}

}  // namespace
}  // namespace vemora::testing
