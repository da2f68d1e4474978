// vemora-serve run as a child process and spoken to over real HTTP on
// 127.0.0.1: audio comes back, bad and over-long requests are refused with a
// reason, clients are served side by side, and a stop signal ends it cleanly.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/serve/local_peers.h"
#include "playback/percent_encoding.h"
#include "support/child_process.h"
#include "support/encoded_text.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {

using namespace std::chrono_literals;

// The server on a free port, with its module files in a folder of the test's.
class Server {
 public:
  explicit Server(std::vector<std::string> extraArguments = {}, std::map<std::string, std::string> environment = {},
                  const std::string& host = "127.0.0.1")
      : process_(VEMORA_SERVE, withPortZero(std::move(extraArguments)), withRuntime(std::move(environment))) {
    const std::optional<std::string> line = process_.readLine(60s);
    if (!line) throw std::runtime_error("vemora-serve did not start: " + process_.errorText());
    const std::string prefix = "vemora-serve: listening on http://" + host + ":";
    if (line->rfind(prefix, 0) != 0) throw std::runtime_error("unexpected first line: " + *line);
    port_ = std::stoi(line->substr(prefix.size()));
  }

  std::map<std::string, std::string> withRuntime(std::map<std::string, std::string> environment) const {
    environment["XDG_RUNTIME_DIR"] = runtime_.path().string();
    return environment;
  }

  int port() const { return port_; }
  ChildProcess& process() { return process_; }

  static std::vector<std::string> withPortZero(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--port", "0"});
    return arguments;
  }

  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_read_timeout(60, 0);
    return c;
  }

 private:
  TempDir runtime_;  // XDG_RUNTIME_DIR must be private: a TempDir is 0700
  ChildProcess process_;
  int port_ = 0;
};

// The one server of this test program; starting it (and its speech module)
// once keeps the tests quick. Ended with the test program, however it ends.
Server& server() {
  static Server s;
  return s;
}

// A WAV answer read back with libsndfile.
SoundFile readWav(const std::string& body) { return readSoundImage(std::as_bytes(std::span(body))); }

const std::string kChinese = "欢迎使用文字转语音软件。";
// The same text in GBK.
const std::string kChineseGbk =
    "\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3\xCE\xC4\xD7\xD6\xD7\xAA\xD3\xEF\xD2\xF4\xC8\xED\xBC\xFE\xA1\xA3";
const std::string kEnglish = "Welcome to the text to speech tool.";

enum class Via { get, postForm, postMultipart };

struct AudioCase {
  const char* name;
  Via via;
  std::vector<std::pair<std::string, std::string>> params;
};

httplib::Result send(httplib::Client& client, Via via, const std::vector<std::pair<std::string, std::string>>& params) {
  if (via == Via::get) {
    std::string query;
    for (const auto& [k, v] : params) query += (query.empty() ? "" : "&") + k + "=" + percentEncoded(v);
    return client.Get("/text2audio?" + query);
  }
  if (via == Via::postForm) {
    httplib::Params form;
    for (const auto& [k, v] : params) form.emplace(k, v);
    return client.Post("/text2audio", form);
  }
  httplib::MultipartFormDataItems items;
  for (const auto& [k, v] : params) items.push_back({k, v, "", ""});
  return client.Post("/text2audio", items);
}

TEST(Serve, SpeaksChineseAndEnglishByGetAndPost) {
  const AudioCase cases[] = {
      {"Chinese by GET, UTF-8", Via::get, {{"lan", "zh"}, {"ie", "UTF-8"}, {"text", kChinese}, {"spd", "6"}}},
      {"Chinese by GET, GBK", Via::get, {{"lan", "zh"}, {"ie", "GBK"}, {"text", kChineseGbk}}},
      {"English by GET", Via::get, {{"lan", "en"}, {"ie", "UTF-8"}, {"text", kEnglish}}},
      {"Chinese by POST form", Via::postForm, {{"lan", "zh"}, {"ie", "UTF-8"}, {"text", kChinese}, {"per", "3"}}},
      {"English by multipart POST", Via::postMultipart, {{"lan", "en"}, {"text", kEnglish}, {"spd", "9"}}},
  };
  auto client = server().client();
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    const httplib::Result result = send(*client, c.via, c.params);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200) << result->body.substr(0, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "audio/wav");
    const SoundFile heard = readWav(result->body);
    EXPECT_EQ(heard.info.samplerate, 16000);
    EXPECT_EQ(heard.info.channels, 1);
    EXPECT_GT(heard.info.frames, 16000 / 2);  // more than half a second of speech
    EXPECT_GT(heard.peak, 1000);              // and not silence
    // The server's own account of where the time went.
    double waited = -1;
    double synthesis = -1;
    const std::string timing = result->get_header_value("Server-Timing");
    ASSERT_EQ(std::sscanf(timing.c_str(), "wait;dur=%lf, synthesis;dur=%lf", &waited, &synthesis), 2) << timing;
    EXPECT_GE(waited, 0);
    EXPECT_GT(synthesis, 0);
  }
}

