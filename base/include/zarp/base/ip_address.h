// Which addresses are not on the public internet: the machine itself, its
// local and private networks, link-local and multicast groups, the
// documentation range (TEST-NET-1, in 192.0.0.0/16). One set of rules for everything the program connects to on
// someone else's say-so (a model service address the user typed, an agent's
// request through the sandbox's network gate), so that neither can be
// pointed at a service that only listens locally.
#pragma once

#include <sys/socket.h>

#include <string_view>

namespace zarp {

// Names that stand for the machine itself, the local network or a cloud
// instance-metadata server ("localhost", "*.localhost", "*.local",
// "metadata", "metadata.google.internal"; trailing dots and case ignored;
// the empty name too).
bool host_name_is_local(std::string_view host);

// IPv4 in network byte order (4 bytes).
bool ipv4_is_non_public(const unsigned char* address);

// IPv6 in network byte order (16 bytes). Forms that carry an IPv4 address
// (mapped, compatible, NAT64's well-known prefix, 6to4) are judged by it.
bool ipv6_is_non_public(const unsigned char* address);

// An address written as text (dotted IPv4 or IPv6 without brackets); text
// that is no address is never public.
bool ip_text_is_non_public(std::string_view address);

// A socket address of family AF_INET or AF_INET6; any other is never public.
bool socket_address_is_non_public(const sockaddr* address, socklen_t length);

}  // namespace zarp
