/*
 * Wraps libsodium for password hashing and verification, random tokens and codes, SHA-256 token
 * digests, and a length-checked constant-time comparison. init_crypto must succeed before the
 * other functions run, because libsodium's random and hashing calls need sodium_init first; App's
 * constructor calls it before anything else.
 */
#include "server/auth/crypto.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace auth {

PasswordCost PasswordCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimum() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

void init_crypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

std::string hash_password(std::string_view password, const PasswordCost& cost) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), cost.opslimit, cost.memlimit) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  // crypto_pwhash_str writes a NUL-terminated string into out, so the returned std::string ends at
  // that terminator.
  return out;
}

bool verify_password(std::string_view stored_hash, std::string_view password) {
  std::string hash(stored_hash);  // needs a terminated string
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string random_code(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  // Bits collect in buffer and are read five at a time from the top, and bits counts how many are
  // still unread. Only the low dozen bits are ever read, so unsigned wraparound of the higher bits
  // does no harm.
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char byte : raw) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // Leftover bits (1 to 4) are zero-padded on the right into one last character. Example: 20 bytes
  // are 160 bits, which make exactly 32 characters with none left over; 1 byte gives one full
  // character plus 3 bits padded into a second.
  if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
  // The raw random bytes are wiped, so the encoded text is the only form that survives.
  sodium_memzero(raw.data(), raw.size());
  return out;
}

std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string out(sodium_base64_encoded_len(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The encoded length from libsodium includes room for the terminator, so the string is trimmed
  // at the first NUL.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string token_digest(std::string_view token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Strings of different lengths return at once, so timing can reveal only the length, never where
  // the content differs.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace auth