TEST(Serve, GbkAndGb18030GiveTheSameSpeechAsUtf8) {
  struct Case {
    const char* ie;
    std::string text;  // in UTF-8, sent in `ie`
  };
  // GB18030 writes 😀 in four bytes; GBK has no form for it.
  const Case cases[] = {{"GBK", kChinese}, {"GB18030", kChinese + "😀"}};
  auto client = server().client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ie);
    const auto utf8 = send(*client, Via::get, {{"ie", "UTF-8"}, {"text", c.text}});
    const auto legacy = send(*client, Via::get, {{"ie", c.ie}, {"text", encoded(c.text, c.ie)}});
    ASSERT_TRUE(utf8 && legacy);
    ASSERT_EQ(utf8->status, 200);
    ASSERT_EQ(legacy->status, 200) << legacy->body;
    // The speech varies a little from call to call; its length barely.
    const double utf8Frames = static_cast<double>(readWav(utf8->body).info.frames);
    const double legacyFrames = static_cast<double>(readWav(legacy->body).info.frames);
    EXPECT_NEAR(legacyFrames / utf8Frames, 1.0, 0.1);
  }
}

TEST(Serve, BadRequestsGet400WithAReason) {
  struct Case {
    const char* name;
    std::string target;
  };
  const Case cases[] = {
      {"no text", "/text2audio?lan=zh&ie=UTF-8&spd=5"},        {"speed above 15", "/text2audio?text=abc&spd=16"},
      {"speed not a number", "/text2audio?text=abc&spd=fast"}, {"negative speed", "/text2audio?text=abc&spd=-1"},
      {"voice out of range", "/text2audio?text=abc&per=17"},   {"unknown language", "/text2audio?text=abc&lan=fr"},
      {"unknown encoding", "/text2audio?text=abc&ie=latin1"},  {"not UTF-8", "/text2audio?text=%FF%FEab&ie=UTF-8"},
      {"not GBK", "/text2audio?text=%FF%FF&ie=GBK"},           {"not GB18030", "/text2audio?text=%FF%FF&ie=GB18030"},
  };
  auto client = server().client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const httplib::Result result = client->Get(c.target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_FALSE(result->body.empty());
    EXPECT_NE(result->get_header_value("Content-Type"), "audio/wav");
    EXPECT_FALSE(result->has_header("Server-Timing"));  // refused before any synthesis
  }
}

TEST(Serve, OverLongRequestsAreRefusedWithTheirStatus) {
  auto client = server().client();
  const std::string longText(8193, 'a');  // one byte over the text limit

  // Within every size limit of the request, but the text is too long.
  const auto multipart = send(*client, Via::postMultipart, {{"text", longText}});
  ASSERT_TRUE(multipart);
  EXPECT_EQ(multipart->status, 413);
  EXPECT_NE(multipart->body.find("text is longer"), std::string::npos) << multipart->body;

  // A form body past what cpp-httplib takes, and a body past ours.
  const auto form = send(*client, Via::postForm, {{"text", longText}});
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 413);
  const auto huge = send(*client, Via::postMultipart, {{"text", std::string(100 * 1024, 'a')}});
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);

  // A URL past the library's limit.
  const auto url = client->Get("/text2audio?text=" + std::string(9000, 'a'));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->status, 414);
  EXPECT_FALSE(url->body.empty());
}

// A client that connects and then says nothing.
class IdleConnection {
 public:
  explicit IdleConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~IdleConnection() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) { [[maybe_unused]] auto n = ::write(fd_, bytes.data(), bytes.size()); }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(Serve, ConcurrentClientsAreAllAnsweredWhileIdleClientsHoldConnections) {
  // More half-sent connections than the server has connection threads (16),
  // and some silent ones: only the server's bound on reading a request (5 s)
  // frees its threads for the clients. The clients wait well past that bound,
  // but not for ever: a server that lets idle connections hold it longer
  // leaves them unanswered.
  constexpr int kHalfSent = 20;
  constexpr int kSilent = 4;
  constexpr time_t kClientWaitSeconds = 30;
  std::vector<std::unique_ptr<IdleConnection>> idle;
  for (int i = 0; i < kHalfSent + kSilent; ++i) {
    idle.push_back(std::make_unique<IdleConnection>(server().port()));
    ASSERT_TRUE(idle.back()->connected());
    if (i < kHalfSent) idle.back()->send("GET /text2audio?text=a HTTP/1.1\r\nHost: x\r\n");  // never finished
  }
  std::vector<std::future<int>> answers;
  for (int i = 0; i < 6; ++i) {
    answers.push_back(std::async(std::launch::async, [i] {
      auto client = server().client();
      client->set_read_timeout(kClientWaitSeconds, 0);
      const auto result = client->Get("/text2audio?lan=en&text=client+" + std::to_string(i));
      return result ? result->status : -static_cast<int>(result.error());
    }));
  }
  for (auto& answer : answers) EXPECT_EQ(answer.get(), 200) << "negative: httplib::Error";
}

