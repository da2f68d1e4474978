// The open synthesis sessions, found by their identifier text.
#ifndef VEMORA_SPEECH_SESSIONS_H
#define VEMORA_SPEECH_SESSIONS_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "session_params.h"

namespace vemora::speech {

struct Session {
  Session(std::string identifier, const SessionParams& parameters) : id(std::move(identifier)), params(parameters) {}

  const std::string id;  // handed to the caller; lives as long as the session
  const SessionParams params;

  std::atomic<bool> aborted{false};  // set by TtsSessionAbort from any thread, never cleared

  std::mutex mutex;  // guards the fields below
  bool has_text = false;
  std::vector<std::uint8_t> audio;  // 16-bit little-endian mono PCM at 16 kHz
  std::size_t delivered = 0;        // bytes already handed out
};

// Any thread. A session found stays alive while the caller holds it, even
// when another thread ends it meanwhile.
class SessionRegistry {
 public:
  static SessionRegistry& instance();

  std::shared_ptr<Session> open(const SessionParams& params);
  std::shared_ptr<Session> find(std::string_view id) const;
  bool close(std::string_view id);
  void close_all();

 private:
  SessionRegistry() = default;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Session>, std::less<>> sessions_;
  std::uint64_t next_number_ = 1;
};

}  // namespace vemora::speech

#endif
