// vemora-serve: a local HTTP server that speaks texts with our own speech
// module, answering the program's spoken-prompt requests.
//
//   vemora-serve [--host ADDRESS] [--port PORT] [--keep-alive SECONDS]
//                [--synthesis-processes COUNT] [--synthesis-deadline-ms MS]
//                [--request-deadline-ms MS] [--max-connections COUNT]
//                [--max-connections-per-address COUNT] [--max-audio-seconds SECONDS]
//                [--stop-grace-ms MS] [--allow-remote-clients]
//
// GET /text2audio?lan=zh&ie=UTF-8&text=...&spd=5[&per=N], or the same
// parameters as a POST form (urlencoded up to 8 KiB, or multipart up to
// 64 KiB), answers audio/wav (16 kHz mono), with a Server-Timing header:
// "wait;dur=MS, synthesis;dur=MS", the milliseconds spent waiting for a free
// synthesis process and in its own synthesis. Requests are rendered side by
// side by as many synthesis processes of the speech library as the machine
// has cores, at most 8, unless told otherwise. Listens on 127.0.0.1:8719 by
// default; port 0 takes any free port. The address it listens on is printed
// as one line on standard output. Only this machine's own clients are
// served, also on an address other machines reach, unless
// --allow-remote-clients. The bounds on clients are those of the HTTP front
// (http_front.h). SIGINT and SIGTERM stop it (status 0): queued
// and running requests are cancelled, answers being written get the stop
// grace (half a second unless told), and it ends within a second.

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/serve/http_front.h"
#include "app/serve/local_peers.h"
#include "app/serve/request_rules.h"
#include "app/serve/synthesis.h"
#include "app/serve/text_audio_service.h"
#include "text/ascii.h"