// Eight keep-alive clients speaking side by side while another keep-alive
// connection sits idle. The server here keeps connections for ten minutes,
// so no connection is closed during the test: every request is answered only
// if the server has a thread for each of the nine connections at once.
TEST(ServeKeepAlive, EightClientsAndAnIdleConnectionAreAllServed) {
  Server longKeepAlive({"--keep-alive", "600"});
  const auto keepAliveClient = [&longKeepAlive] {
    auto client = longKeepAlive.client();
    client->set_keep_alive(true);
    return client;
  };
  // Answered once, so it surely holds its connection (and a server thread)
  // before the others arrive.
  auto idle = keepAliveClient();
  const auto first = idle->Get("/text2audio?lan=en&text=idle");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);

  constexpr int kClients = 8;
  constexpr int kRounds = 3;
  std::vector<std::unique_ptr<httplib::Client>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(keepAliveClient());
  std::vector<std::future<std::vector<int>>> statuses;
  for (int i = 0; i < kClients; ++i) {
    statuses.push_back(std::async(std::launch::async, [&client = *clients[i], i] {
      std::vector<int> seen;
      for (int round = 0; round < kRounds; ++round) {
        const auto result = client.Get("/text2audio?lan=en&text=client+" + std::to_string(i));
        seen.push_back(result ? result->status : -static_cast<int>(result.error()));
        if (seen.back() != 200) break;  // a stalled client waits once, not every round
      }
      return seen;
    }));
  }
  // A stalled client gives up after the client's read bound (60 s).
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE("client " + std::to_string(i));
    EXPECT_EQ(statuses[i].get(), std::vector<int>(kRounds, 200)) << "negative: httplib::Error";
  }
  // The clients close their connections, so the stop is prompt.
  clients.clear();
  idle.reset();
  longKeepAlive.process().signal(SIGTERM);
  EXPECT_EQ(longKeepAlive.process().wait(60s), 0) << longKeepAlive.process().errorText();
}

// The server's own account of an answer: its status and Server-Timing.
struct Timed {
  int status = -1;
  double waitMs = -1;
  double synthesisMs = -1;
};

Timed timed(const httplib::Result& result) {
  Timed t;
  if (!result) return t;
  t.status = result->status;
  std::sscanf(result->get_header_value("Server-Timing").c_str(), "wait;dur=%lf, synthesis;dur=%lf", &t.waitMs,
              &t.synthesisMs);
  return t;
}

// With two synthesis processes a long request does not hold up short ones:
// none of the short requests sent one after another while a long one is
// rendered waits for a turn. (With one process, the first short request
// after the long one has begun waits for all of it.)
TEST(ServeSideBySide, ShortRequestsDoNotWaitForALongOne) {
  // An audio cap that takes the longest text at normal speed.
  Server twoProcesses({"--synthesis-processes", "2", "--max-audio-seconds", "3600"});
  std::string longText;
  while (longText.size() + kChinese.size() <= 8192) longText += kChinese;
  auto longAnswer = std::async(std::launch::async, [&] {
    auto client = twoProcesses.client();
    return timed(send(*client, Via::postMultipart, {{"text", longText}}));
  });
  auto client = twoProcesses.client();
  std::vector<double> shortWaits;
  while (longAnswer.wait_for(0s) == std::future_status::timeout) {
    const Timed answer = timed(client->Get("/text2audio?lan=en&text=short"));
    ASSERT_EQ(answer.status, 200);
    ASSERT_GE(answer.waitMs, 0);
    shortWaits.push_back(answer.waitMs);
  }
  const Timed longOne = longAnswer.get();
  ASSERT_EQ(longOne.status, 200);
  ASSERT_FALSE(shortWaits.empty());
  EXPECT_LT(*std::max_element(shortWaits.begin(), shortWaits.end()), longOne.synthesisMs / 4)
      << shortWaits.size() << " short requests; the long one took " << longOne.synthesisMs << " ms";
}

TEST(Serve, UnknownPathsAndMethodsAreRefused) {
  auto client = server().client();
  const auto path = client->Get("/speak?text=a");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->status, 404);
  const auto plain = client->Post("/text2audio", "text=a", "text/plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 415);
}

// Last: ends the shared server.
TEST(Serve, ZzStopSignalEndsItCleanly) {
  server().process().signal(SIGTERM);
  EXPECT_EQ(server().process().wait(30s), 0) << server().process().errorText();
}

TEST(ServeOptions, BadArgumentsAreUsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "70000"}, std::vector<std::string>{"--port"},
        std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--keep-alive", "0"},
        std::vector<std::string>{"--keep-alive", "soon"}, std::vector<std::string>{"--synthesis-processes", "0"},
        std::vector<std::string>{"--synthesis-processes", "65"}, std::vector<std::string>{"--stop-grace-ms", "0"},
        std::vector<std::string>{"--allow-remote-clients", "yes"}}) {
    ChildProcess process(VEMORA_SERVE, args);
    EXPECT_EQ(process.wait(30s), 2);
  }
}

