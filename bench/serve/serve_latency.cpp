// vemora-serve's latency on one short sentence, from keep-alive clients in
// this process (one connection each, no process per request), made with
// libcurl as the window's prompt client is. The clients share the cores with
// the server, so their own cost counts: cpp-httplib's client, once used here,
// spent about 0.8 ms of processor time per answer (4 KiB reads, each after a
// poll), libcurl about 0.2 ms.
//   - one client alone: p50 and p99 of the whole GET, beside the synthesis
//     time the server reports in its Server-Timing header;
//   - eight clients side by side, with one more keep-alive connection idle:
//     p50 and p99, beside the single client's p50 (each synthesis process
//     renders one request at a time, so a request may wait for others);
//   - the next answer after a client left in the middle of a long synthesis.
// Each round measures both; the figures are the medians over the rounds, as
// the machine may be busy with other work (its load average is printed).
//
//   serve_latency [ROUNDS [REQUESTS [SERVER ARGUMENT...]]]
//       (5 rounds, 200 requests a round; vemora-serve's own arguments follow,
//       say --synthesis-processes 1 to see one process alone)

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "playback/percent_encoding.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kSentence = "你好，今天天气很好。";
constexpr int kClients = 8;

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Nearest-rank percentile of milliseconds.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double> values) { return percentile(std::move(values), 50); }

struct Sample {
  double totalMs = 0;      // the GET as the client saw it
  double waitMs = 0;       // waiting for other requests' synthesis (server's account)
  double synthesisMs = 0;  // our own synthesis (server's account)
};

// One keep-alive connection: an easy handle keeps its connection between
// requests. One thread at a time.
class Client {
 public:
  explicit Client(int port) : handle_(curl_easy_init()), base_("http://127.0.0.1:" + std::to_string(port)) {
    if (handle_ == nullptr) fail("no curl handle");
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Client::keepBody);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &Client::keepTiming);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
  }
  ~Client() { curl_easy_cleanup(handle_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Sample timedGet(const std::string& target) {
    const std::string url = base_ + target;
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    body_.clear();
    timing_.clear();
    const Clock::time_point start = Clock::now();
    const CURLcode code = curl_easy_perform(handle_);
    const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK || status != 200) {
      fail(code != CURLE_OK ? curl_easy_strerror(code) : "status " + std::to_string(status));
    }
    Sample sample{.totalMs = totalMs};
    if (std::sscanf(timing_.c_str(), "wait;dur=%lf, synthesis;dur=%lf", &sample.waitMs, &sample.synthesisMs) != 2) {
      fail("no Server-Timing header (got \"" + timing_ + "\")");
    }
    return sample;
  }

 private:
  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "serve_latency: request failed: %s\n", why.c_str());
    std::exit(1);
  }

  static std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<Client*>(self)->body_.append(data, size * count);
    return size * count;
  }

  static std::size_t keepTiming(char* data, std::size_t size, std::size_t count, void* self) {
    const std::string_view line(data, size * count);
    constexpr std::string_view kName = "server-timing:";
    if (line.size() > kName.size() && std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      std::string_view value = line.substr(kName.size());
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
      static_cast<Client*>(self)->timing_ = std::string(value);
    }
    return size * count;
  }

  CURL* handle_;
  const std::string base_;
  std::string body_;
  std::string timing_;
};

struct Round {
  double synthesisP50 = 0;  // alone
  double singleP50 = 0;
  double singleP99 = 0;
  double eightP50 = 0;
  double eightP99 = 0;
  double eightWaitP50 = 0;
  double eightWaitP99 = 0;
  double eightSynthesisP50 = 0;
  double eightSynthesisP99 = 0;
};

Round measureRound(int port, const std::string& target, int requests) {
  Round round;
  {
    Client client(port);
    std::vector<double> totals, syntheses;
    for (int i = 0; i < requests; ++i) {
      const Sample s = client.timedGet(target);
      totals.push_back(s.totalMs);
      syntheses.push_back(s.synthesisMs);
    }
    round.synthesisP50 = median(syntheses);
    round.singleP50 = median(totals);
    round.singleP99 = percentile(totals, 99);
  }
  {
    Client idle(port);
    idle.timedGet(target);  // holds its connection from here on, saying nothing
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Client>(port));
    std::mutex samplesMutex;
    std::vector<double> totals, waits, syntheses;
    std::vector<std::jthread> threads;
    const int each = std::max(1, requests / 2);  // four times as many requests in all
    for (int i = 0; i < kClients; ++i) {
      threads.emplace_back([&, i] {
        std::vector<Sample> mine;
        for (int r = 0; r < each; ++r) mine.push_back(clients[i]->timedGet(target));
        const std::lock_guard lock(samplesMutex);
        for (const Sample& s : mine) {
          totals.push_back(s.totalMs);
          waits.push_back(s.waitMs);
          syntheses.push_back(s.synthesisMs);
        }
      });
    }
    threads.clear();  // joins
    round.eightP50 = median(totals);
    round.eightP99 = percentile(totals, 99);
    round.eightWaitP50 = median(waits);
    round.eightWaitP99 = percentile(waits, 99);
    round.eightSynthesisP50 = median(syntheses);
    round.eightSynthesisP99 = percentile(syntheses, 99);
  }
  return round;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The next short answer after a client left in the middle of a long
