/*
 * Walks the system's interface addresses and stops at the first that qualifies, freeing the list
 * afterwards.
 */
#include "platform/network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace qv::platform {

bool HasNetworkConnection() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (const ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
    // An interface entry may carry no address, so this test must precede reading the family.
    if (a->ifa_addr == nullptr) continue;
    int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    connected = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_LOOPBACK) == 0;
  }
  ::freeifaddrs(list);
  return connected;
}

}  // namespace qv::platform
