/*
 * Holds the generic JSON reader and writer behind records::read and records::write. Reading first
 * parses the whole text into a tree of Node values, each remembering where it ended. It then walks
 * the tree with decode overloads chosen by the target type. Primitives are decoded in the
 * library's source file, while the templates here handle enumerations through their spellings,
 * optionals, vectors, and records through their Fields lists. A decode records the first problem
 * in a shared Failure and returns false, which stops every enclosing walk; read then turns it into
 * a message with a line and column. Writing appends to one string through encode overloads that
 * mirror decode.
 */
#pragma once
// The generic reader and writer behind records::read / records::write. Included only by the
// library's own translation units, which instantiate them for every record; users include
// records/codec.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "records/date_time.hpp"
#include "records/fields.hpp"
#include "records/ip_address.hpp"
#include "records/json_value.hpp"

namespace records::detail {

// A parsed JSON value that remembers where it ended in the input, so that every complaint about
// it can say where. Objects keep their keys in input order (duplicates are refused while
// parsing).
struct Node {
  enum class Kind : std::uint8_t {
    null,
    boolean,
    integer,
    unsigned_integer,
    decimal,
    string,
    array,
    object
  };

  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double decimal = 0;
  std::string text;               // a string's value, or a decimal number's text as written
  std::vector<Node> items;        // array elements, or object member values
  std::vector<std::string> keys;  // object member keys, parallel to items
  std::size_t offset = 0;         // byte offset just past the value in the input
};

// Why a value could not be decoded; `field` is the innermost record key it sat under.
struct Failure {
  std::string what;
  // Holds the innermost key because decode_member fills it only while it is still empty.
  std::string field;
  std::size_t offset = 0;
};

base::Result<Node, DecodeError> parse_document(std::string_view json);
DecodeError to_error(const Failure& failure, std::string_view json);

// "string \"abc\"", "integer `5`", "floating point `5.0`", "null", "a sequence", "a map" ...
std::string describe(const Node& node);
bool fail(Failure& failure, const Node& node, std::string what);
bool type_error(Failure& failure, const Node& node, std::string_view expected);

bool decode(const Node& node, bool& out, Failure& failure);
bool decode(const Node& node, std::int64_t& out, Failure& failure);
bool decode(const Node& node, std::int32_t& out, Failure& failure);
bool decode(const Node& node, std::uint32_t& out, Failure& failure);
bool decode(const Node& node, float& out, Failure& failure);
bool decode(const Node& node, double& out, Failure& failure);
bool decode(const Node& node, std::string& out, Failure& failure);
bool decode(const Node& node, DateTime& out, Failure& failure);
bool decode(const Node& node, IpAddress& out, Failure& failure);
bool decode(const Node& node, JsonValue& out, Failure& failure);

void encode(std::string& out, bool value);
void encode(std::string& out, std::int64_t value);
void encode(std::string& out, std::int32_t value);
void encode(std::string& out, std::uint32_t value);
void encode(std::string& out, float value);
void encode(std::string& out, double value);
void encode(std::string& out, std::string_view value);
inline void encode(std::string& out, const std::string& value) {
  encode(out, std::string_view{value});
}
void encode(std::string& out, DateTime value);
void encode(std::string& out, const IpAddress& value);
void encode(std::string& out, const JsonValue& value);

std::string expected_spellings(const std::string_view* names, std::size_t count);

// Declared up front so that each template sees all the others whatever the nesting order
// (encode's arguments have no associated namespace that would find them later).
template <Spelled E>
bool decode(const Node& node, E& out, Failure& failure);
template <class T>
bool decode(const Node& node, std::optional<T>& out, Failure& failure);
template <class T>
bool decode(const Node& node, std::vector<T>& out, Failure& failure);
template <Record R>
bool decode(const Node& node, R& out, Failure& failure);
template <Spelled E>
void encode(std::string& out, E value);
template <class T>
void encode(std::string& out, const std::optional<T>& value);
template <class T>
void encode(std::string& out, const std::vector<T>& values);
template <Record R>
void encode(std::string& out, const R& record);

template <Spelled E>
bool decode(const Node& node, E& out, Failure& failure) {
  if (node.kind != Node::Kind::string) return type_error(failure, node, "a string");
  if (auto value = from_spelling<E>(node.text)) {
    out = *value;
    return true;
  }
  constexpr auto& values = Spellings<E>::values;
  // Collects every accepted spelling so the message can list all of them.
  std::string_view names[values.size()];
  for (std::size_t i = 0; i < values.size(); ++i) names[i] = values[i].second;
  return fail(
      failure, node,
      "unknown variant `" + node.text + "`, expected " + expected_spellings(names, values.size()));
}

template <class T>
bool decode(const Node& node, std::optional<T>& out, Failure& failure) {
  // Null means absent, so the optional is cleared rather than T being decoded from null.
  if (node.kind == Node::Kind::null) {
    out.reset();
    return true;
  }
  // Decodes into a temporary, so a failure leaves out unchanged.
  T value{};
  if (!decode(node, value, failure)) return false;
  out = std::move(value);
  return true;
}

template <class T>
bool decode(const Node& node, std::vector<T>& out, Failure& failure) {
  if (node.kind != Node::Kind::array) return type_error(failure, node, "a sequence");
  // Earlier contents are discarded. If an element fails, out keeps the elements decoded before it.
  out.clear();
  out.reserve(node.items.size());
  for (const Node& item : node.items) {
    T value{};
    if (!decode(item, value, failure)) return false;
    out.push_back(std::move(value));
  }
  return true;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class M>
bool decode_member(const Node& node, std::string_view key, M& out, Failure& failure) {
  if (decode(node, out, failure)) return true;
  // The innermost record sets the key first; outer levels find field already filled and leave it
  // alone.
  if (failure.field.empty()) failure.field = key;
  return false;
}

template <Record R>
bool decode(const Node& node, R& out, Failure& failure) {
  constexpr auto& list = Fields<R>::list;
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(list)>>;
  if (node.kind == Node::Kind::array) {
    // The array form must hold exactly one value per field, in Fields order.
    if (node.items.size() != count) {
      return fail(failure, node,
                  "invalid length " + std::to_string(node.items.size()) + ", expected struct " +
                      std::string(Fields<R>::name) + " with " + std::to_string(count) +
                      " elements");
    }
    std::size_t index = 0;
    return std::apply(
        [&](const auto&... f) {
          // The && fold runs left to right and stops at the first failure, so index++ pairs each
          // item with its field in order.
          return (decode_member(node.items[index++], f.key, out.*(f.member), failure) && ...);
        },
        list);
  }
  if (node.kind != Node::Kind::object) {
    return type_error(failure, node, "struct " + std::string(Fields<R>::name));
  }
  auto one = [&](const auto& f) {
    auto& member = out.*(f.member);
    // Searches only for this record's keys, so unknown keys are never visited and thus ignored.
    // Keys are unique after parsing, so at most one matches.
    for (std::size_t i = 0; i < node.keys.size(); ++i) {
      if (node.keys[i] == f.key) return decode_member(node.items[i], f.key, member, failure);
    }
    // A missing optional field is cleared. A missing required field fails at the object's end
    // offset, since the key has no node of its own.
    if constexpr (IsOptional<std::remove_cvref_t<decltype(member)>>::value) {
      member.reset();
      return true;
    } else {
      return fail(failure, node, "missing field `" + std::string(f.key) + "`");
    }
  };
  return std::apply([&](const auto&... f) { return (one(f) && ...); }, list);
}

template <Spelled E>
void encode(std::string& out, E value) {
  encode(out, spelling(value));
}

template <class T>
void encode(std::string& out, const std::optional<T>& value) {
  if (value) {
    encode(out, *value);
  } else {
    out += "null";
  }
}

template <class T>
void encode(std::string& out, const std::vector<T>& values) {
  out += '[';
  bool first = true;
  for (const T& value : values) {
    if (!first) out += ',';
    first = false;
    encode(out, value);
  }
  out += ']';
}

template <Record R>
void encode(std::string& out, const R& record) {
  out += '{';
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              // Every field is written, in Fields order; absent optionals go through the optional
              // overload and become null.
              if (!first) out += ',';
              first = false;
              encode(out, f.key);
              out += ':';
              encode(out, record.*(f.member));
            }(),
            ...);
      },
      Fields<R>::list);
  out += '}';
}

}  // namespace records::detail

namespace records {

template <Readable T>
base::Result<T, DecodeError> read(std::string_view json) {
  auto document = detail::parse_document(json);
  // Parse errors already carry their location. Decode failures get one from to_error, using the
  // failing node's offset.
  if (!document) return base::unexpected(document.error());
  T value{};
  detail::Failure failure;
  if (!detail::decode(*document, value, failure)) {
    return base::unexpected(detail::to_error(failure, json));
  }
  return value;
}

template <Readable T>
std::string write(const T& value) {
  std::string out;
  detail::encode(out, value);
  return out;
}

}  // namespace records

// Instantiates read and write for a record and for lists of it.
#define QUORVEL_RECORDS_CODEC(T)                                                      \
  template base::Result<T, ::records::DecodeError> read<T>(std::string_view);         \
  template base::Result<std::vector<T>, ::records::DecodeError> read<std::vector<T>>( \
      std::string_view);                                                              \
  template std::string write<T>(const T&);                                            \
  template std::string write<std::vector<T>>(const std::vector<T>&);
