#pragma once
// The vocabulary in which every record describes its wire form once: a table of (key, member)
// pairs in declaration order, and for every enumeration its exact spellings. The generic reader
// and writer in codec.hpp walk these tables; nothing else knows a record's keys.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace records {

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*member;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) {
  return {key, member};
}

// Specialised next to each record:
//   template <> struct Fields<User> {
//     static constexpr std::string_view name = "User";
//     static constexpr auto list = std::tuple{field("id", &User::id), ...};
//   };
template <class T>
struct Fields;

template <class T>
concept Record = requires {
  Fields<T>::name;
  Fields<T>::list;
};

// Specialised next to each enumeration:
//   template <> struct Spellings<RecipeType> {
//     static constexpr std::array values{std::pair{RecipeType::meal, std::string_view{"meal"}},
//     ...};
//   };
template <class E>
struct Spellings;

template <class E>
concept Spelled = requires {
  Spellings<E>::values;
};

// The JSON spelling of an enumeration value.
template <Spelled E>
constexpr std::string_view spelling(E value) {
  for (const auto& [v, text] : Spellings<E>::values) {
    if (v == value) return text;
  }
  return {};
}

// The value spelled exactly `text`, if any (no case folding: the wire form is exact).
template <Spelled E>
constexpr std::optional<E> from_spelling(std::string_view text) {
  for (const auto& [v, t] : Spellings<E>::values) {
    if (t == text) return v;
  }
  return std::nullopt;
}

// Every value in declaration order (for select lists and exhaustive tests).
template <Spelled E>
constexpr auto all_values() {
  std::array<E, Spellings<E>::values.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Spellings<E>::values[i].first;
  return out;
}

}  // namespace records
