#pragma once
// Reading and writing records as JSON.
//
//   auto user = records::read<records::User>(body);          // Result<User, DecodeError>
//   auto foods = records::read<std::vector<records::Food>>(body);
//   std::string json = records::write(records::LoginPayload{email, password});
//
// Reading accepts keys in any order, ignores unknown keys, treats a missing or null optional
// field as absent, and also accepts a JSON array holding the values in field order. A missing
// required field, a value of the wrong JSON type or range, an unknown enumeration spelling or a
// key given twice makes the whole record unreadable. Writing puts every field in declaration
// order, absent optional values as null, 32-bit decimals in their shortest round-trip form
// (whole numbers as 30.0, non-finite as null) and date-times in UTC with the suffix Z.
//
// read/write are instantiated in the library for every record and for vectors of records.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.hpp"
#include "records/fields.hpp"

namespace records {

// Why a body could not be read, with where: "missing field `email` at line 1 column 20".
struct DecodeError {
  std::string message;

  const std::string& what() const { return message; }
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

inline const std::string& to_string(const DecodeError& error) {
  return error.message;
}

template <class T>
struct IsRecordVector : std::false_type {};
template <Record T>
struct IsRecordVector<std::vector<T>> : std::true_type {};

// What read and write accept: a record or a list of records.
template <class T>
concept Readable = Record<T> || IsRecordVector<T>::value;

template <Readable T>
base::Result<T, DecodeError> read(std::string_view json);

template <Readable T>
std::string write(const T& value);

}  // namespace records
