/*
 * Declares the invitation record as received, the record sent to create one, the four invitation
 * states with their spellings, and the Fields lists giving each record's JSON keys and array
 * order.
 */
#pragma once
// Invitations that share one client with another user.

#include <cstdint>
#include <optional>
#include <string>

#include "records/date_time.hpp"
#include "records/fields.hpp"

namespace records {

enum class InvitationStatus { Pending, Accepted, Expired, Revoked };

// Each state is read and written as the text paired with it here; the reading tests show
// enumeration text must match exactly, letter case included.
template <>
struct Spellings<InvitationStatus> {
  static constexpr std::array values{
      std::pair{InvitationStatus::Pending, std::string_view{"Pending"}},
      std::pair{InvitationStatus::Accepted, std::string_view{"Accepted"}},
      std::pair{InvitationStatus::Expired, std::string_view{"Expired"}},
      std::pair{InvitationStatus::Revoked, std::string_view{"Revoked"}},
  };
};

struct Invitation {
  std::int64_t id = 0;
  std::int64_t client_id = 0;
  std::int64_t user_id = 0;
  std::string email{};
  std::string code{};
  // Also the value of a default-constructed Invitation; reading does not fall back on it, since
  // status is required.
  InvitationStatus status = InvitationStatus::Pending;
  // Read from RFC 3339 text with an offset and kept as an instant, so 15:07:00+02:00 equals
  // 13:07:00Z.
  DateTime created_at{};
  // Required, unlike accepted_at: an invitation body without expires_at fails with missing field
  // `expires_at`.
  DateTime expires_at{};
  std::optional<DateTime> accepted_at{};
  std::optional<std::int64_t> accepted_by_user_id{};
  friend bool operator==(const Invitation&, const Invitation&) = default;
};

// A new invitation (sent); the client is given by the request path.
struct InvitationForCreate {
  std::string email{};
  friend bool operator==(const InvitationForCreate&, const InvitationForCreate&) = default;
};

template <>
struct Fields<Invitation> {
  static constexpr std::string_view name = "Invitation";
  static constexpr auto list = std::tuple{
      field("id", &Invitation::id),
      field("client_id", &Invitation::client_id),
      field("user_id", &Invitation::user_id),
      field("email", &Invitation::email),
      field("code", &Invitation::code),
      field("status", &Invitation::status),
      field("created_at", &Invitation::created_at),
      field("expires_at", &Invitation::expires_at),
      field("accepted_at", &Invitation::accepted_at),
      field("accepted_by_user_id", &Invitation::accepted_by_user_id),
  };
};

template <>
struct Fields<InvitationForCreate> {
  static constexpr std::string_view name = "InvitationForCreate";
  static constexpr auto list = std::tuple{field("email", &InvitationForCreate::email)};
};

}  // namespace records
