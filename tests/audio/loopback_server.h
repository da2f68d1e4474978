// A tiny HTTP server on 127.0.0.1 for URL stream tests. It answers one
// request per connection, one connection at a time, on its own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vemora::testing {

class LoopbackServer {
 public:
  // Writes a whole response to the connection. `stopping` turns true when
  // the server shuts down, so endless answers can end.
  using Handler = std::function<void(int socket, const std::atomic<bool>& stopping)>;

  explicit LoopbackServer(std::map<std::string, Handler> routes);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  [[nodiscard]] uint16_t port() const { return port_; }
  [[nodiscard]] std::string url(const std::string& path) const;

  // Ready-made answers.
  static Handler answer(int status, std::string contentType, std::vector<std::byte> body);
  static Handler endless();  // 200 with a body that never ends

 private:
  void serve();

  std::map<std::string, Handler> routes_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A loopback port nobody listens on (bound, then closed).
uint16_t refusedPort();

}  // namespace vemora::testing
