/*
 * Declares the waitlist status enumeration with its text spellings, the received entry, the sent
 * form, and the Fields list of each record. The Fields lists set each record's JSON keys and their
 * order, which writing follows and array-form reading relies on, so reordering or renaming an
 * entry changes the wire text. Defaulted equality lets the round-trip tests compare whole records.
 */
#pragma once
// The closed-alpha waitlist: interest registrations and the form that submits one.

#include <cstdint>
#include <optional>
#include <string>

#include "records/date_time.hpp"
#include "records/fields.hpp"
#include "records/ip_address.hpp"

namespace records {

enum class AlphaInterestStatus { Pending, Invited, Accepted, Declined };

template <>
struct Spellings<AlphaInterestStatus> {
  // Each status is written and read as exactly these texts; a missing or duplicated pair breaks
  // the spelling round trip.
  static constexpr std::array values{
      std::pair{AlphaInterestStatus::Pending, std::string_view{"Pending"}},
      std::pair{AlphaInterestStatus::Invited, std::string_view{"Invited"}},
      std::pair{AlphaInterestStatus::Accepted, std::string_view{"Accepted"}},
      std::pair{AlphaInterestStatus::Declined, std::string_view{"Declined"}},
  };
};

// One waitlist registration (received).
struct AlphaInterest {
  std::int64_t id = 0;
  // Not optional, unlike most members, so every entry carries an address.
  IpAddress ip_address{};
  std::optional<std::string> email{};
  std::optional<std::string> first_name{};
  std::optional<std::string> last_name{};
  std::optional<std::string> phone{};
  bool beta_contact = false;
  std::optional<std::string> message{};
  std::optional<DateTime> form_submitted_at{};
  DateTime create_datetime{};
  // Defaults to Pending, so a default-built entry reads back as pending.
  AlphaInterestStatus status = AlphaInterestStatus::Pending;
  std::optional<std::string> admin_notes{};
  std::optional<DateTime> invited_at{};
  std::optional<std::string> invitation_token{};
  std::optional<std::int64_t> user_id{};
  // Compares every member; the round-trip tests rely on this to check what was read.
  friend bool operator==(const AlphaInterest&, const AlphaInterest&) = default;
};

// The waitlist form's content (sent); blank inputs are sent as empty texts, not null.
struct AlphaInterestSubmission {
  std::string email{};
  std::string first_name{};
  std::string last_name{};
  std::string phone{};
  bool beta_contact = false;
  std::string message{};
  friend bool operator==(const AlphaInterestSubmission&, const AlphaInterestSubmission&) = default;
};

template <>
struct Fields<AlphaInterest> {
  static constexpr std::string_view name = "AlphaInterest";
  // The order here sets the written key order and the value positions of the array form.
  static constexpr auto list = std::tuple{
      field("id", &AlphaInterest::id),
      field("ip_address", &AlphaInterest::ip_address),
      field("email", &AlphaInterest::email),
      field("first_name", &AlphaInterest::first_name),
      field("last_name", &AlphaInterest::last_name),
      field("phone", &AlphaInterest::phone),
      field("beta_contact", &AlphaInterest::beta_contact),
      field("message", &AlphaInterest::message),
      field("form_submitted_at", &AlphaInterest::form_submitted_at),
      field("create_datetime", &AlphaInterest::create_datetime),
      field("status", &AlphaInterest::status),
      field("admin_notes", &AlphaInterest::admin_notes),
      field("invited_at", &AlphaInterest::invited_at),
      field("invitation_token", &AlphaInterest::invitation_token),
      field("user_id", &AlphaInterest::user_id),
  };
};

template <>
struct Fields<AlphaInterestSubmission> {
  static constexpr std::string_view name = "AlphaInterestSubmission";
  static constexpr auto list = std::tuple{
      field("email", &AlphaInterestSubmission::email),
      field("first_name", &AlphaInterestSubmission::first_name),
      field("last_name", &AlphaInterestSubmission::last_name),
      field("phone", &AlphaInterestSubmission::phone),
      field("beta_contact", &AlphaInterestSubmission::beta_contact),
      field("message", &AlphaInterestSubmission::message),
  };
};

}  // namespace records
