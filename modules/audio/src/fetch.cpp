#include "fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "text/ascii.h"

namespace vemora::audio {
namespace {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;

struct Download {
  std::vector<std::byte> body;
  uint64_t maxBody = 0;
  const BodyPieceSink* onPiece = nullptr;
  bool overCap = false;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
  auto& download = *static_cast<Download*>(user);
  const size_t bytes = size * count;
  if (download.body.size() + bytes > download.maxBody) {
    download.overCap = true;
    return 0;  // aborts the transfer
  }
  const auto* first = reinterpret_cast<const std::byte*>(data);
  download.body.insert(download.body.end(), first, first + bytes);
  if (download.onPiece != nullptr && *download.onPiece) (*download.onPiece)(std::span<const std::byte>(first, bytes));
  return bytes;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::atomic<std::chrono::milliseconds::rep> g_connectTimeout{kDefaultConnectTimeout.count()};
std::atomic<std::chrono::milliseconds::rep> g_totalTimeout{kDefaultTotalTimeout.count()};

bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

void setConnectTimeout(std::chrono::milliseconds timeout) {
  g_connectTimeout.store((timeout.count() > 0 ? timeout : kDefaultConnectTimeout).count());
}

void setTotalTimeout(std::chrono::milliseconds timeout) {
  g_totalTimeout.store((timeout.count() > 0 ? timeout : kDefaultTotalTimeout).count());
}

std::chrono::milliseconds connectTimeout() { return std::chrono::milliseconds(g_connectTimeout.load()); }
std::chrono::milliseconds totalTimeout() { return std::chrono::milliseconds(g_totalTimeout.load()); }

bool isHttpUrl(std::string_view url) { return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://"); }

std::optional<std::vector<std::byte>> fetchBody(const char* url, const FetchLimits& limits,
                                                const BodyPieceSink& onPiece) {
  if (url == nullptr || !isHttpUrl(url) || !curlReady()) return std::nullopt;
  EasyPtr easy(curl_easy_init());
  if (!easy) return std::nullopt;
  Download download;
  download.maxBody = limits.maxBody;
  download.onPiece = &onPiece;
  CURL* h = easy.get();
  const bool configured =
      curl_easy_setopt(h, CURLOPT_URL, url) == CURLE_OK &&
      // Redirects may not lead to file:// or other schemes.
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
      // Timeouts without signals: we run on arbitrary threads.
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count())) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count())) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBody)) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &download) == CURLE_OK;
  if (!configured || curl_easy_perform(h) != CURLE_OK || download.overCap) return std::nullopt;
  return std::move(download.body);
}

}  // namespace vemora::audio
