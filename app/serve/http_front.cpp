#include "app/serve/http_front.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "app/serve/local_peers.h"
#include "app/serve/request_rules.h"
#include "text/ascii.h"

namespace vemora::serve {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
// Room for the headers beside the longest URL taken: a URL past the limit
// gets its own 414, a head past this a 431.
constexpr std::size_t kHeaderRoom = 8192;
// A refused connection's request is read and dropped this long after the
// 503, so the client reads the answer instead of a reset; and no more than
// this many are kept at once.
constexpr std::chrono::milliseconds kRefusalLinger{1000};
constexpr std::size_t kMostLingering = 256;
// The answer a full house gets, written before anything is read.
constexpr std::string_view kFullHouse =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Retry-After: 1\r\n"
    "Connection: close\r\n"
    "Content-Length: 37\r\n"
    "\r\n"
    "too many connections; try again soon\n";
static_assert(std::string_view("too many connections; try again soon\n").size() == 37);
// The answer a client on another machine gets, unless those are allowed.
constexpr std::string_view kForeignClient =
    "HTTP/1.1 403 Forbidden\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Connection: close\r\n"
    "Content-Length: 38\r\n"
    "\r\n"
    "clients on other machines are refused\n";
static_assert(std::string_view("clients on other machines are refused\n").size() == 38);

// Threads that make answers: one for each answer being made, started as
// needed and kept for the next. Submit on any thread; the destructor joins.
class Workers {
 public:
  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joins
  }

  void submit(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ < tasks_.size()) {
      threads_.emplace_back([this] { work(); });
    } else {
      wake_.notify_one();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) return;  // stopping, with nothing left to do
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
  std::size_t idle_ = 0;                     // guarded by mutex_: threads waiting for a task
  bool stopping_ = false;                    // guarded by mutex_
  std::vector<std::jthread> threads_;        // guarded by mutex_ until the destructor
};

// A v4 client on a dual-stack socket is named as v4, as its Host names it.
std::string plainAddress(const net::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
  }
  return address.to_string();
}

std::string urlAddress(const net::ip::address& address) {
  const std::string plain = plainAddress(address);
  return plain.find(':') == std::string::npos ? plain : "[" + plain + "]";
}

