#pragma once
// A small CSS selector engine for the test document: type, #id, .class, [attr], [attr=value],
// [attr^=value], [attr*=value], the descendant (space) and child (>) combinators, and groups
// separated by commas.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "ui/testing/dom.hpp"

namespace ui::testing {

class Selector {
 public:
  static base::Result<Selector, std::string> parse(std::string_view text);

  bool matches(const Dom& dom, std::uint32_t id) const;
  // Every matching element below `scope` (not `scope` itself), in document order.
  std::vector<std::uint32_t> select(const Dom& dom, std::uint32_t scope) const;

  struct AttrTest {
    std::string name;
    char op = 0;  // 0: present, '=': equal, '^': prefix, '*': contains
    std::string value;
  };
  struct Compound {
    std::string tag;  // empty: any
    std::vector<std::string> ids, classes;
    std::vector<AttrTest> attrs;
    char combinator = ' ';  // how this compound relates to the one before it
  };

 private:
  bool match_compound(const Dom& dom, std::uint32_t id, const Compound& c) const;
  bool match_from(const Dom& dom, std::uint32_t id, const std::vector<Compound>& chain,
                  std::size_t index) const;
  std::vector<std::vector<Compound>> groups_;
};

}  // namespace ui::testing
