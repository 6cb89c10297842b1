/*
 * Runs base::append_json_string over a table of named inputs covering the escapes, the U+2028 and
 * U+2029 line separators and each kind of malformed UTF-8, and compares each result byte for byte.
 */
#include "base/json_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(JsonString, EscapesAndReplacesMalformedUtf8) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  // The UTF-8 bytes of U+FFFD. Malformed cases expect one copy per offending byte, so a three-byte
  // sequence cut off after two bytes gives two copies.
  const std::string fffd = "\xEF\xBF\xBD";
  // The neighbour case keeps the U+2028 check from catching adjacent code points. The last case
  // shows that escaping resumes right after a replacement.
  const std::vector<Case> cases{
      {"empty", "", R"("")"},
      {"plain ascii, / and DEL kept", "a/b\x7F", "\"a/b\x7F\""},
      {"quote and backslash", "q\"b\\", R"("q\"b\\")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\x00\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
      {"line separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       R"("a\u2028b\u2029")"},
      {"neighbour of U+2028 kept", "\xE2\x80\xA7\xE2\x80\xAA", "\"\xE2\x80\xA7\xE2\x80\xAA\""},
      {"valid 2/3/4-byte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\xBD \xF4\x8F\xBF\xBF",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\xBD \xF4\x8F\xBF\xBF\""},
      {"lone continuation byte", "a\x80z", "\"a" + fffd + "z\""},
      {"truncated 3-byte at end", "a\xE2\x82", "\"a" + fffd + fffd + "\""},
      {"truncated 2-byte before ascii", "\xC3z", "\"" + fffd + "z\""},
      {"overlong 2-byte", "\xC0\xAF", "\"" + fffd + fffd + "\""},
      {"overlong 3-byte", "\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},
      {"overlong 4-byte", "\xF0\x80\x80\xAF", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"invalid lead byte",
       "\xFF"
       "a",
       "\"" + fffd + "a\""},
      {"escape after replacement", "\x80\"", "\"" + fffd + "\\\"\""},
  };
  for (const auto& c : cases) {
    std::string out = "x";  // appends, never replaces
    base::append_json_string(out, c.in);
    // Prefixing "x" to the expected text checks that existing content is kept and only the quoted
    // literal is added. The case name labels any failure.
    EXPECT_EQ(out, "x" + c.out) << c.name;
  }
}

}  // namespace
