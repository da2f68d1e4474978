#pragma once
// A local prompt endpoint: records the texts and the request targets asked
// for and answers each request the same way (or the first one, the greeting,
// with a reply of its own). Serves from a thread of its own until destroyed.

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
  // How every request is answered: with the reply given, never (the request
  // is held until the endpoint is destroyed), or with audio streamed until the
  // endpoint is destroyed.
  enum class Answer { reply, never, endless };

  PromptEndpoint(std::string body, std::string contentType)
      : PromptEndpoint(Answer::reply, body, body, std::move(contentType)) {}
  // Answers the first request with `first` and every later one with `later`.
  PromptEndpoint(std::string first, std::string later, std::string contentType)
      : PromptEndpoint(Answer::reply, std::move(first), std::move(later), std::move(contentType)) {}
  explicit PromptEndpoint(Answer answer) : PromptEndpoint(answer, {}, {}, {}) {}
  ~PromptEndpoint() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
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
  // The request targets (path and query) so far, as they arrived.
  std::vector<std::string> targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }
  // The texts asked for, once there are `count` of them (or after `bound`).
  std::vector<std::string> waitFor(std::size_t count, std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, bound, [&] { return texts_.size() >= count; });
    return texts_;
  }

 private:
  PromptEndpoint(Answer answer, std::string first, std::string later, std::string contentType)
      : answer_(answer), first_(std::move(first)), later_(std::move(later)), contentType_(std::move(contentType)) {
    server_.Get("/text2audio", [this](const httplib::Request& request, httplib::Response& response) {
      bool greeting = false;
      {
        std::lock_guard lock(mutex_);
        texts_.push_back(request.get_param_value("text"));
        targets_.push_back(request.target);
        greeting = texts_.size() == 1;
      }
      arrived_.notify_all();
      respond(response, greeting);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  void respond(httplib::Response& response, bool isFirst) {
    switch (answer_) {
      case Answer::reply:
        response.set_content(isFirst ? first_ : later_, contentType_);
        break;
      case Answer::never: {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return release_; });
        break;
      }
      case Answer::endless:
        response.set_chunked_content_provider("audio/wav", [this](std::size_t, httplib::DataSink& sink) {
          const std::string piece(1024, '\0');
          std::unique_lock lock(mutex_);
          if (released_.wait_for(lock, std::chrono::milliseconds(10), [this] { return release_; })) return false;
          lock.unlock();
          return sink.write(piece.data(), piece.size());
        });
        break;
    }
  }

  const Answer answer_;
  const std::string first_;
  const std::string later_;
  const std::string contentType_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable released_;
  bool release_ = false;
  std::vector<std::string> texts_;
  std::vector<std::string> targets_;
};

}  // namespace vemora::testing