namespace {

using vemora::serve::FrontAnswer;
using vemora::serve::FrontRequest;

constexpr int kDefaultPort = 8719;
constexpr const char* kDefaultHost = "127.0.0.1";
constexpr long kMostKeepAliveSeconds = 3600;
constexpr long kMostDeadlineMs = 3'600'000;
constexpr long kMostStopGraceMs = 60'000;
constexpr long kMostConnections = 4096;
// eSpeak renders one text at a time in a process: one process a core, as
// more would only share the cores. Each holds its own copy of the speech
// library's working memory (about 5 MB).
constexpr std::size_t kMostDefaultSynthesisProcesses = 8;
constexpr long kMostSynthesisProcesses = 64;
// An urlencoded form is the text and a few short parameters.
constexpr std::size_t kMaxUrlEncodedBodyBytes = 8192;
constexpr long kMostAudioSeconds = 3600;

struct Options {
  vemora::serve::FrontSettings front;
  std::size_t synthesisProcesses = 0;  // the library's default: the usable cores, at most 8
  std::chrono::milliseconds synthesisDeadline{0};  // the library's default: 30 s and 20 ms a byte
  std::size_t maxAudioSeconds = vemora::serve::kDefaultMaxAudioSeconds;
};

[[noreturn]] void usage(const char* problem) {
  if (problem) std::fprintf(stderr, "vemora-serve: %s\n", problem);
  // Laid out as help2man reads it: the manual page is made from this text.
  const vemora::serve::FrontSettings defaults;
  std::fprintf(
      problem ? stderr : stdout,
      "Usage: vemora-serve [OPTION]...\n"
      "Speaks texts over HTTP: GET or POST /text2audio with lan, ie, text, spd and per.\n"
      "\n"
      "  --host ADDRESS            listen there (default %s)\n"
      "  --port PORT               listen there (default %d); 0 takes any free port\n"
      "  --keep-alive SECONDS      an open connection waits this long for its next request (default %lld)\n"
      "  --request-deadline-ms MS  a whole request, head and body, from its first byte (default %lld)\n"
      "  --max-connections COUNT   open connections in all (default %zu); past it, 503 at once\n"
      "  --max-connections-per-address COUNT\n"
      "                            open connections from one client address (default %zu)\n"
      "  --max-audio-seconds SECONDS\n"
      "                            the most audio an answer carries (default %zu, %zu bytes)\n"
      "  --synthesis-processes COUNT\n"
      "                            render this many requests at once (default: one a core, at most %zu)\n"
      "  --synthesis-deadline-ms MS\n"
      "                            a synthesis process that takes longer (plus 20 ms a byte of text) is\n"
      "                            taken for hung, replaced, and the request tried once more (default 30000)\n"
      "  --stop-grace-ms MS        on a stop, answers being written get this long to finish (default %lld)\n"
      "  --allow-remote-clients    serve clients on other machines too (with --host 0.0.0.0, say); without it\n"
      "                            only this machine's own clients are served, the others get 403\n"
      "  -h, --help                print this help\n",
      kDefaultHost, kDefaultPort, static_cast<long long>(defaults.keepAlive.count() / 1000),
      static_cast<long long>(defaults.requestDeadline.count()), defaults.maxConnections,
      defaults.maxConnectionsPerAddress, vemora::serve::kDefaultMaxAudioSeconds,
      vemora::serve::kDefaultMaxAudioSeconds * vemora::serve::kAudioBytesPerSecond, kMostDefaultSynthesisProcesses,
      static_cast<long long>(defaults.stopGrace.count()));
  std::exit(problem ? 2 : 0);
}

long number(const std::string& option, const std::string& value, long low, long high) {
  char* end = nullptr;
  const long parsed = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || parsed < low || parsed > high) {
    usage((option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high)).c_str());
  }
  return parsed;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  options.front.host = kDefaultHost;
  options.front.port = kDefaultPort;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") usage(nullptr);
    if (arg == "--allow-remote-clients") {
      options.front.allowRemoteClients = true;
      continue;
    }
    if (arg != "--host" && arg != "--port" && arg != "--keep-alive" && arg != "--synthesis-processes" &&
        arg != "--synthesis-deadline-ms" && arg != "--request-deadline-ms" && arg != "--max-connections" &&
        arg != "--max-connections-per-address" && arg != "--max-audio-seconds" && arg != "--stop-grace-ms") {
      usage(("unknown argument " + arg).c_str());
    }
    if (i + 1 >= argc) usage((arg + " needs a value").c_str());
    const std::string value = argv[++i];
    if (arg == "--host") {
      if (value.empty()) usage("--host needs an address");
      options.front.host = value;
    } else if (arg == "--port") {
      options.front.port = static_cast<int>(number(arg, value, 0, 65535));
    } else if (arg == "--keep-alive") {
      options.front.keepAlive = std::chrono::seconds(number(arg, value, 1, kMostKeepAliveSeconds));
    } else if (arg == "--request-deadline-ms") {
      options.front.requestDeadline = std::chrono::milliseconds(number(arg, value, 1, kMostDeadlineMs));
    } else if (arg == "--max-connections") {
      options.front.maxConnections = static_cast<std::size_t>(number(arg, value, 1, kMostConnections));
    } else if (arg == "--max-connections-per-address") {
      options.front.maxConnectionsPerAddress = static_cast<std::size_t>(number(arg, value, 1, kMostConnections));
    } else if (arg == "--max-audio-seconds") {
      options.maxAudioSeconds = static_cast<std::size_t>(number(arg, value, 1, kMostAudioSeconds));
    } else if (arg == "--stop-grace-ms") {
      options.front.stopGrace = std::chrono::milliseconds(number(arg, value, 1, kMostStopGraceMs));
    } else if (arg == "--synthesis-deadline-ms") {
      options.synthesisDeadline = std::chrono::milliseconds(number(arg, value, 1, kMostDeadlineMs));
    } else {
      options.synthesisProcesses = static_cast<std::size_t>(number(arg, value, 1, kMostSynthesisProcesses));
    }
  }
  return options;
}

