#include "app/serve/request_rules.h"

#include "text/ascii.h"

namespace vemora::serve {
namespace {

bool namesThisServer(std::string_view host, std::string_view localAddress, int port) {
  const std::string withPort = ":" + std::to_string(port);
  for (const std::string_view name : {localAddress, std::string_view("localhost")}) {
    if (equalIgnoringAsciiCase(host, std::string(name) + withPort)) return true;
    if (port == 80 && equalIgnoringAsciiCase(host, name)) return true;
  }
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The value of `name` among the ";"-separated parameters of a header value
// (Content-Type's boundary, Content-Disposition's name), unquoted.
std::optional<std::string_view> headerParameter(std::string_view value, std::string_view name) {
  std::size_t at = value.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = value.substr(at + 1);
    const std::size_t next = rest.find(';');
    std::string_view item = rest.substr(0, next);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    const std::size_t equals = item.find('=');
    if (equals != std::string_view::npos && equalIgnoringAsciiCase(item.substr(0, equals), name)) {
      std::string_view found = item.substr(equals + 1);
      while (!found.empty() && (found.back() == ' ' || found.back() == '\t')) found.remove_suffix(1);
      if (found.size() >= 2 && found.front() == '"' && found.back() == '"') found = found.substr(1, found.size() - 2);
      return found;
    }
    at = next == std::string_view::npos ? next : at + 1 + next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RefusedOrigin(std::optional<std::string_view> host, std::optional<std::string_view> origin,
                                         std::optional<std::string_view> secFetchSite, std::string_view localAddress,
                                         int port) {
  const std::string expected = std::string(localAddress) + ":" + std::to_string(port);
  if (!host || !namesThisServer(*host, localAddress, port)) {
    return "Host must be " + expected + " or localhost:" + std::to_string(port);
  }
  if (origin && !(origin->starts_with("http://") && namesThisServer(origin->substr(7), localAddress, port))) {
    return "requests from web pages are refused (Origin " + std::string(*origin) + ")";
  }
  if (secFetchSite && !equalIgnoringAsciiCase(*secFetchSite, "same-origin") &&
      !equalIgnoringAsciiCase(*secFetchSite, "none")) {
    return "requests from web pages are refused (Sec-Fetch-Site " + std::string(*secFetchSite) + ")";
  }
  return std::nullopt;
}

void AddUrlEncoded(std::string_view text, Parameters& parameters) {
  while (!text.empty()) {
    const std::size_t end = text.find('&');
    const std::string_view pair = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    const std::string name = decoded(pair.substr(0, equals));
    const std::string value = equals == std::string_view::npos ? std::string() : decoded(pair.substr(equals + 1));
    parameters.emplace(name, value);
  }
}

bool AddMultipart(std::string_view contentType, std::string_view body, Parameters& parameters) {
  const std::size_t semicolon = contentType.find(';');
  if (!equalIgnoringAsciiCase(contentType.substr(0, std::min(semicolon, contentType.size())), "multipart/form-data")) {
    return false;
  }
  const std::optional<std::string_view> boundary = headerParameter(contentType, "boundary");
  if (!boundary || boundary->empty()) return false;
  const std::string delimiter = "--" + std::string(*boundary);
  std::size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return false;
  for (;;) {
    at += delimiter.size();
    if (body.substr(at, 2) == "--") return true;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") return false;
    at += 2;
    const std::size_t headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string_view::npos) return false;
    const std::string_view head = body.substr(at, headEnd - at);
    const std::size_t contentStart = headEnd + 4;
    const std::size_t next = body.find("\r\n" + delimiter, contentStart);
    if (next == std::string_view::npos) return false;
    std::optional<std::string_view> name;
    std::size_t line = 0;
    while (line <= head.size()) {
      const std::size_t lineEnd = std::min(head.find("\r\n", line), head.size());
      const std::string_view header = head.substr(line, lineEnd - line);
      const std::size_t colon = header.find(':');
      if (colon != std::string_view::npos && equalIgnoringAsciiCase(header.substr(0, colon), "content-disposition")) {
        name = headerParameter(header.substr(colon + 1), "name");
      }
      line = lineEnd + 2;
    }
    if (name) parameters.emplace(std::string(*name), std::string(body.substr(contentStart, next - contentStart)));
    at = next + 2;
  }
}

}  // namespace vemora::serve
