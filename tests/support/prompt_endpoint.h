#pragma once
// A local prompt endpoint for the window program: records the texts asked
// for and answers each with the same reply. Serves from a thread of its own
// until destroyed.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vemora::testing {

class PromptEndpoint {
 public:
  PromptEndpoint(std::string body, std::string contentType)
      : body_(std::move(body)), contentType_(std::move(contentType)) {
    server_.Get("/text2audio", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        texts_.push_back(request.get_param_value("text"));
      }
      arrived_.notify_all();
      response.set_content(body_, contentType_);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PromptEndpoint() {
    server_.stop();
    thread_.join();
  }
  PromptEndpoint(const PromptEndpoint&) = delete;
  PromptEndpoint& operator=(const PromptEndpoint&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The texts asked for so far.
  std::vector<std::string> texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  // The texts asked for, once there are `count` of them (or after `bound`).
  std::vector<std::string> waitFor(std::size_t count, std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, bound, [&] { return texts_.size() >= count; });
    return texts_;
  }

 private:
  const std::string body_;
  const std::string contentType_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> texts_;
};

}  // namespace vemora::testing
