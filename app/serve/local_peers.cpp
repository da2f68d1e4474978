#include "app/serve/local_peers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace vemora::serve {
namespace {

// An address as IPv6 bytes, IPv4 mapped (::ffff:a.b.c.d), so that one
// address has one form.
using Bytes = std::array<unsigned char, 16>;

std::optional<Bytes> parsed(std::string_view text) {
  text = text.substr(0, text.find('%'));  // the zone of a link-local address
  const std::string address(text);
  Bytes bytes{};
  in_addr v4{};
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    bytes[10] = 0xff;
    bytes[11] = 0xff;
    std::copy_n(reinterpret_cast<const unsigned char*>(&v4.s_addr), 4, bytes.begin() + 12);
    return bytes;
  }
  if (::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) return bytes;
  return std::nullopt;
}

bool isLoopback(const Bytes& bytes) {
  constexpr Bytes kV6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const bool v4 = std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
                  bytes[10] == 0xff && bytes[11] == 0xff;
  return bytes == kV6Loopback || (v4 && bytes[12] == 127);
}

struct FreeInterfaces {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

}  // namespace

bool isLocalPeer(std::string_view peer, std::span<const std::string> machineAddresses) {
  const std::optional<Bytes> address = parsed(peer);
  if (!address) return false;
  if (isLoopback(*address)) return true;
  return std::any_of(machineAddresses.begin(), machineAddresses.end(),
                     [&address](const std::string& own) { return parsed(own) == address; });
}

std::vector<std::string> machineAddresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  const std::unique_ptr<ifaddrs, FreeInterfaces> owned(list);
  std::vector<std::string> addresses;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = entry->ifa_addr->sa_family;
    const void* address = nullptr;
    if (family == AF_INET) {
      address = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    } else if (family == AF_INET6) {
      address = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
    } else {
      continue;
    }
    if (::inet_ntop(family, address, text, sizeof text)) addresses.emplace_back(text);
  }
  return addresses;
}

bool isPeerOnThisMachine(std::string_view peer) {
  return isLocalPeer(peer, {}) || isLocalPeer(peer, machineAddresses());
}

}  // namespace vemora::serve
