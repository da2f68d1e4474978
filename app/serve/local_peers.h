#pragma once
// Which clients are this machine's own: vemora-serve serves only those
// unless told to serve other machines too. Any thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemora::serve {

// Whether `peer`, a client's IPv4 or IPv6 address as text ("127.0.0.1",
// "::1", "::ffff:10.0.0.5"; an IPv6 zone is ignored), is this machine's
// own: a loopback address (127.0.0.0/8, ::1) or one of `machineAddresses`
// (as machineAddresses() gives them). An IPv4 address mapped into IPv6 is
// the IPv4 address. Text that is no address is not local.
bool isLocalPeer(std::string_view peer, std::span<const std::string> machineAddresses);

// The addresses of this machine's network interfaces as they are now, as
// text; empty when they cannot be read.
std::vector<std::string> machineAddresses();

// isLocalPeer against the machine's addresses as they are now, asked for
// only when `peer` is not a loopback address.
bool isPeerOnThisMachine(std::string_view peer);

}  // namespace vemora::serve
