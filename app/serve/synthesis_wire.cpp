#include "app/serve/synthesis_wire.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vemora::serve {
namespace {

// The options' text fields, in the order they travel.
constexpr std::array kTextOptions = {
    &SessionOptions::engineType,   &SessionOptions::speed,
    &SessionOptions::volume,       &SessionOptions::pitch,
    &SessionOptions::resourcePath, &SessionOptions::rdn,
    &SessionOptions::rcn,          &SessionOptions::textEncoding,
    &SessionOptions::sampleRate,   &SessionOptions::backgroundSound,
    &SessionOptions::aue,          &SessionOptions::ttp,
    &SessionOptions::effect,
};

class Writer {
 public:
  void u32(std::uint32_t value) { little(value, 4); }
  void u64(std::uint64_t value) { little(value, 8); }
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    bytes_ += value;
  }
  std::string take() { return std::move(bytes_); }

 private:
  void little(std::uint64_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }

  std::string bytes_;
};

// Reads fields in order; once anything is missing every later read fails too.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool u32(std::uint32_t& value) {
    std::uint64_t wide = 0;
    if (!little(4, wide)) return false;
    value = static_cast<std::uint32_t>(wide);
    return true;
  }
  bool u64(std::uint64_t& value) { return little(8, value); }
  bool i32(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!u32(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
  }
  bool text(std::string& value) {
    std::uint32_t size = 0;
    if (!u32(size) || size > bytes_.size()) return fail();
    value.assign(bytes_.substr(0, size));
    bytes_.remove_prefix(size);
    return true;
  }
  // Every byte was read, and nothing failed.
  bool finished() const { return ok_ && bytes_.empty(); }

 private:
  bool little(std::size_t count, std::uint64_t& value) {
    if (!ok_ || bytes_.size() < count) return fail();
    value = 0;
    for (std::size_t i = 0; i < count; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
    bytes_.remove_prefix(count);
    return true;
  }
  bool fail() {
    ok_ = false;
    return false;
  }

  std::string_view bytes_;
  bool ok_ = true;
};

std::uint64_t count(std::chrono::microseconds duration) {
  return duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
}

// Reads exactly `size` bytes; how many arrived before the other side closed
// or the socket failed.
std::size_t readFully(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

}  // namespace

std::string EncodeJob(const SynthesisJob& job) {
  Writer out;
  out.i32(job.options.voiceIndex);
  out.i32(job.options.speedIncrease);
  for (const auto field : kTextOptions) out.text(job.options.*field);
  out.u32(static_cast<std::uint32_t>(job.sentences.size()));
  for (const std::string& sentence : job.sentences) out.text(sentence);
  return out.take();
}

std::optional<SynthesisJob> DecodeJob(std::string_view payload) {
  Reader in(payload);
  SynthesisJob job;
  in.i32(job.options.voiceIndex);
  in.i32(job.options.speedIncrease);
  for (const auto field : kTextOptions) in.text(job.options.*field);
  std::uint32_t sentences = 0;
  // Each sentence takes at least its 4-byte length: a count beyond that is a lie.
  if (!in.u32(sentences) || sentences > payload.size() / 4) return std::nullopt;
  job.sentences.resize(sentences);
  for (std::string& sentence : job.sentences) in.text(sentence);
  if (!in.finished()) return std::nullopt;
  return job;
}

std::string EncodeOutcome(const SynthesisOutcome& outcome) {
  Writer out;
  out.u32(outcome.ok ? 1 : 0);
  out.text(outcome.reason);
  out.u64(count(outcome.waited));
  out.u64(count(outcome.synthesis));
  out.text({reinterpret_cast<const char*>(outcome.audio.data()), outcome.audio.size()});
  return out.take();
}

std::optional<SynthesisOutcome> DecodeOutcome(std::string_view payload) {
  Reader in(payload);
  SynthesisOutcome outcome;
  std::uint32_t ok = 0;
  std::uint64_t waited = 0;
  std::uint64_t synthesis = 0;
  std::string audio;
  in.u32(ok);
  in.text(outcome.reason);
  in.u64(waited);
  in.u64(synthesis);
  in.text(audio);
  if (!in.finished() || ok > 1) return std::nullopt;
  outcome.ok = ok == 1;
  outcome.waited = std::chrono::microseconds(static_cast<std::int64_t>(waited));
  outcome.synthesis = std::chrono::microseconds(static_cast<std::int64_t>(synthesis));
  const auto* first = reinterpret_cast<const std::byte*>(audio.data());
  outcome.audio.assign(first, first + audio.size());
  return outcome;
}

bool WriteFrame(int fd, std::string_view payload) {
  Writer header;
  header.u32(static_cast<std::uint32_t>(payload.size()));
  const std::string length = header.take();
  // Length and payload in one call, so the reader is woken once for both.
  iovec parts[2] = {{const_cast<char*>(length.data()), length.size()},
                    {const_cast<char*>(payload.data()), payload.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  while (message.msg_iovlen > 0) {
    // MSG_NOSIGNAL: a process that has gone is an error here, not a signal.
    const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(sent);
    while (message.msg_iovlen > 0 && left >= message.msg_iov->iov_len) {
      left -= message.msg_iov->iov_len;
      ++message.msg_iov;
      --message.msg_iovlen;
    }
    if (message.msg_iovlen > 0) {
      message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + left;
      message.msg_iov->iov_len -= left;
    }
  }
  return true;
}

FrameRead ReadFrame(int fd, std::size_t maxBytes, std::string& payload) {
  char header[4];
  const std::size_t got = readFully(fd, header, sizeof header);
  if (got == 0) return FrameRead::closed;
  if (got < sizeof header) return FrameRead::broken;
  std::uint32_t size = 0;
  Reader(std::string_view(header, sizeof header)).u32(size);
  if (size > maxBytes) return FrameRead::broken;
  payload.resize(size);
  return readFully(fd, payload.data(), size) == size ? FrameRead::frame : FrameRead::broken;
}

}  // namespace vemora::serve
