#include "records/ip_address.hpp"

#include <arpa/inet.h>

namespace records {

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  // inet_pton reads a C string: an embedded NUL would hide whatever follows it.
  if (text.find('\0') != text.npos || text.size() > 64) return std::nullopt;
  std::string copy(text);
  unsigned char buffer[16];
  if (inet_pton(AF_INET, copy.c_str(), buffer) == 1 ||
      inet_pton(AF_INET6, copy.c_str(), buffer) == 1) {
    return IpAddress(std::move(copy));
  }
  return std::nullopt;
}

}  // namespace records
