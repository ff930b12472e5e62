#pragma once
// Text forms of addresses, and their order.

#include "base/text.h"
#include "platform/socket_address.h"

namespace qf {

// Never fails: text that is no address gives a recognisable invalid value.
SocketAddress ParseAddress(TextView text, bool blankIsAny);
Text FormatAddress(const SocketAddress& address);
// Order of a relative to b, as memcmp: negative when a < b, zero when equal, positive when
// a > b. Families order IPv4 first; the scope id takes part only when asked.
int CompareAddresses(const SocketAddress& a, const SocketAddress& b, bool withScope);

// A literal IPv4 or IPv6 address (with an optional scope), which names no host to look up.
bool IsNumericAddressText(TextView text);

}  // namespace qf
