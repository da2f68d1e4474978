#pragma once
// What vemora-serve asks of a request before it reads its parameters: that
// it comes from a client on this machine and not from a web page (Host,
// Origin, Sec-Fetch-Site), and how its parameters are read (query, an
// urlencoded form, a multipart form). Pure functions; any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vemora::serve {

// Why the request is refused (403), or nothing when it may go on.
// `localAddress` is the address the connection came in on as a URL writes
// it ("127.0.0.1", "[::1]"), `port` the port it listens on. The Host must
// name that address or localhost, with the port (without it only for port
// 80); an Origin, when present, must be that same origin over http; a
// Sec-Fetch-Site, when present, must be same-origin or none. A DNS name that
// a page rebinds to 127.0.0.1 is not any of these, and a browser marks a
// cross-site request with its Origin or its Sec-Fetch-Site.
std::optional<std::string> RefusedOrigin(std::optional<std::string_view> host, std::optional<std::string_view> origin,
                                         std::optional<std::string_view> secFetchSite, std::string_view localAddress,
                                         int port);

// Parameters by name; the first of several with one name counts.
using Parameters = std::map<std::string, std::string, std::less<>>;

// name=value pairs joined by "&", percent-encoded, "+" for a blank (a query
// or an application/x-www-form-urlencoded body). A "%" not followed by two
// hex digits stays as it is.
void AddUrlEncoded(std::string_view text, Parameters& parameters);

// The fields of a multipart/form-data body, given the Content-Type that
// names its boundary; false when the body is not such a form.
bool AddMultipart(std::string_view contentType, std::string_view body, Parameters& parameters);

}  // namespace vemora::serve