TEST(ServeOptions, InterruptEndsItCleanly) {
  TempDir runtime;
  ChildProcess process(VEMORA_SERVE, {"--port", "0"}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
  ASSERT_TRUE(process.readLine(60s));
  process.signal(SIGINT);
  EXPECT_EQ(process.wait(30s), 0);
}


// ---- The server against slow, idle, departed and foreign clients ----

// A raw TCP client, from a loopback address of its choice, that sends what it
// is told and reads what comes back, each with a bound.
class RawClient {
 public:
  RawClient(int port, const char* from = "127.0.0.1", const char* to = "127.0.0.1") {
    const bool v6 = std::string_view(to).find(':') != std::string_view::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (v6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_port = htons(static_cast<uint16_t>(port));
      ::inet_pton(AF_INET6, to, &address.sin6_addr);
      connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      return;
    }
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, to, &address.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  enum class Received { some, closed, timedOut };
  // Appends what comes next to `got`, waiting until `until` at most.
  Received receiveSome(std::chrono::steady_clock::time_point until, std::string& got) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Received::timedOut;
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return Received::closed;
      got.append(buffer, static_cast<std::size_t>(n));
      return Received::some;
    }
  }
  // Everything the server sends until it closes the connection, or nullopt
  // when it is still open after `bound`.
  std::optional<std::string> readToEnd(std::chrono::milliseconds bound) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
      switch (receiveSome(until, got)) {
        case Received::some:
          continue;
        case Received::closed:
          return got;  // closed (or reset)
        case Received::timedOut:
          return std::nullopt;
      }
    }
  }
  // An answer's head, up to its blank line, once it has come within `bound`;
  // what came after it is in `rest`.
  std::optional<std::string> readHead(std::chrono::milliseconds bound, std::string& rest) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + bound;
    std::size_t end = std::string::npos;
    while ((end = got.find("\r\n\r\n")) == std::string::npos) {
      if (receiveSome(until, got) != Received::some) return std::nullopt;
    }
    rest = got.substr(end + 4);
    got.resize(end + 4);
    return got;
  }
  // The status of the first answer that comes within `bound`, or -1.
  int status(std::chrono::milliseconds bound) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (got.find("\r\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return -1;
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return -1;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    int status = -1;
    std::sscanf(got.c_str(), "HTTP/1.%*d %d", &status);
    return status;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string getRequest(const std::string& target, const std::string& headers) {
  return "GET " + target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n";
}

std::string hostHeader(int port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

// A multipart form POST of `fields`, its connection kept open after it.
std::string multipartPost(int port, const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--b\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  body += "--b--\r\n";
  return "POST /text2audio HTTP/1.1\r\n" + hostHeader(port) + "Content-Type: multipart/form-data; boundary=b\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A request whose head comes one byte at a time, never faster than the
// server allows each byte, is closed once its whole head is late: the
// deadline is the request's, not each read's.
TEST(ServeSlowClients, AHeadSentByteByByteIsCutOffAtTheRequestDeadline) {
  Server server({"--request-deadline-ms", "300"});
  RawClient slow(server.port());
  ASSERT_TRUE(slow.connected());
  std::atomic<bool> closed{false};
  // A byte every 20 ms, far more often than the deadline; the head has no end.
  std::jthread trickle([&slow, &closed](std::stop_token stop) {
    const std::string head = "GET /text2audio?text=" + std::string(100000, 'a');
    for (std::size_t i = 0; i < head.size() && !stop.stop_requested() && !closed; ++i) {
      if (!slow.send(head.substr(i, 1))) return;
      std::this_thread::sleep_for(20ms);
    }
  });
  // The server closes it; a server that bounds each read alone never does.
  const std::optional<std::string> rest = slow.readToEnd(30s);
  closed = true;
  EXPECT_TRUE(rest.has_value()) << "the slow client still holds its connection";
  // Meanwhile a prompt request is answered as ever.
  auto client = server.client();
  const auto answer = client->Get("/text2audio?lan=en&text=hello");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

// Past the caps, in all and per client address, a new connection is told
// 503 at once, while the connections that fill the house are still open;
// a client is served again once one of those has gone. (A connection is
// counted until the server has seen it close, so each step opens more.)
TEST(ServeSlowClients, AFullHouseIsAnswered503AtOnce) {
  Server server({"--max-connections", "4", "--max-connections-per-address", "2", "--request-deadline-ms", "600000",
                 "--keep-alive", "600"});
  const int port = server.port();
  // Idle connections: two from 127.0.0.1, then one from 127.0.0.2.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (const char* from : {"127.0.0.1", "127.0.0.1", "127.0.0.2"}) {
    idle.push_back(std::make_unique<RawClient>(port, from));
    ASSERT_TRUE(idle.back()->connected());
  }
  const std::string request = getRequest("/text2audio?lan=en&text=hi", hostHeader(port));
  const auto statusFrom = [&](const char* from) {
    RawClient client(port, from);
    if (!client.connected() || !client.send(request)) return -2;
    return client.status(60s);
  };
  // 127.0.0.1 has its two: refused, though the house is not full.
  EXPECT_EQ(statusFrom("127.0.0.1"), 503);
  // Four open: the house is full for everyone.
  idle.push_back(std::make_unique<RawClient>(port, "127.0.0.2"));
  ASSERT_TRUE(idle.back()->connected());
  const std::string busy = [&] {
    RawClient client(port, "127.0.0.4");
    client.send(request);
    return client.readToEnd(60s).value_or("");
  }();
  EXPECT_EQ(busy.rfind("HTTP/1.1 503", 0), 0u) << busy;
  EXPECT_NE(busy.find("too many connections"), std::string::npos) << busy;
  // One goes; the server sees it go, and serves 127.0.0.1 again (at most a
  // few tries while it notices).
  idle.erase(idle.begin());
  int status = -1;
  for (int attempt = 0; attempt < 200 && status != 200; ++attempt) {
    status = statusFrom("127.0.0.1");
    if (status != 200) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(status, 200);
}

// Only a client of this machine that names the server by its address (or
// localhost) and port is served; a web page, by its Origin or its
// Sec-Fetch-Site, or through a rebound DNS name, is refused 403.
TEST(ServeOrigin, OnlyThisServersOwnOriginIsServed) {
  const int port = server().port();
  const std::string p = std::to_string(port);
  struct Case {
    const char* name;
    std::string headers;
    int status;
  };
  const Case cases[] = {
      {"the window's prompt client", "Host: 127.0.0.1:" + p + "\r\n", 200},
      {"localhost", "Host: localhost:" + p + "\r\n", 200},
      {"Host in capitals", "Host: LOCALHOST:" + p + "\r\n", 200},
      {"same origin", "Host: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p + "\r\n", 200},
      {"localhost origin", "Host: localhost:" + p + "\r\nOrigin: http://localhost:" + p + "\r\n", 200},
      {"typed in the address bar", "Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: none\r\n", 200},
      {"same-origin fetch", "Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: same-origin\r\n", 200},
      {"rebound DNS name", "Host: attacker.example:" + p + "\r\n", 403},
      {"another port", "Host: 127.0.0.1:" + std::to_string(port == 1 ? 2 : port - 1) + "\r\n", 403},
      {"no port", "Host: 127.0.0.1\r\n", 403},
      {"no Host", "", 403},
      {"foreign origin", "Host: 127.0.0.1:" + p + "\r\nOrigin: http://attacker.example\r\n", 403},
      {"opaque origin", "Host: 127.0.0.1:" + p + "\r\nOrigin: null\r\n", 403},
      {"https origin", "Host: 127.0.0.1:" + p + "\r\nOrigin: https://127.0.0.1:" + p + "\r\n", 403},
      {"cross-site form", "Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: cross-site\r\n", 403},
      {"same-site page", "Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: same-site\r\n", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(getRequest("/text2audio?lan=en&text=hi", c.headers)));
    const std::string answer = client.readToEnd(60s).value_or("");
    int status = -1;
    std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status);
    EXPECT_EQ(status, c.status) << answer.substr(0, 300);
    if (c.status == 403) {
      EXPECT_EQ(answer.find("Server-Timing"), std::string::npos);  // nothing was synthesised
    }
  }
  // A cross-origin form POST, the kind a page sends without asking.
  RawClient form(port);
  const std::string body = "text=hi&lan=en";
  form.send("POST /text2audio HTTP/1.1\r\nHost: 127.0.0.1:" + p +
            "\r\nOrigin: http://attacker.example\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_EQ(form.status(60s), 403);
}

// A client is this machine's own when its address is a loopback address or
// one of the machine's, in whichever form it comes.
TEST(ServeLocalPeers, LoopbackAndTheMachinesOwnAddressesAreLocal) {
  const std::vector<std::string> machine = {"127.0.0.1", "::1", "192.168.1.20", "fe80::1c2:3ff:fe04:506",
                                            "2001:db8::7"};
  struct Case {
    const char* peer;
    bool local;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.2", true},  // all of 127.0.0.0/8 is loopback, though no interface lists it
      {"127.255.255.254", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},  // a v4 client on a dual-stack socket
      {"192.168.1.20", true},
      {"::ffff:192.168.1.20", true},
      {"fe80::1c2:3ff:fe04:506%eth0", true},
      {"2001:DB8::7", true},
      {"192.168.1.21", false},
      {"::ffff:192.168.1.21", false},
      {"10.0.0.1", false},
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"::", false},
      {"::2", false},
      {"2001:db8::8", false},
      {"::127.0.0.1", false},  // not loopback, not mapped
      {"localhost", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer);
    EXPECT_EQ(serve::isLocalPeer(c.peer, machine), c.local);
  }
  // Without the list, loopback alone is local.
  EXPECT_TRUE(serve::isLocalPeer("127.0.0.1", {}));
  EXPECT_FALSE(serve::isLocalPeer("192.168.1.20", {}));
  // The machine's list has its loopback addresses, as its interfaces have them.
  const std::vector<std::string> own = serve::machineAddresses();
  EXPECT_NE(std::find(own.begin(), own.end(), "127.0.0.1"), own.end());
  EXPECT_TRUE(serve::isPeerOnThisMachine("127.0.0.1"));
}

// A client the server takes for another machine's gets 403 with the reason
// before anything is read, and is served once other machines are allowed.
// (The tests have loopback clients only: the server is told to take
// 127.0.0.2 for another machine's.)
TEST(ServeLocalPeers, ClientsOnOtherMachinesAreRefusedUnlessAllowed) {
  const std::map<std::string, std::string> foreign = {{"VEMORA_SERVE_FOREIGN_PEERS", "127.0.0.2"}};
  Server strict({"--host", "0.0.0.0"}, foreign, "0.0.0.0");
  Server open({"--host", "0.0.0.0", "--allow-remote-clients"}, foreign, "0.0.0.0");
  struct Case {
    Server& server;
    const char* from;
    int status;
  };
  const Case cases[] = {{strict, "127.0.0.1", 200}, {strict, "127.0.0.2", 403}, {open, "127.0.0.2", 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + (&c.server == &open ? " with --allow-remote-clients" : ""));
    RawClient client(c.server.port(), c.from);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(getRequest("/text2audio?lan=en&text=hi", hostHeader(c.server.port()))));
    const std::string answer = client.readToEnd(60s).value_or("");
    int status = -1;
    std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status);
    EXPECT_EQ(status, c.status) << answer.substr(0, 300);
    if (c.status == 403) {
      EXPECT_NE(answer.find("clients on other machines are refused"), std::string::npos) << answer;
    }
  }
}

// On any address, the Host must name the address the client reached, or
// localhost: on 0.0.0.0, 127.0.0.1 (never 0.0.0.0 itself); on ::1, [::1].
TEST(ServeOrigin, TheHostNamesTheAddressReached) {
  struct Case {
    const char* listen;
    const char* shown;  // as the server names itself
    const char* connectTo;
    const char* host;
    int status;
  };
  const Case cases[] = {
      {"0.0.0.0", "0.0.0.0", "127.0.0.1", "127.0.0.1", 200}, {"0.0.0.0", "0.0.0.0", "127.0.0.1", "localhost", 200},
      {"0.0.0.0", "0.0.0.0", "127.0.0.1", "0.0.0.0", 403},   {"::1", "[::1]", "::1", "[::1]", 200},
      {"::1", "[::1]", "::1", "localhost", 200},             {"::1", "[::1]", "::1", "127.0.0.1", 403},
  };
  for (const char* listen : {"0.0.0.0", "::1"}) {
    SCOPED_TRACE(listen);
    Server s({"--host", listen}, {}, std::string_view(listen) == "::1" ? "[::1]" : listen);
    for (const Case& c : cases) {
      if (std::string_view(c.listen) != listen) continue;
      SCOPED_TRACE(c.host);
      RawClient client(s.port(), "127.0.0.1", c.connectTo);
      ASSERT_TRUE(client.connected());
      client.send(getRequest("/text2audio?lan=en&text=hi", std::string("Host: ") + c.host + ":" +
                                                               std::to_string(s.port()) + "\r\n"));
      EXPECT_EQ(client.status(60s), c.status);
    }
  }
}

// What a connection reads and has not parsed is capped (a head's room and
// the body limit, 80 KiB), so a chunk line or a trailer that never ends is
// refused 413 once it reaches the cap instead of growing the server; a body
// within the limit comes through whatever its chunks cost on the wire.
TEST(ServeSlowClients, AChunkedRequestIsReadWithinTheCap) {
  const int port = server().port();
  const std::string head = "POST /text2audio HTTP/1.1\r\n" + hostHeader(port) +
                           "Content-Type: multipart/form-data; boundary=b\r\n"
                           "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // A form of exactly 64 KiB, the body limit, sent a byte a chunk (six
  // bytes on the wire each).
  std::string form = "--b\r\nContent-Disposition: form-data; name=\"lan\"\r\n\r\nen\r\n"
                     "--b\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nhi\r\n"
                     "--b\r\nContent-Disposition: form-data; name=\"pad\"\r\n\r\n";
  const std::string formEnd = "\r\n--b--\r\n";
  form += std::string(64 * 1024 - form.size() - formEnd.size(), 'x') + formEnd;
  std::string byteChunks;
  for (const char c : form) byteChunks += std::string("1\r\n") + c + "\r\n";
  struct Case {
    const char* name;
    std::string body;  // after the head; the client sends it and waits for the answer
    int status;
  };
  const Case cases[] = {
      {"a chunk extension without end", "1;" + std::string(200 * 1024, 'e'), 413},
      {"a trailer without end", "1\r\nx\r\n0\r\nX-Pad: " + std::string(200 * 1024, 't'), 413},
      {"64 KiB in 1-byte chunks", byteChunks + "0\r\n\r\n", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(head + c.body));
    EXPECT_EQ(client.status(60s), c.status);
  }
}

// The audio cap is decided from the text before any synthesis: a text that
// may give more is refused 413 with the reason, one within it is spoken.
TEST(ServeAudioCap, ATextThatMayGiveTooMuchAudioIsRefusedBeforeSynthesis) {
  // Ten seconds; a digit before "%" takes about a second at the lowest speed.
  Server server({"--max-audio-seconds", "10"});
  auto client = server.client();
  std::string manyPercents;
  for (int i = 0; i < 20; ++i) manyPercents += "1%";
  const auto refused = client->Get("/text2audio?spd=0&text=" + percentEncoded(manyPercents));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
  EXPECT_NE(refused->body.find("may reach"), std::string::npos) << refused->body;
  EXPECT_FALSE(refused->has_header("Server-Timing"));  // refused before any synthesis
  // Part of it is within the cap (the bound: 1.5 s a character at spd 0,
  // 0.375 s at spd 15).
  for (const auto& [text, spd] : {std::pair{manyPercents.substr(0, 6), "0"}, std::pair{manyPercents.substr(0, 24), "15"}}) {
    SCOPED_TRACE(text + " at spd " + spd);
    const auto spoken = client->Get("/text2audio?spd=" + std::string(spd) + "&text=" + percentEncoded(text));
    ASSERT_TRUE(spoken);
    ASSERT_EQ(spoken->status, 200) << spoken->body;
    const SoundFile heard = readWav(spoken->body);
    EXPECT_GT(heard.info.frames, 0);
    EXPECT_LE(heard.info.frames, 10 * 16000);
    EXPECT_EQ(spoken->body.size(), 44 + static_cast<std::size_t>(heard.info.frames) * 2);  // the header's sizes are right
  }
}

// Requests whose clients gave up are dropped: their synthesis, stuck for good
// in a stopped synthesis process, is aborted, so the one process serves the
// next client long before the library's own hang deadline (30 s).
TEST(ServeClientGone, ARequestWhoseClientHasGoneIsCancelled) {
  Server server({"--synthesis-processes", "1"}, {{"VEMORA_SYNTHESIS_FAULTS", "hang:stuck"}});
  std::vector<std::future<bool>> gaveUp;
  for (int i = 0; i < 3; ++i) {
    // The first stops the only process; the others wait behind it. Each
    // client gives up after a moment.
    gaveUp.push_back(std::async(std::launch::async, [&server, i] {
      auto client = server.client();
      client->set_read_timeout(0, 300'000);
      return !client->Get("/text2audio?lan=en&text=stuck+" + std::to_string(i));
    }));
  }
  for (auto& g : gaveUp) EXPECT_TRUE(g.get());
  auto client = server.client();
  client->set_read_timeout(20, 0);
  const auto answer = client->Get("/text2audio?lan=en&text=hello");
  ASSERT_TRUE(answer) << "still waiting for requests whose clients have gone";
  EXPECT_EQ(answer->status, 200);
}

// The processor time, in clock ticks, `pid` has spent so far; -1 when it is gone.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  long user = 0;
  long system = 0;
  // After the name: state and ten fields, then utime and stime.
  const char* format = " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld";
  if (std::sscanf(line.c_str() + close + 1, format, &user, &system) != 2) return -1;
  return user + system;
}

// The children of `pid`, each with its one-letter state ('T' stopped, 'Z' a zombie).
std::vector<std::pair<pid_t, char>> childrenWithStates(pid_t pid) {
  std::vector<std::pair<pid_t, char>> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid) {
      children.emplace_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())), state);
    }
  }
  return children;
}

