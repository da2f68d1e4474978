#pragma once
// What vemora-serve and its synthesis processes say to each other over a
// stream socket: frames of a little-endian 32-bit payload length, then the
// payload. The server sends jobs, a synthesis process answers each with an
// outcome; its first frame, before any job, is an outcome saying whether the
// speech library started (no audio).
//
// Threads: any; one reader and one writer per socket at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/serve/synthesis.h"

namespace vemora::serve {

// The largest payloads either side takes: a job's text is a few KiB; an
// outcome's audio is the longest text spoken at the slowest speed, with room.
inline constexpr std::size_t kMaxJobBytes = 1U << 20;
inline constexpr std::size_t kMaxOutcomeBytes = 1U << 29;

std::string EncodeJob(const SynthesisJob& job);
// nullopt when the payload is not a whole job, or has bytes beyond one.
std::optional<SynthesisJob> DecodeJob(std::string_view payload);

std::string EncodeOutcome(const SynthesisOutcome& outcome);
std::optional<SynthesisOutcome> DecodeOutcome(std::string_view payload);

// Sends the payload's frame; false (errno set) when the socket failed.
bool WriteFrame(int fd, std::string_view payload);

enum class FrameRead {
  frame,   // a whole frame arrived
  closed,  // the other side closed between frames
  broken,  // it closed or failed within one, or announced more than `maxBytes`
};
FrameRead ReadFrame(int fd, std::size_t maxBytes, std::string& payload);

}  // namespace vemora::serve