// synthesis (the server aborts it, and the speech library kills the process
// that rendered it), as a screen reader's stop at every key press does:
// the median over `times` aborts.
double nextAnswerAfterAbort(int port, const std::string& target, int times) {
  std::string longText;
  for (int i = 0; i < 30; ++i) longText += kSentence;
  const std::string longUrl = "http://127.0.0.1:" + std::to_string(port) +
                              "/text2audio?lan=zh&ie=UTF-8&spd=5&text=" + vemora::percentEncoded(longText);
  Client client(port);
  std::vector<double> totals;
  for (int i = 0; i < times; ++i) {
    CURL* leaving = curl_easy_init();
    curl_easy_setopt(leaving, CURLOPT_URL, longUrl.c_str());
    curl_easy_setopt(leaving, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(leaving, CURLOPT_TIMEOUT_MS, 30L);  // gone while its text renders
    curl_easy_setopt(leaving, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_perform(leaving);
    curl_easy_cleanup(leaving);
    std::this_thread::sleep_for(5ms);  // the server sees it go and aborts its synthesis
    totals.push_back(client.timedGet(target).totalMs);
  }
  return median(totals);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int requests = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
  curl_global_init(CURL_GLOBAL_DEFAULT);

  vemora::testing::TempDir runtime;  // the server's private module folder
  std::vector<std::string> serverArguments = {"--port", "0"};
  for (int i = 3; i < argc; ++i) serverArguments.emplace_back(argv[i]);
  vemora::testing::ChildProcess server(VEMORA_SERVE, serverArguments, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
  const std::optional<std::string> line = server.readLine(60s);
  const std::string prefix = "vemora-serve: listening on http://127.0.0.1:";
  if (!line || line->rfind(prefix, 0) != 0) {
    std::fprintf(stderr, "serve_latency: vemora-serve did not start: %s\n", server.errorText().c_str());
    return 1;
  }
  const int port = std::stoi(line->substr(prefix.size()));
  const std::string target = "/text2audio?lan=zh&ie=UTF-8&spd=5&text=" + vemora::percentEncoded(kSentence);

  std::printf("vemora-serve, GET of \"%s\", keep-alive libcurl clients in this process\n", kSentence.c_str());
  std::printf("load average at start: %s (on %u cores)\n", loadAverage().c_str(), std::thread::hardware_concurrency());
  std::string shownArguments;
  for (const std::string& argument : serverArguments) shownArguments += " " + argument;
  std::printf("vemora-serve%s\n", shownArguments.c_str());
  {
    Client warm(port);
    for (int i = 0; i < 20; ++i) warm.timedGet(target);
  }

  // 8: wait and 8: synth are the server's account of the eight clients' requests.
  std::printf("%5s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "round", "synth p50", "1: p50", "1: p99", "8: p50", "8: p99",
              "wait p50", "wait p99", "synth p50", "synth p99");
  std::vector<Round> measured;
  for (int r = 0; r < rounds; ++r) {
    const Round round = measureRound(port, target, requests);
    measured.push_back(round);
    std::printf("%5d %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f  ms\n", r + 1, round.synthesisP50,
                round.singleP50, round.singleP99, round.eightP50, round.eightP99, round.eightWaitP50,
                round.eightWaitP99, round.eightSynthesisP50, round.eightSynthesisP99);
  }
  const auto medianOf = [&](double Round::*field) {
    std::vector<double> values;
    for (const Round& round : measured) values.push_back(round.*field);
    return median(values);
  };
  const double synthesis = medianOf(&Round::synthesisP50);
  const double singleP50 = medianOf(&Round::singleP50);
  const double singleP99 = medianOf(&Round::singleP99);
  const double eightP50 = medianOf(&Round::eightP50);
  const double eightP99 = medianOf(&Round::eightP99);
  const double singleRatio = singleP50 / synthesis;
  const double eightRatio = eightP99 / singleP50;
  std::printf("\nmedians over %d rounds (%d requests alone, %d by eight clients a round):\n", rounds, requests,
              kClients * std::max(1, requests / 2));
  std::printf("  synthesis, as the server reports it   p50 %7.2f ms\n", synthesis);
  std::printf("  one client                            p50 %7.2f ms  p99 %7.2f ms\n", singleP50, singleP99);
  std::printf("  eight clients and an idle connection  p50 %7.2f ms  p99 %7.2f ms\n", eightP50, eightP99);
  std::printf("  one client's p50 / synthesis          %5.2fx (goal 1.2x or less: %s)\n", singleRatio,
              singleRatio <= 1.2 ? "met" : "missed");
  // Eight clients share the cores: on two, a request waits for about three
  // others, so 4x is the floor; the p99 wants at least 2,000 requests.
  std::printf("  eight clients' p99 / one client's p50 %5.2fx (goal 5x or less: %s)\n", eightRatio,
              eightRatio <= 5.0 ? "met" : "missed");
  const double afterAbort = nextAnswerAfterAbort(port, target, std::max(20, requests / 10));
  std::printf("  the next answer after an abort        p50 %7.2f ms  (%.2fx one client's p50)\n", afterAbort,
              afterAbort / singleP50);
  std::printf("load average at end: %s\n", loadAverage().c_str());

  server.signal(SIGTERM);
  const std::optional<int> status = server.wait(30s);
  return status == 0 ? 0 : 1;
}
