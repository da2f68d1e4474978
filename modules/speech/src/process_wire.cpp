#include "process_wire.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vemora::speech {
namespace {

void putU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t getU32(std::span<const std::byte> bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | std::to_integer<std::uint32_t>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

std::string lengthPrefix(std::size_t payloadBytes) {
  std::string prefix;
  putU32(prefix, static_cast<std::uint32_t>(payloadBytes));
  return prefix;
}

std::span<const std::byte> bytesOf(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

// What a wait for the socket came to.
enum class Ready { yes, timedOut, interrupted, failed };

Ready waitFor(int fd, short events, Deadline deadline, std::span<const int> interrupters) {
  std::array<pollfd, 4> fds{};
  const std::size_t count = 1 + std::min(interrupters.size(), fds.size() - 1);
  fds[0] = {fd, events, 0};
  for (std::size_t i = 1; i < count; ++i) fds[i] = {interrupters[i - 1], POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
    const int polled = ::poll(fds.data(), count, timeout);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return Ready::failed;
    for (std::size_t i = 1; i < count; ++i) {
      if (fds[i].revents != 0) return Ready::interrupted;
    }
    if (fds[0].revents != 0) return Ready::yes;  // an error or hang-up shows in the read or write that follows
    if (timeout == 0) return Ready::timedOut;
  }
}

// Moves all of `bytes` with `transfer` (a non-blocking send or recv, which
// returns what it moved), waiting for the socket in between. A transfer of
// nothing is an end of file: a break, as the library only reads when it
// awaits an answer.
template <typename Span, typename Transfer>
Exchange transferAll(int fd, short events, Span bytes, Deadline deadline, std::span<const int> interrupters,
                     Transfer transfer) {
  while (!bytes.empty()) {
    const ssize_t moved = transfer(bytes);
    if (moved > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(moved));
      continue;
    }
    if (moved < 0 && errno == EINTR) continue;
    if (moved == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Exchange::broken;
    switch (waitFor(fd, events, deadline, interrupters)) {
      case Ready::yes:
        continue;
      case Ready::timedOut:
        return Exchange::timedOut;
      case Ready::interrupted:
        return Exchange::interrupted;
      case Ready::failed:
        return Exchange::broken;
    }
  }
  return Exchange::done;
}

Exchange sendAll(int fd, std::span<const std::byte> bytes, Deadline deadline, std::span<const int> interrupters) {
  return transferAll(fd, POLLOUT, bytes, deadline, interrupters, [fd](std::span<const std::byte> rest) {
    return ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  });
}

Exchange receiveAll(int fd, std::span<std::byte> into, Deadline deadline, std::span<const int> interrupters) {
  return transferAll(fd, POLLIN, into, deadline, interrupters, [fd](std::span<std::byte> rest) {
    return ::recv(fd, rest.data(), rest.size(), MSG_DONTWAIT);
  });
}

}  // namespace

namespace {

// A login and a job have the same shape: a 32-bit length, a parameter
// text, and the rest.
std::optional<std::string> encodeTwoParts(std::string_view params, std::string_view rest) {
  if (params.size() > kMaxFramePayload - 4 || rest.size() > kMaxFramePayload - 4 - params.size()) return std::nullopt;
  std::string payload;
  payload.reserve(4 + params.size() + rest.size());
  putU32(payload, static_cast<std::uint32_t>(params.size()));
  payload.append(params).append(rest);
  return payload;
}

std::optional<std::pair<std::string, std::string>> decodeTwoParts(std::span<const std::byte> payload) {
  if (payload.size() < 4) return std::nullopt;
  const std::uint32_t paramsBytes = getU32(payload);
  if (paramsBytes > payload.size() - 4) return std::nullopt;
  const auto* chars = reinterpret_cast<const char*>(payload.data());
  return std::pair{std::string(chars + 4, paramsBytes),
                   std::string(chars + 4 + paramsBytes, payload.size() - 4 - paramsBytes)};
}

}  // namespace

std::optional<std::string> encodeJob(std::string_view params, std::string_view text) {
  return encodeTwoParts(params, text);
}

std::optional<Job> decodeJob(std::span<const std::byte> payload) {
  auto parts = decodeTwoParts(payload);
  if (!parts) return std::nullopt;
  return Job{std::move(parts->first), std::move(parts->second)};
}

std::optional<std::string> encodeLogin(std::string_view params, std::string_view dictionary) {
  return encodeTwoParts(params, dictionary);
}

std::optional<Login> decodeLogin(std::span<const std::byte> payload) {
  auto parts = decodeTwoParts(payload);
  if (!parts) return std::nullopt;
  return Login{std::move(parts->first), std::move(parts->second)};
}

std::string encodeAnswerHead(int code) {
  std::string head;
  putU32(head, static_cast<std::uint32_t>(code));
  return head;
}

std::optional<Answer> decodeAnswer(std::span<const std::byte> payload) {
  if (payload.size() < 4) return std::nullopt;
  return Answer{static_cast<int>(getU32(payload)), payload.subspan(4)};
}

bool writeFrameBlocking(int fd, std::string_view head, std::span<const std::byte> body) {
  if (head.size() + body.size() > kMaxFramePayload) return false;
  const std::string prefix = lengthPrefix(head.size() + body.size());
  for (std::span<const std::byte> part : {bytesOf(prefix), bytesOf(head), body}) {
    while (!part.empty()) {
      const ssize_t sent = ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      part = part.subspan(static_cast<std::size_t>(sent));
    }
  }
  return true;
}

FrameRead readFrameBlocking(int fd, std::vector<std::byte>& payload) {
  const auto readAll = [fd](std::span<std::byte> into, bool atStart) {
    bool first = true;
    while (!into.empty()) {
      const ssize_t got = ::recv(fd, into.data(), into.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got == 0 && atStart && first) return FrameRead::closed;
      if (got <= 0) return FrameRead::broken;
      first = false;
      into = into.subspan(static_cast<std::size_t>(got));
    }
    return FrameRead::frame;
  };
  std::array<std::byte, 4> prefix{};
  if (const FrameRead read = readAll(prefix, true); read != FrameRead::frame) return read;
  payload.resize(getU32(prefix));
  return readAll(payload, false);
}

Exchange writeFrame(int fd, std::string_view head, std::span<const std::byte> body, Deadline deadline,
                    std::span<const int> interrupters) {
  if (head.size() + body.size() > kMaxFramePayload) return Exchange::broken;
  const std::string prefix = lengthPrefix(head.size() + body.size());
  for (std::span<const std::byte> part : {bytesOf(prefix), bytesOf(head), body}) {
    if (const Exchange sent = sendAll(fd, part, deadline, interrupters); sent != Exchange::done) return sent;
  }
  return Exchange::done;
}

Exchange readFrame(int fd, std::vector<std::byte>& payload, Deadline deadline, std::span<const int> interrupters) {
  std::array<std::byte, 4> prefix{};
  if (const Exchange read = receiveAll(fd, prefix, deadline, interrupters); read != Exchange::done) return read;
  payload.resize(getU32(prefix));
  return receiveAll(fd, payload, deadline, interrupters);
}

}  // namespace vemora::speech
