#pragma once
// An IPv4 or IPv6 address in text notation. Only valid addresses can be made, so a record
// holding one always writes something the service accepts.

#include <optional>
#include <string>
#include <string_view>

namespace records {

class IpAddress {
 public:
  // The unspecified address 0.0.0.0, so records holding one stay default-constructible.
  IpAddress() : text_("0.0.0.0") {}

  // The address if `text` is a valid IPv4 (dotted quad) or IPv6 address, kept as written.
  static std::optional<IpAddress> parse(std::string_view text);

  const std::string& text() const { return text_; }

  friend bool operator==(const IpAddress&, const IpAddress&) = default;

 private:
  explicit IpAddress(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace records
