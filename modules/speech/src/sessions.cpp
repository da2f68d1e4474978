#include "sessions.h"

namespace vemora::speech {

SessionRegistry& SessionRegistry::instance() {
  static SessionRegistry registry;
  return registry;
}

std::shared_ptr<Session> SessionRegistry::open(const SessionParams& params) {
  const std::lock_guard lock(mutex_);
  auto session = std::make_shared<Session>("vemora-session-" + std::to_string(next_number_++), params);
  sessions_.emplace(session->id, session);
  return session;
}

std::shared_ptr<Session> SessionRegistry::find(std::string_view id) const {
  const std::lock_guard lock(mutex_);
  const auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

bool SessionRegistry::close(std::string_view id) {
  // The caller's id may point into the session's own text: copy it first.
  const std::string key(id);
  std::shared_ptr<Session> ended;  // released after the lock
  const std::lock_guard lock(mutex_);
  const auto it = sessions_.find(key);
  if (it == sessions_.end()) return false;
  ended = std::move(it->second);
  sessions_.erase(it);
  return true;
}

void SessionRegistry::close_all() {
  std::map<std::string, std::shared_ptr<Session>, std::less<>> ended;
  const std::lock_guard lock(mutex_);
  ended.swap(sessions_);
}

}  // namespace vemora::speech
