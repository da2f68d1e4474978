// Downloading a URL's body for a stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vemora::audio {

inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kDefaultTotalTimeout{30000};

// The process-wide time bounds of URL fetches (Audio_SetConfig); 0 restores
// a default. Any thread.
void setConnectTimeout(std::chrono::milliseconds timeout);
void setTotalTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds connectTimeout();
std::chrono::milliseconds totalTimeout();

// A default-made FetchLimits carries the process-wide time bounds in force.
struct FetchLimits {
  std::chrono::milliseconds connect{connectTimeout()};
  std::chrono::milliseconds total{totalTimeout()};
  uint64_t maxBody = uint64_t{32} << 20;
};

// Receives each piece of the body as it arrives.
using BodyPieceSink = std::function<void(std::span<const std::byte>)>;

// True for http:// and https:// URLs (scheme in any case).
bool isHttpUrl(std::string_view url);

// Fetches an http or https URL and returns its whole body. Empty for other
// schemes, connection failures, HTTP errors, bodies over the cap and
// transfers over the time bounds. Any thread; blocks the caller.
std::optional<std::vector<std::byte>> fetchBody(const char* url, const FetchLimits& limits,
                                                const BodyPieceSink& onPiece);

}  // namespace vemora::audio