// The children of `pid` that are running (not zombies).
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& [child, state] : childrenWithStates(pid)) {
    if (state != 'Z') children.push_back(child);
  }
  return children;
}

// A client that sends more after its request (a stray line end, its next
// request or part of it) and then leaves is seen to leave all the same: its
// request is cancelled. The bytes are sent once the synthesis runs (its
// process spends processor time), so the server has read the request before
// them. With one synthesis process, requests take turns a sentence at a
// time: had the long request gone on, the next one, as long, would wait
// about as long as its own synthesis takes. A client that sends its next
// request early and stays gets both answers.
TEST(ServeClientGone, AClientThatSendsMoreAfterItsRequestIsStillWatched) {
  Server server({"--synthesis-processes", "1", "--max-audio-seconds", "3600"});
  const int port = server.port();
  std::string longText;
  while (longText.size() + kChinese.size() <= 4096) longText += kChinese;
  const std::string longRequest = multipartPost(port, {{"text", longText}});

  // Sends the long request and waits until its synthesis runs.
  const auto sendLongRequest = [&](RawClient& connection) {
    std::vector<pid_t> processes;
    for (int i = 0; i < 6000 && (processes = childrenOf(server.process().pid())).size() != 1; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    if (processes.size() != 1) return false;
    const long before = cpuTicks(processes[0]);
    if (!connection.send(longRequest)) return false;
    for (int i = 0; i < 6000; ++i) {
      if (cpuTicks(processes[0]) != before) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  struct Case {
    const char* name;
    std::string more;
  };
  const Case cases[] = {
      {"a stray line end", "\r\n"},
      {"the next request", getRequest("/text2audio?lan=en&text=next", hostHeader(port))},
      {"part of the next request", "GET /text2audio?lan=en&te"},
  };
  auto client = server.client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      RawClient leaving(port);
      ASSERT_TRUE(leaving.connected());
      ASSERT_TRUE(sendLongRequest(leaving)) << "the synthesis did not start";
      ASSERT_TRUE(leaving.send(c.more));
    }
    const Timed next = timed(send(*client, Via::postMultipart, {{"text", longText}}));
    ASSERT_EQ(next.status, 200);
    EXPECT_LT(next.waitMs, next.synthesisMs / 2);
  }

  RawClient staying(port);
  ASSERT_TRUE(staying.connected());
  ASSERT_TRUE(sendLongRequest(staying)) << "the synthesis did not start";
  ASSERT_TRUE(staying.send(getRequest("/text2audio?lan=en&text=next", hostHeader(port))));
  const std::string both = staying.readToEnd(120s).value_or("");
  std::size_t answers = 0;
  for (std::size_t at = both.find("HTTP/1.1 200"); at != std::string::npos; at = both.find("HTTP/1.1 200", at + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, 2u) << both.size() << " bytes";
}

// A synthesis process that stops answering is the library's hang deadline's
// to end: the request is answered 500 with the reason. (The deadline bounds
// a process's login too, which a busy machine may take a second for.)
TEST(ServeStop, AStuckSynthesisEndsAtTheHangDeadline) {
  Server server({"--synthesis-deadline-ms", "3000"}, {{"VEMORA_SYNTHESIS_FAULTS", "hang:stuck"}});
  auto client = server.client();
  const auto answer = client->Get("/text2audio?lan=en&text=stuck");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_NE(answer->body.find("synthesis process"), std::string::npos) << answer->body;
}

// Whether a child of `pid` is stopped (SIGSTOP).
bool hasStoppedChild(pid_t pid) {
  const auto children = childrenWithStates(pid);
  return std::any_of(children.begin(), children.end(), [](const auto& child) { return child.second == 'T'; });
}

// A stop refuses what waits and aborts what runs: with its only synthesis
// process stopped, the server still ends within a second (given here far
// less than the hang deadline of 30 s, for a busy machine).
TEST(ServeStop, AStopEndsItPromptlyWithAStoppedSynthesisProcess) {
  Server server({"--synthesis-processes", "1"}, {{"VEMORA_SYNTHESIS_FAULTS", "hang:stuck"}});
  auto stuck = std::async(std::launch::async, [&server] {
    auto client = server.client();
    return client->Get("/text2audio?lan=en&text=stuck");
  });
  // Waits for the process to stop itself on the text, with a generous bound.
  bool stopped = false;
  for (int i = 0; i < 3000 && !(stopped = hasStoppedChild(server.process().pid())); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(stopped);
  auto queued = std::async(std::launch::async, [&server] {
    auto client = server.client();
    return client->Get("/text2audio?lan=en&text=hello");
  });
  const auto start = std::chrono::steady_clock::now();
  server.process().signal(SIGTERM);
  EXPECT_EQ(server.process().wait(10s), 0) << server.process().errorText();
  std::printf("stopped in %.0f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  const auto stuckAnswer = stuck.get();
  ASSERT_TRUE(stuckAnswer);
  EXPECT_EQ(stuckAnswer->status, 503);
  EXPECT_NE(stuckAnswer->body.find("stopping"), std::string::npos);
  // The queued one is refused, or had not been read when the server went.
  const auto queuedAnswer = queued.get();
  if (queuedAnswer) {
    EXPECT_EQ(queuedAnswer->status, 503);
  }
}

// A stop cuts no answer short that is being written: the client, reading
// on after the stop, gets every byte of the body the head announced within
// the stop's grace (here far more than the sanitizers need). The answer,
// about 10 MB, is well past what the sockets' buffers hold unread (the
// server's send buffer grows to 4 MB, the client's receive buffer only as it
// reads), so most of it is still in the server.
TEST(ServeStop, AnAnswerBeingWrittenIsWrittenWholeOnAStop) {
  Server server({"--max-audio-seconds", "3600", "--stop-grace-ms", "30000"});
  std::string text;
  while (text.size() + kChinese.size() <= 4096) text += kChinese;
  RawClient client(server.port());
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.send(multipartPost(server.port(), {{"text", text}})));
  std::string body;
  const std::optional<std::string> head = client.readHead(120s, body);
  ASSERT_TRUE(head) << "no answer";
  ASSERT_EQ(head->rfind("HTTP/1.1 200", 0), 0u) << *head;
  std::size_t length = 0;
  const std::size_t field = head->find("Content-Length: ");
  ASSERT_NE(field, std::string::npos) << *head;
  length = std::stoul(head->substr(field + 16));
  ASSERT_GT(length, 8'000'000u) << "an answer this short may sit whole in the sockets' buffers";

  const auto stop = std::chrono::steady_clock::now();
  server.process().signal(SIGTERM);
  const std::optional<std::string> rest = client.readToEnd(30s);
  ASSERT_TRUE(rest) << "the server kept the connection open";
  EXPECT_EQ(body.size() + rest->size(), length) << "the body was cut short";
  std::printf("%zu of %zu bytes came after the stop, in %.0f ms\n", rest->size(), length,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stop).count());
  EXPECT_EQ(server.process().wait(30s), 0) << server.process().errorText();
}

}  // namespace
}  // namespace vemora::testing
