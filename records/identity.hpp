/*
 * Plain aggregates for accounts, sign-in, password reset, ids, the service version and clients,
 * each with defaulted member-wise equality and a Fields specialization. A Fields specialization
 * pairs a type name with a tuple of field(key, member pointer) entries. The reading tests show how
 * it is used: the name appears in errors such as "expected struct User", and keys outside the list
 * are ignored. Non-optional members are required and may not be null, while std::optional members
 * may be absent or null. The list order is the element order of the array form, so keeping a
 * struct's members and its list in step decides its JSON shape.
 */
#pragma once
// Users, sign-in, password reset, ids, the service version and clients.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "records/fields.hpp"

namespace records {

// The signed-in user (received).
struct User {
  // Read only from a JSON integer within 64-bit range: 5.0, 1e2 and "5" are refused, and
  // 9223372036854775808 is one past the limit.
  std::int64_t id = 0;
  std::string email{};
  // Absent and null both leave this empty, so reading {"id":1,"email":"a","phone":null} gives a
  // User equal to one with only id and email set.
  std::optional<std::string> phone{};
  std::optional<std::string> street{};
  std::optional<std::string> city{};
  std::optional<std::string> state{};
  std::optional<std::string> zip{};
  std::optional<std::string> country{};
  std::optional<std::string> first_name{};
  std::optional<std::string> middle_name{};
  std::optional<std::string> last_name{};
  // Compares every member in declaration order, so an absent phone and an empty phone string make
  // two Users differ.
  friend bool operator==(const User&, const User&) = default;
};

// A new account (sent).
struct UserForCreate {
  std::string email{};
  // Non-optional, so a body read as this record must carry pwd_clear just as it must carry email.
  std::string pwd_clear{};
  std::optional<std::string> phone{};
  std::optional<std::string> street{};
  std::optional<std::string> city{};
  std::optional<std::string> state{};
  std::optional<std::string> zip{};
  std::optional<std::string> country{};
  std::optional<std::string> first_name{};
  std::optional<std::string> middle_name{};
  std::optional<std::string> last_name{};
  friend bool operator==(const UserForCreate&, const UserForCreate&) = default;
};

// The whole editable profile of an account (sent); deliberately without a password.
struct UserForFullUpdate {
  std::string email{};
  std::optional<std::string> phone{};
  std::optional<std::string> street{};
  std::optional<std::string> city{};
  std::optional<std::string> state{};
  std::optional<std::string> zip{};
  std::optional<std::string> country{};
  std::optional<std::string> first_name{};
  std::optional<std::string> middle_name{};
  std::optional<std::string> last_name{};
  friend bool operator==(const UserForFullUpdate&, const UserForFullUpdate&) = default;
};

struct LoginPayload {
  std::string email{};
  std::string pwd_clear{};
  friend bool operator==(const LoginPayload&, const LoginPayload&) = default;
};

struct PasswordResetRequest {
  std::string email{};
  friend bool operator==(const PasswordResetRequest&, const PasswordResetRequest&) = default;
};

struct PasswordResetConfirm {
  std::int64_t password_reset_code_id = 0;
  std::string email{};
  std::string reset_code_plain_text{};
  std::string new_password{};
  friend bool operator==(const PasswordResetConfirm&, const PasswordResetConfirm&) = default;
};

// The answer of the session check and of requests that create something.
struct JSONID {
  // The only member, so the array form is a one-element list such as [7].
  std::int64_t id = 0;
  friend bool operator==(const JSONID&, const JSONID&) = default;
};

struct Version {
  std::string app{};
  std::string api{};
  friend bool operator==(const Version&, const Version&) = default;
};

// A person whose diet is planned, as listed for the signed-in user.
struct Client {
  std::int64_t id = 0;
  // Any text; to_string escapes its quotes and backslashes.
  std::string title{};
  friend bool operator==(const Client&, const Client&) = default;
};

// Diagnostic text for log lines: Client { id: 3, title: "Anna" }
std::string to_string(const Client& client);
// Writes exactly what to_string returns, e.g. Client{7, ""} becomes Client { id: 7, title: "" }.
std::ostream& operator<<(std::ostream& out, const Client& client);

struct ClientForCreate {
  std::string title{};
  friend bool operator==(const ClientForCreate&, const ClientForCreate&) = default;
};

struct ClientForFullUpdate {
  std::string title{};
  friend bool operator==(const ClientForFullUpdate&, const ClientForFullUpdate&) = default;
};

// The key list of User; the array form of a User is its eleven values in this order, id first.
template <>
struct Fields<User> {
  // The text used in decoding errors, as in "expected struct User" when the body is not an object.
  static constexpr std::string_view name = "User";
  static constexpr auto list = std::tuple{
      field("id", &User::id),
      field("email", &User::email),
      field("phone", &User::phone),
      field("street", &User::street),
      field("city", &User::city),
      field("state", &User::state),
      field("zip", &User::zip),
      field("country", &User::country),
      field("first_name", &User::first_name),
      field("middle_name", &User::middle_name),
      field("last_name", &User::last_name),
  };
};

template <>
struct Fields<UserForCreate> {
  static constexpr std::string_view name = "UserForCreate";
  static constexpr auto list = std::tuple{
      field("email", &UserForCreate::email),
      field("pwd_clear", &UserForCreate::pwd_clear),
      field("phone", &UserForCreate::phone),
      field("street", &UserForCreate::street),
      field("city", &UserForCreate::city),
      field("state", &UserForCreate::state),
      field("zip", &UserForCreate::zip),
      field("country", &UserForCreate::country),
      field("first_name", &UserForCreate::first_name),
      field("middle_name", &UserForCreate::middle_name),
      field("last_name", &UserForCreate::last_name),
  };
};

template <>
struct Fields<UserForFullUpdate> {
  // No pwd_clear entry: a pwd_clear key in a body read as this record is an unknown key and is
  // ignored.
  static constexpr std::string_view name = "UserForFullUpdate";
  static constexpr auto list = std::tuple{
      field("email", &UserForFullUpdate::email),
      field("phone", &UserForFullUpdate::phone),
      field("street", &UserForFullUpdate::street),
      field("city", &UserForFullUpdate::city),
      field("state", &UserForFullUpdate::state),
      field("zip", &UserForFullUpdate::zip),
      field("country", &UserForFullUpdate::country),
      field("first_name", &UserForFullUpdate::first_name),
      field("middle_name", &UserForFullUpdate::middle_name),
      field("last_name", &UserForFullUpdate::last_name),
  };
};

template <>
struct Fields<LoginPayload> {
  static constexpr std::string_view name = "LoginPayload";
  static constexpr auto list = std::tuple{
      field("email", &LoginPayload::email),
      field("pwd_clear", &LoginPayload::pwd_clear),
  };
};

template <>
struct Fields<PasswordResetRequest> {
  static constexpr std::string_view name = "PasswordResetRequest";
  static constexpr auto list = std::tuple{field("email", &PasswordResetRequest::email)};
};

template <>
struct Fields<PasswordResetConfirm> {
  static constexpr std::string_view name = "PasswordResetConfirm";
  // Four required members, in this order in the array form; none is optional, so every key must be
  // present.
  static constexpr auto list = std::tuple{
      field("password_reset_code_id", &PasswordResetConfirm::password_reset_code_id),
      field("email", &PasswordResetConfirm::email),
      field("reset_code_plain_text", &PasswordResetConfirm::reset_code_plain_text),
      field("new_password", &PasswordResetConfirm::new_password),
  };
};

template <>
struct Fields<JSONID> {
  static constexpr std::string_view name = "JSONID";
  static constexpr auto list = std::tuple{field("id", &JSONID::id)};
};

template <>
struct Fields<Version> {
  static constexpr std::string_view name = "Version";
  // Both strings are required; neither may be null.
  static constexpr auto list = std::tuple{
      field("app", &Version::app),
      field("api", &Version::api),
  };
};

template <>
struct Fields<Client> {
  static constexpr std::string_view name = "Client";
  // Array order is id, then title: [3,"Anna"] reads as Client{3, "Anna"}, while ["Anna",3] fails
  // at `id` and [3] fails as too short for its 2 elements.
  static constexpr auto list = std::tuple{
      field("id", &Client::id),
      field("title", &Client::title),
  };
};

template <>
struct Fields<ClientForCreate> {
  static constexpr std::string_view name = "ClientForCreate";
  static constexpr auto list = std::tuple{field("title", &ClientForCreate::title)};
};

template <>
struct Fields<ClientForFullUpdate> {
  static constexpr std::string_view name = "ClientForFullUpdate";
  static constexpr auto list = std::tuple{field("title", &ClientForFullUpdate::title)};
};

}  // namespace records
