#pragma once
// vemora-serve's HTTP front, over Boost.Beast: it accepts connections and
// reads requests under its own bounds, so that no client, slow, idle or
// gone, can hold the server:
//   - one deadline for a whole request (head and body), from its first byte;
//     a keep-alive connection may wait a while longer for that first byte;
//   - at most so many connections in all and per client address; one past
//     either is answered 503 at once and closed;
//   - clients on other machines are answered 403 at once and closed,
//     unless they are allowed (see local_peers.h);
//   - requests not from this machine's clients (Host, Origin,
//     Sec-Fetch-Site; see request_rules.h) are answered 403;
//   - while a request is being answered its connection is watched, and when
//     the client closes it the request is cancelled (see Cancellation);
//   - Stop refuses what is queued, cancels what runs, and ends run() within
//     the stop grace.
// Answers are made on worker threads of the front's own (one per request
// being answered), so the network thread never waits for a synthesis.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/serve/synthesis.h"

namespace vemora::serve {

struct FrontSettings {
  std::string host = "127.0.0.1";
  int port = 8719;  // 0: any free port
  std::chrono::milliseconds requestDeadline{5000};  // a whole request, from its first byte
  std::chrono::milliseconds keepAlive{2000};        // an open connection's wait for its next request
  std::chrono::milliseconds writeDeadline{10000};   // a whole answer
  std::size_t maxConnections = 64;
  std::size_t maxConnectionsPerAddress = 32;
  std::size_t maxTargetBytes = 8192;   // a longer URL is answered 414
  std::size_t maxBodyBytes = 64 * 1024;  // a larger body is answered 413
  std::chrono::milliseconds stopGrace{500};  // answers still being written on a stop get this long
  bool allowRemoteClients = false;           // serve clients on other machines too
  // Whether a client, by its address ("127.0.0.1", "::1"; a v4 client on a
  // dual-stack socket as v4), is on this machine; empty for
  // isPeerOnThisMachine. Called on the network thread.
  std::function<bool(const std::string&)> isLocalPeer;
};

struct FrontRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query, as sent
  std::string contentType;
  std::string body;
};

struct FrontAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string serverTiming;  // the Server-Timing header, when not empty
};

class HttpFront {
 public:
  // Makes an answer; on a worker thread, several at once. `cancellation` is
  // cancelled when the client goes or the server stops.
  using Handler = std::function<FrontAnswer(const FrontRequest&, Cancellation&)>;

  HttpFront(FrontSettings settings, Handler handler);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Listens; the port listened on, or -1 with the reason. The owning thread,
  // before run().
  int Listen(std::string& reason);
  // Serves until Stop, then waits for the worker threads. The owning thread.
  void Run();
  // Any thread, also before Run, but not in a signal handler.
  // `beforeCancelling` runs once the front is stopping (every answer from
  // then on is a 503) and before the answers being made are cancelled: the
  // place to end the synthesis itself, so that no cancelled synthesis
  // starts anything anew.
  void Stop(const std::function<void()>& beforeCancelling = {});

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vemora::serve