// For the tests, whose clients are all on loopback addresses:
// VEMORA_SERVE_FOREIGN_PEERS="127.0.0.2,::1" names client addresses taken
// for other machines'. It can only refuse more clients, never fewer.
void takeForeignPeersFromEnvironment(vemora::serve::FrontSettings& front) {
  const char* setting = std::getenv("VEMORA_SERVE_FOREIGN_PEERS");
  if (!setting || !*setting) return;
  std::vector<std::string> foreign;
  for (std::string_view rest = setting; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    if (comma != 0) foreign.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  front.isLocalPeer = [foreign = std::move(foreign)](const std::string& peer) {
    return std::find(foreign.begin(), foreign.end(), peer) == foreign.end() &&
           vemora::serve::isPeerOnThisMachine(peer);
  };
}

FrontAnswer plain(int status, std::string reason) {
  return {.status = status, .contentType = "text/plain; charset=utf-8", .body = std::move(reason) + "\n", .serverTiming = {}};
}

std::optional<std::string> parameter(const vemora::serve::Parameters& parameters, const char* name) {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return std::nullopt;
  return found->second;
}

// The one path: its method, form and parameters checked, then the service's answer.
FrontAnswer route(vemora::serve::TextAudioService& service, const FrontRequest& request,
                  vemora::serve::Cancellation& cancellation) {
  const std::size_t question = request.target.find('?');
  const std::string_view path = std::string_view(request.target).substr(0, question);
  if (path != "/text2audio") return plain(404, "no such path; use /text2audio");
  vemora::serve::Parameters parameters;
  if (request.method == "GET") {
    if (question != std::string::npos) vemora::serve::AddUrlEncoded(request.target.substr(question + 1), parameters);
  } else if (request.method == "POST") {
    const std::string_view type = request.contentType;
    const std::string_view mediaType = type.substr(0, type.find(';'));
    if (vemora::equalIgnoringAsciiCase(mediaType, "application/x-www-form-urlencoded")) {
      if (request.body.size() > kMaxUrlEncodedBodyBytes) {
        return plain(413, "an urlencoded form may have 8192 bytes; send a longer text as multipart/form-data");
      }
      vemora::serve::AddUrlEncoded(request.body, parameters);
    } else if (vemora::equalIgnoringAsciiCase(mediaType, "multipart/form-data")) {
      if (!vemora::serve::AddMultipart(type, request.body, parameters)) return plain(400, "a broken multipart form");
    } else {
      return plain(415, "the body must be a form (application/x-www-form-urlencoded or multipart/form-data)");
    }
  } else {
    return plain(405, "use GET or POST");
  }

  vemora::serve::TextAudioAnswer reply = service.Answer({.lan = parameter(parameters, "lan"),
                                                         .ie = parameter(parameters, "ie"),
                                                         .text = parameter(parameters, "text"),
                                                         .spd = parameter(parameters, "spd"),
                                                         .per = parameter(parameters, "per")},
                                                        cancellation);
  FrontAnswer answer{.status = reply.status, .contentType = std::move(reply.contentType), .body = std::move(reply.body), .serverTiming = {}};
  if (reply.status == 200 || reply.synthesis.count() > 0) {
    // Milliseconds, in the standard Server-Timing form, so a client can tell
    // our synthesis from the rest of its wait.
    char timing[96];
    std::snprintf(timing, sizeof timing, "wait;dur=%.3f, synthesis;dur=%.3f",
                  static_cast<double>(reply.waitedForSynthesis.count()) / 1000.0,
                  static_cast<double>(reply.synthesis.count()) / 1000.0);
    answer.serverTiming = timing;
  }
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  takeForeignPeersFromEnvironment(options.front);

  // The stop signals are taken by one thread of ours, never by a server thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // The speech library renders in synthesis processes of its own, so a
  // synthesis that crashes or hangs costs one request, not the server.
  vemora::serve::ModuleSynthesis synthesis;
  if (std::string reason;
      !synthesis.Start(reason, static_cast<int>(options.synthesisProcesses), options.synthesisDeadline)) {
    std::fprintf(stderr, "vemora-serve: the speech library did not start: %s\n", reason.c_str());
    return 1;
  }
  vemora::serve::TextAudioService service(synthesis, options.maxAudioSeconds * vemora::serve::kAudioBytesPerSecond);

  vemora::serve::HttpFront front(options.front,
                                 [&service](const FrontRequest& request, vemora::serve::Cancellation& cancellation) {
                                   return route(service, request, cancellation);
                                 });
  std::string reason;
  const int port = front.Listen(reason);
  if (port < 0) {
    std::fprintf(stderr, "vemora-serve: cannot listen on %s port %d: %s\n", options.front.host.c_str(),
                 options.front.port, reason.c_str());
    return 1;
  }
  const bool v6 = options.front.host.find(':') != std::string::npos;
  std::printf("vemora-serve: listening on http://%s%s%s:%d\n", v6 ? "[" : "", options.front.host.c_str(),
              v6 ? "]" : "", port);
  std::fflush(stdout);

  std::jthread stopper([&front, &synthesis, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // The library is logged out before the requests are cancelled: its
    // syntheses end at once, and no synthesis process is started to replace
    // one that an abort would have killed.
    front.Stop([&synthesis] { synthesis.Stop(); });
  });
  front.Run();
  // Run ends only after a stop, which the stopper made.
  return 0;
}
