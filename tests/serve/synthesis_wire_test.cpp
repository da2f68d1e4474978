// What vemora-serve and its synthesis processes say to each other: jobs and
// outcomes come back as they were sent, and anything cut short, padded or
// lying about its sizes is refused rather than half read.

#include "app/serve/synthesis_wire.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace vemora::serve {
namespace {

SynthesisJob sampleJob() {
  SynthesisJob job;
  job.sentences = {"你好。", "", std::string("a\0b", 3)};
  job.options = {.engineType = "local",
                 .voiceIndex = 16,
                 .speed = "75",
                 .volume = "60",
                 .pitch = "40",
                 .resourcePath = "fo|x",
                 .rdn = "2",
                 .rcn = "1",
                 .textEncoding = "UTF8",
                 .sampleRate = "16000",
                 .backgroundSound = "0",
                 .aue = "speex",
                 .ttp = "text",
                 .speedIncrease = 2,
                 .effect = "0"};
  return job;
}

SynthesisOutcome sampleOutcome() {
  SynthesisOutcome outcome;
  outcome.ok = true;
  outcome.reason = "fine";
  outcome.audio = {std::byte{1}, std::byte{0}, std::byte{0xFF}, std::byte{0x7F}};
  outcome.waited = std::chrono::microseconds(12);
  outcome.synthesis = std::chrono::microseconds(3456);
  return outcome;
}

TEST(SynthesisWire, JobsAndOutcomesComeBackAsSent) {
  const SynthesisJob job = sampleJob();
  const std::optional<SynthesisJob> job2 = DecodeJob(EncodeJob(job));
  ASSERT_TRUE(job2);
  EXPECT_EQ(job2->sentences, job.sentences);
  EXPECT_EQ(EncodeJob(*job2), EncodeJob(job));  // every option field included
  EXPECT_EQ(job2->options.voiceIndex, 16);
  EXPECT_EQ(job2->options.speedIncrease, 2);
  EXPECT_EQ(job2->options.effect, "0");
  EXPECT_EQ(job2->options.engineType, "local");

  const SynthesisOutcome outcome = sampleOutcome();
  const std::optional<SynthesisOutcome> outcome2 = DecodeOutcome(EncodeOutcome(outcome));
  ASSERT_TRUE(outcome2);
  EXPECT_TRUE(outcome2->ok);
  EXPECT_EQ(outcome2->reason, "fine");
  EXPECT_EQ(outcome2->audio, outcome.audio);
  EXPECT_EQ(outcome2->waited, outcome.waited);
  EXPECT_EQ(outcome2->synthesis, outcome.synthesis);
}

TEST(SynthesisWire, CutPaddedOrLyingPayloadsAreRefused) {
  const std::string job = EncodeJob(sampleJob());
  const std::string outcome = EncodeOutcome(sampleOutcome());
  for (std::size_t size = 0; size < job.size(); ++size) EXPECT_FALSE(DecodeJob(job.substr(0, size))) << size;
  for (std::size_t size = 0; size < outcome.size(); ++size) {
    EXPECT_FALSE(DecodeOutcome(outcome.substr(0, size))) << size;
  }
  EXPECT_FALSE(DecodeJob(job + '\0'));
  EXPECT_FALSE(DecodeOutcome(outcome + '\0'));

  // A sentence count far beyond what the payload could hold.
  SynthesisJob empty;
  std::string lying = EncodeJob(empty);
  lying.replace(lying.size() - 4, 4, "\xFF\xFF\xFF\x0F");
  EXPECT_FALSE(DecodeJob(lying));
  // An outcome that is neither ok nor failed.
  std::string neither = outcome;
  neither[0] = 2;
  EXPECT_FALSE(DecodeOutcome(neither));
}

// A connected pair of stream sockets, closed at the end.
struct SocketPair {
  int ends[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
  ~SocketPair() {
    for (int fd : ends) {
      if (fd >= 0) ::close(fd);
    }
  }
  void closeWriter() {
    ::close(ends[0]);
    ends[0] = -1;
  }
};

TEST(SynthesisWire, FramesArriveWholeAndBrokenOnesAreToldFromAClose) {
  {
    SocketPair pair;
    ASSERT_TRUE(WriteFrame(pair.ends[0], "first"));
    ASSERT_TRUE(WriteFrame(pair.ends[0], ""));
    pair.closeWriter();
    std::string payload;
    EXPECT_EQ(ReadFrame(pair.ends[1], 100, payload), FrameRead::frame);
    EXPECT_EQ(payload, "first");
    EXPECT_EQ(ReadFrame(pair.ends[1], 100, payload), FrameRead::frame);
    EXPECT_EQ(payload, "");
    EXPECT_EQ(ReadFrame(pair.ends[1], 100, payload), FrameRead::closed);
  }
  struct Case {
    const char* name;
    std::string bytes;  // all the writer sends before it closes
  };
  const Case broken[] = {
      {"closed within the length", std::string("\x05\x00", 2)},
      {"closed within the payload", std::string("\x05\x00\x00\x00"
                                                "abc",
                                                7)},
      {"longer than the reader takes", std::string("\x65\x00\x00\x00", 4) + std::string(101, 'x')},
  };
  for (const Case& c : broken) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    ASSERT_EQ(::write(pair.ends[0], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    pair.closeWriter();
    std::string payload;
    EXPECT_EQ(ReadFrame(pair.ends[1], 100, payload), FrameRead::broken);
  }
  SocketPair gone;
  ::close(gone.ends[1]);
  gone.ends[1] = -1;
  EXPECT_FALSE(WriteFrame(gone.ends[0], "nobody reads this"));  // and no SIGPIPE ends the test
}

}  // namespace
}  // namespace vemora::serve
