// Network facts the updater asks of the system.
#pragma once

namespace qv::platform {

// True when some network interface other than loopback is up and has an
// IPv4 or IPv6 address.
bool HasNetworkConnection();

}  // namespace qv::platform
