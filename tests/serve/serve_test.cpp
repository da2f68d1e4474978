// vemora-serve run as a child process and spoken to over real HTTP on
// 127.0.0.1: audio comes back, bad and over-long requests are refused with a
// reason, clients are served side by side, and a stop signal ends it cleanly.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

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
  explicit Server(std::vector<std::string> extraArguments = {})
      : process_(VEMORA_SERVE, withPortZero(std::move(extraArguments)),
                 {{"XDG_RUNTIME_DIR", runtime_.path().string()}}) {
    const std::optional<std::string> line = process_.readLine(60s);
    if (!line) throw std::runtime_error("vemora-serve did not start: " + process_.errorText());
    const std::string prefix = "vemora-serve: listening on http://127.0.0.1:";
    if (line->rfind(prefix, 0) != 0) throw std::runtime_error("unexpected first line: " + *line);
    port_ = std::stoi(line->substr(prefix.size()));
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
        std::vector<std::string>{"--synthesis-processes", "65"}}) {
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

}  // namespace
}  // namespace vemora::testing
