/*
 * Gives Client its escaped diagnostic text and expands QUORVEL_RECORDS_CODEC once for each of the
 * eleven records declared in identity.hpp.
 */
#include "records/identity.hpp"

#include "records/detail/codec_impl.hpp"

namespace records {

// Puts a backslash before each quote and each backslash in the title, so a "b" \c comes out as "a
// \"b\" \\c"; every other byte is copied as it is.
std::string to_string(const Client& client) {
  std::string out = "Client { id: " + std::to_string(client.id) + ", title: \"";
  for (char c : client.title) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\" }";
  return out;
}

std::ostream& operator<<(std::ostream& out, const Client& client) {
  return out << to_string(client);
}

QUORVEL_RECORDS_CODEC(User)
QUORVEL_RECORDS_CODEC(UserForCreate)
QUORVEL_RECORDS_CODEC(UserForFullUpdate)
QUORVEL_RECORDS_CODEC(LoginPayload)
QUORVEL_RECORDS_CODEC(PasswordResetRequest)
QUORVEL_RECORDS_CODEC(PasswordResetConfirm)
QUORVEL_RECORDS_CODEC(JSONID)
QUORVEL_RECORDS_CODEC(Version)
QUORVEL_RECORDS_CODEC(Client)
QUORVEL_RECORDS_CODEC(ClientForCreate)
QUORVEL_RECORDS_CODEC(ClientForFullUpdate)

}  // namespace records
