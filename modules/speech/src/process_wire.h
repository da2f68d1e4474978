// What the library and its synthesis processes say to each other over a
// stream socket: frames of a little-endian 32-bit payload length, then the
// payload.
//   library -> process: the login (first frame): a 32-bit length, the login
//                       parameter text, the user dictionary's text; then
//                       jobs: a 32-bit length, the session parameter text,
//                       the UTF-8 text.
//   process -> library: answers: a 32-bit error code (0 or TTS_ERROR_...),
//                       then, for a job, its 16-bit little-endian audio. The
//                       first answer is the login's, with no audio. While a
//                       job renders, empty frames come before its answer:
//                       signs that the process is making progress.
// Any thread; one reader and one writer per socket at a time.
#ifndef VEMORA_SPEECH_PROCESS_WIRE_H
#define VEMORA_SPEECH_PROCESS_WIRE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemora::speech {

// The largest payload either side takes: a frame's length is 32 bits.
inline constexpr std::size_t kMaxFramePayload = 0xFFFFFFFFU;

// A process that sends nothing for this long while it renders is taken
// for hung (unless the login says otherwise). A sentence renders in
// milliseconds and a rendering process sends a sign of life ten times a
// second, so only a stuck one stays silent this long, even on a loaded
// machine.
inline constexpr std::chrono::milliseconds kSilenceLimit{2'000};

struct Login {
  std::string params;      // the login parameter text
  std::string dictionary;  // the user dictionary's text, as the library read it
};

std::optional<std::string> encodeLogin(std::string_view params, std::string_view dictionary);
std::optional<Login> decodeLogin(std::span<const std::byte> payload);

struct Job {
  std::string params;  // the session parameter text
  std::string text;    // UTF-8
};

// A job's payload; nullopt when it would not fit in one frame.
std::optional<std::string> encodeJob(std::string_view params, std::string_view text);
std::optional<Job> decodeJob(std::span<const std::byte> payload);

struct Answer {
  int code = 0;
  std::span<const std::byte> audio;  // points into the payload it was read from
};
std::string encodeAnswerHead(int code);
std::optional<Answer> decodeAnswer(std::span<const std::byte> payload);

// --- The synthesis process's side: blocking descriptor. ---

// The whole frame, or false when the socket broke.
bool writeFrameBlocking(int fd, std::string_view head, std::span<const std::byte> body = {});
enum class FrameRead { frame, closed, broken };
FrameRead readFrameBlocking(int fd, std::vector<std::byte>& payload);

// --- The library's side: a non-blocking descriptor, a deadline, and
// descriptors that interrupt the wait when they become readable (an
// aborted session, a logout). ---

enum class Exchange { done, broken, timedOut, interrupted };
using Deadline = std::chrono::steady_clock::time_point;

Exchange writeFrame(int fd, std::string_view head, std::span<const std::byte> body, Deadline deadline,
                    std::span<const int> interrupters);
Exchange readFrame(int fd, std::vector<std::byte>& payload, Deadline deadline, std::span<const int> interrupters);

}  // namespace vemora::speech

#endif
