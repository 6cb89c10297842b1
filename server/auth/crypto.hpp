#pragma once
// Password hashing (Argon2id), random tokens and token digests, all from libsodium.

#include <cstddef>
#include <string>
#include <string_view>

namespace auth {

// Argon2id cost. Production uses libsodium's interactive limits (64 MiB per hash); tests may
// choose the minimum through a server option so they run quickly.
struct PasswordCost {
  unsigned long long opslimit;
  std::size_t memlimit;
  static PasswordCost interactive();
  static PasswordCost minimum();
};

// Initialises libsodium once; throws when it cannot.
void init_crypto();

std::string hash_password(std::string_view password, const PasswordCost& cost);
bool verify_password(std::string_view stored_hash, std::string_view password);

// bytes of randomness as URL-safe base64 without padding (32 bytes -> 43 characters).
std::string random_token(std::size_t bytes);
// bytes of randomness in base32 (A-Z, 2-7; 20 bytes -> 32 characters): for codes people copy
// or type, with no hyphen so they can follow an id and a hyphen.
std::string random_code(std::size_t bytes);
// SHA-256 of a token as lower-case hex: what the database keeps instead of the token.
std::string token_digest(std::string_view token);
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace auth
