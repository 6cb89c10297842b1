/*
 * Checks the registry against fixture files read from disk, and covers exact-match lookup, the
 * first registration winning and types chosen by extension.
 */
#include "ui/embedded/embedded.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The path is relative to the working directory. A failed open is reported, and the function then
// returns an empty string.
std::string read_source(const std::string& rel) {
  std::ifstream in("ui/embedded/tests/fixture/" + rel, std::ios::binary);
  EXPECT_TRUE(in) << rel;
  return {std::istreambuf_iterator<char>(in), {}};
}

// The generated arrays must reproduce each file byte for byte: text, an empty file, and a
// binary file with every byte value (including NUL) that spans many generated lines.
TEST(Embedded, FilesKeepTheirExactBytesUnderThePrefix) {
  for (std::string rel : {"hello.txt", "empty.css", "nested/deeper/bytes.bin"}) {
    auto file = ui::embedded::find("/fixture/" + rel);
    ASSERT_TRUE(file) << rel;
    EXPECT_EQ(file->bytes, read_source(rel)) << rel;
    EXPECT_EQ(file->path, "/fixture/" + rel);
  }
  // The binary fixture must be 256 × 3 + 5 = 773 bytes.
  EXPECT_EQ(ui::embedded::find("/fixture/nested/deeper/bytes.bin")->bytes.size(), 256u * 3 + 5);
}

TEST(Embedded, LookupIsExact) {
  EXPECT_FALSE(ui::embedded::find("hello.txt"));
  EXPECT_FALSE(ui::embedded::find("/fixture/hello.txt/"));
  EXPECT_FALSE(ui::embedded::find("/fixture/nested"));
  // Lookup is case-sensitive, although extension matching for types is not.
  EXPECT_FALSE(ui::embedded::find("/fixture/HELLO.txt"));
  EXPECT_FALSE(ui::embedded::find(""));
}

TEST(Embedded, DuplicatePathKeepsTheFirstFile) {
  static const unsigned char other[] = {'x', 0};
  const ui::embedded::RawFile dup[] = {{"/fixture/hello.txt", other, 1}};
  // Registers a second file under a path that already exists: a warning goes to stderr and the map
  // keeps the original bytes.
  ui::embedded::register_files(dup, 1);
  EXPECT_EQ(ui::embedded::find("/fixture/hello.txt")->bytes, "hello, embedded\n");
}

TEST(Embedded, MimeTypeFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/ui/page.js", "text/javascript; charset=utf-8"},
      {"/assets/styling/main.css", "text/css; charset=utf-8"},
      {"/assets/favicon.ico", "image/x-icon"},
      {"/assets/LOGO.PNG", "image/png"},
      {"/assets/icon.svg", "image/svg+xml"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/no-extension", "application/octet-stream"},
      {"/assets/dir.css/file", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(ui::embedded::mime_type_for(path), type) << path;
  // A zero-length file still gets its type from its extension.
  EXPECT_EQ(ui::embedded::find("/fixture/empty.css")->mime_type, "text/css; charset=utf-8");
}

}  // namespace
