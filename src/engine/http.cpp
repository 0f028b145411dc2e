/*
 * Decides from the spelling alone, with no name lookup, whether a host means this machine:
 * lower-cased and stripped of brackets, it is tried as a name, then as IPv4, then as IPv6.
 */
#include "engine/http.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace engine {

bool IsLoopbackHost(const std::string& hostIn) {
    std::string host = hostIn;
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        static const in6_addr loop = IN6ADDR_LOOPBACK_INIT;
        return std::equal(std::begin(v6.s6_addr), std::end(v6.s6_addr), std::begin(loop.s6_addr));
    }
    return false;
}

}  // namespace engine