template <typename Key>
std::optional<std::string_view> headerValue(const http::request<http::string_body>& request, Key key) {
  const auto found = request.find(key);
  if (found == request.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

}  // namespace

class HttpFront::Impl {
 public:
  Impl(FrontSettings settings, Handler handler)
      : settings_(std::move(settings)), handler_(std::move(handler)), acceptor_(io_), stopTimer_(io_) {}

  int listen(std::string& reason) {
    error_code error;
    tcp::endpoint endpoint;
    if (const net::ip::address address = net::ip::make_address(settings_.host, error); !error) {
      endpoint = tcp::endpoint(address, static_cast<unsigned short>(settings_.port));
    } else {
      // A name such as localhost: its first address.
      tcp::resolver resolver(io_);
      const auto found = resolver.resolve(settings_.host, std::to_string(settings_.port),
                                          tcp::resolver::numeric_service | tcp::resolver::passive, error);
      if (error || found.empty()) {
        reason = error ? error.message() : "no address";
        return -1;
      }
      endpoint = found.begin()->endpoint();
    }
    if (acceptor_.open(endpoint.protocol(), error) || acceptor_.set_option(tcp::acceptor::reuse_address(true), error) ||
        acceptor_.bind(endpoint, error) || acceptor_.listen(net::socket_base::max_listen_connections, error)) {
      reason = error.message();
      return -1;
    }
    port_ = acceptor_.local_endpoint().port();
    return port_;
  }

  void run() {
    accept();
    io_.run();
    running_ = false;
    // Every answer still being made was cancelled by the stop; its thread
    // ends soon.
    workers_.reset();
  }

  void stop(const std::function<void()>& beforeCancelling) {
    {
      const std::lock_guard lock(cancellationsMutex_);
      stopping_ = true;
    }
    if (beforeCancelling) beforeCancelling();
    {
      const std::lock_guard lock(cancellationsMutex_);
      for (const std::shared_ptr<Cancellation>& cancellation : cancellations_) cancellation->Cancel();
    }
    net::post(io_, [this] { closeDown(); });
  }

  // A connection, on the network thread alone (but for its cancellation).
  class Connection : public std::enable_shared_from_this<Connection> {
   public:
    Connection(Impl& front, tcp::socket socket, std::string clientAddress)
        : front_(front),
          stream_(std::move(socket)),
          client_(std::move(clientAddress)),
          buffer_(front.settings_.maxTargetBytes + kHeaderRoom + front.settings_.maxBodyBytes) {
      error_code error;
      const tcp::endpoint local = stream_.socket().local_endpoint(error);
      localAddress_ = error ? std::string() : urlAddress(local.address());
    }

    ~Connection() { front_.connectionEnded(this, client_); }

    void start() { readRequest(front_.settings_.requestDeadline); }

    // Ends the connection unless it has an answer to give: one being made
    // (the stop has cancelled it; it is written as a 503) or one being
    // written. Those get the stop's grace.
    void closeForStop() {
      if (makingAnswer_ || writingAnswer_) return;
      error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      stream_.close();
    }

   private:
    // `firstByte` bounds the wait for the request's first byte; the whole
    // request then has the request deadline.
    void readRequest(std::chrono::milliseconds firstByte) {
      if (front_.stopping()) return;
      if (buffer_.size() == 0) {
        stream_.expires_after(firstByte);
        stream_.async_read_some(buffer_.prepare(kHeaderRoom),
                                [self = shared_from_this()](error_code error, std::size_t bytes) {
                                  if (error) return;  // gone, idle too long, or stopped
                                  self->buffer_.commit(bytes);
                                  self->readHead();
                                });
        return;
      }
      readHead();
    }

    void readHead() {
      stream_.expires_after(front_.settings_.requestDeadline);
      parser_.emplace();
      parser_->header_limit(static_cast<std::uint32_t>(front_.settings_.maxTargetBytes + kHeaderRoom));
      parser_->body_limit(front_.settings_.maxBodyBytes);
      http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](error_code error, std::size_t) {
        self->onHead(error);
      });
    }

    void onHead(error_code error) {
      if (error) {
        refuseUnread(error);
        return;
      }
      const auto& request = parser_->get();
      if (request.target().size() > front_.settings_.maxTargetBytes) {
        answerNow(plain(414, "URL too long; send the text as a POST form"), false);
        return;
      }
      if (const std::optional<std::string> refused =
              RefusedOrigin(headerValue(request, http::field::host), headerValue(request, http::field::origin),
                            headerValue(request, "Sec-Fetch-Site"), localAddress_, front_.port_)) {
        answerNow(plain(403, *refused), false);
        return;
      }
      if (const auto expect = headerValue(request, http::field::expect);
          expect && equalIgnoringAsciiCase(*expect, "100-continue") && !parser_->is_done()) {
        continue_.emplace(http::status::continue_, request.version());
        http::async_write(stream_, *continue_, [self = shared_from_this()](error_code written, std::size_t) {
          if (!written) self->readBody();
        });
        return;
      }
      readBody();
    }

    void readBody() {
      // The same deadline as the head's: one for the whole request.
      http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code error, std::size_t) {
        if (error) {
          self->refuseUnread(error);
          return;
        }
        self->dispatch();
      });
    }

    // A request that could not be read whole: a status with its reason
    // when the client may still read one, else nothing.
    void refuseUnread(error_code error) {
      // The buffer overflows only on what the parser's own limits miss: a
      // chunk line or a trailer without end.
      if (error == http::error::body_limit || error == http::error::buffer_overflow) {
        answerNow(plain(413, "request body too large"), false);
      } else if (error == http::error::header_limit) {
        answerNow(plain(431, "request head too large"), false);
      } else if (error.category() == make_error_code(http::error::bad_target).category() &&
                 error != http::error::end_of_stream && error != http::error::partial_message) {
        answerNow(plain(400, "bad request"), false);
      }
      // Otherwise the client has gone, or its time is up (the socket is closed).
    }

    FrontAnswer plain(int status, std::string reason) const {
      return {.status = status, .contentType = std::string(kPlainText), .body = std::move(reason) + "\n", .serverTiming = {}};
    }

    void dispatch() {
      makingAnswer_ = true;
      stream_.expires_never();
      auto request = std::make_shared<FrontRequest>();
      {
        http::request<http::string_body> message = parser_->release();
        request->method = std::string(message.method_string());
        request->target = std::string(message.target());
        if (const auto type = headerValue(message, http::field::content_type)) request->contentType = *type;
        request->body = std::move(message.body());
        keepAlive_ = message.keep_alive();
        version_ = message.version();
      }
      cancellation_ = front_.registerCancellation();
      watchClient();
      front_.workers_->submit([self = shared_from_this(), request, cancellation = cancellation_]() mutable {
        FrontAnswer answer = self->front_.handler_(*request, *cancellation);
        Impl& front = self->front_;
        net::post(front.io_, [self = std::move(self), answer = std::move(answer)]() mutable {
          self->onAnswer(std::move(answer));
        });
      });
    }

    // A client that closes its connection while its answer is being made
    // cancels it. The connection is readable then, and a read finds its end.
    // It is readable too when the client sends more (its next request, sent
    // early, or a stray line end): that is kept as the start of the next
    // request, and the watch goes on.
    void watchClient() {
      stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code error) {
        if (error || !self->makingAnswer_) return;
        beast::flat_buffer& buffer = self->buffer_;
        const std::size_t room = std::min(buffer.max_size() - buffer.size(), kHeaderRoom);
        // A client that has sent a whole request's worth ahead is there; it
        // is watched no more, its bytes wait in the socket.
        if (room == 0) return;
        const auto into = buffer.prepare(room);
        const ssize_t got = ::recv(self->stream_.socket().native_handle(), into.data(), into.size(), MSG_DONTWAIT);
        if (got > 0) {
          buffer.commit(static_cast<std::size_t>(got));
          self->watchClient();
          return;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
          self->watchClient();
          return;
        }
        self->clientGone_ = true;
        self->cancellation_->Cancel();
      });
    }

    void onAnswer(FrontAnswer answer) {
      makingAnswer_ = false;
      front_.unregisterCancellation(cancellation_);
      cancellation_.reset();
      error_code ignored;
      stream_.socket().cancel(ignored);  // the watch
      if (clientGone_) {
        stream_.close();
        return;
      }
      const bool stopping = front_.stopping();
      if (stopping) answer = plain(503, "the server is stopping");
      answerNow(std::move(answer), keepAlive_ && !stopping);
    }

    void answerNow(FrontAnswer answer, bool keepAlive) {
      response_.emplace(static_cast<http::status>(answer.status), version_ ? version_ : 11);
      response_->set(http::field::content_type, answer.contentType);
      if (!answer.serverTiming.empty()) response_->set("Server-Timing", answer.serverTiming);
      response_->body() = std::move(answer.body);  // moved: the audio is never copied
      response_->keep_alive(keepAlive);
      response_->prepare_payload();
      const bool stopping = front_.stopping();
      stream_.expires_after(stopping ? std::min(front_.settings_.writeDeadline, front_.settings_.stopGrace)
                                     : front_.settings_.writeDeadline);
      writingAnswer_ = true;
      http::async_write(stream_, *response_, [self = shared_from_this(), keepAlive](error_code error, std::size_t) {
        self->writingAnswer_ = false;
        self->response_.reset();
        if (error) return;
        if (keepAlive && !self->front_.stopping()) {
          self->readRequest(self->front_.settings_.keepAlive);
          return;
        }
        self->closeAfterAnswer();
      });
    }

    // What the client still sends is read and dropped for a moment, so that
    // closing with it unread does not reset the connection before the client
    // has read the answer.
    void closeAfterAnswer() {
      error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      if (front_.stopping()) return;  // closed now: nothing more is read
      stream_.expires_after(kRefusalLinger);
      buffer_.clear();  // room to drain into, also after an overflow
      drain();
    }

    void drain() {
      stream_.async_read_some(buffer_.prepare(kHeaderRoom), [self = shared_from_this()](error_code error, std::size_t) {
        if (!error) self->drain();
      });
    }

    Impl& front_;
    beast::tcp_stream stream_;
    const std::string client_;  // the client's address, for the cap per address
    std::string localAddress_;  // the address it came in on, as a URL writes it
    // What is read and not yet parsed: capped at a head's room and the body
    // limit, as Beast waits for the end of a chunk line or a trailer without
    // bound.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::empty_body>> continue_;
    std::optional<http::response<http::string_body>> response_;
    std::shared_ptr<Cancellation> cancellation_;
    unsigned version_ = 11;
    bool keepAlive_ = false;
    bool makingAnswer_ = false;   // from a request read whole until its answer is made
    bool writingAnswer_ = false;  // while an answer is written
    bool clientGone_ = false;
  };

  // A connection past a cap or from another machine: its answer (503, 403),
  // then its request read and dropped for a moment, so the client can read
  // the answer.
  class Refusal : public std::enable_shared_from_this<Refusal> {
   public:
    Refusal(Impl& front, tcp::socket socket, std::string_view answer)
        : front_(front), stream_(std::move(socket)), answer_(answer) {
      ++front_.lingering_;
    }
    ~Refusal() { --front_.lingering_; }

    void start() {
      stream_.expires_after(kRefusalLinger);
      net::async_write(stream_, net::buffer(answer_), [self = shared_from_this()](error_code error, std::size_t) {
        if (error) return;
        error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        self->drain();
      });
    }

   private:
    void drain() {
      stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](error_code error, std::size_t) {
        if (!error) self->drain();
      });
    }

    Impl& front_;
    beast::tcp_stream stream_;
    const std::string_view answer_;  // one of the constant answers
    std::array<char, 4096> scratch_{};
  };

 private:
  bool stopping() {
    const std::lock_guard lock(cancellationsMutex_);
    return stopping_;
  }

  std::shared_ptr<Cancellation> registerCancellation() {
    auto cancellation = std::make_shared<Cancellation>();
    const std::lock_guard lock(cancellationsMutex_);
    if (stopping_) cancellation->Cancel();
    cancellations_.insert(cancellation);
    return cancellation;
  }

  void unregisterCancellation(const std::shared_ptr<Cancellation>& cancellation) {
    const std::lock_guard lock(cancellationsMutex_);
    cancellations_.erase(cancellation);
  }

  void accept() {
    acceptor_.async_accept([this](error_code error, tcp::socket socket) {
      if (error == net::error::operation_aborted || !acceptor_.is_open()) return;
      if (error) {
        // Out of descriptors, say: try again in a moment rather than spin.
        stopTimer_.expires_after(std::chrono::milliseconds(50));
        stopTimer_.async_wait([this](error_code waitError) {
          if (!waitError && acceptor_.is_open()) accept();
        });
        return;
      }
      admit(std::move(socket));
      accept();
    });
  }

  void admit(tcp::socket socket) {
    error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return;  // gone already
    socket.set_option(tcp::no_delay(true), error);
    // Before the caps, so that no other machine takes a place.
    if (!settings_.allowRemoteClients) {
      const std::string address = plainAddress(peer.address());
      if (!(settings_.isLocalPeer ? settings_.isLocalPeer(address) : isPeerOnThisMachine(address))) {
        if (lingering_ < kMostLingering) std::make_shared<Refusal>(*this, std::move(socket), kForeignClient)->start();
        return;
      }
    }
    std::string client = urlAddress(peer.address());
    std::size_t& fromClient = perAddress_[client];
    if (connections_.size() >= settings_.maxConnections || fromClient >= settings_.maxConnectionsPerAddress) {
      if (fromClient == 0) perAddress_.erase(client);
      if (lingering_ < kMostLingering) std::make_shared<Refusal>(*this, std::move(socket), kFullHouse)->start();
      return;
    }
    ++fromClient;
    auto connection = std::make_shared<Connection>(*this, std::move(socket), std::move(client));
    connections_.insert(connection.get());
    connection->start();
  }

  void connectionEnded(Connection* connection, const std::string& client) {
    connections_.erase(connection);
    const auto found = perAddress_.find(client);
    if (found != perAddress_.end() && --found->second == 0) perAddress_.erase(found);
    // The last connection of a stop ends the grace early.
    if (running_ && connections_.empty() && stopping()) stopTimer_.cancel();
  }

  void closeDown() {
    error_code ignored;
    acceptor_.close(ignored);
    for (Connection* connection : std::vector<Connection*>(connections_.begin(), connections_.end())) {
      connection->closeForStop();
    }
    // Answers still being written get the grace; then the loop ends whatever
    // is left.
    if (connections_.empty()) return;
    stopTimer_.expires_after(settings_.stopGrace);
    stopTimer_.async_wait([this](error_code) { io_.stop(); });
  }

  const FrontSettings settings_;
  const Handler handler_;
  int port_ = 0;
  // The network thread's alone. Before the loop, so connections its end
  // destroys can still sign off.
  std::set<Connection*> connections_;
  std::map<std::string, std::size_t> perAddress_;
  std::size_t lingering_ = 0;
  bool running_ = true;  // false once the loop has ended

  std::mutex cancellationsMutex_;
  bool stopping_ = false;                                  // guarded by cancellationsMutex_
  std::set<std::shared_ptr<Cancellation>> cancellations_;  // guarded by cancellationsMutex_: answers being made

  net::io_context io_{1};
  tcp::acceptor acceptor_;
  net::steady_timer stopTimer_;
  // Last: joined before the loop and the connections go.
  std::optional<Workers> workers_{std::in_place};
};

HttpFront::HttpFront(FrontSettings settings, Handler handler)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(handler))) {}

HttpFront::~HttpFront() = default;

int HttpFront::Listen(std::string& reason) { return impl_->listen(reason); }

void HttpFront::Run() { impl_->run(); }

void HttpFront::Stop(const std::function<void()>& beforeCancelling) { impl_->stop(beforeCancelling); }

}  // namespace vemora::serve
