#pragma once
// Files compiled into the program (see cmake/embed.cmake), looked up by the URL path they are
// served under. Registration happens during static initialisation; lookups afterwards are
// read-only and therefore safe from any thread.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ui::embedded {

// What the generated code hands over: a null-terminated table is not needed, count is given.
struct RawFile {
  const char* path;
  const unsigned char* data;
  std::size_t size;
};

struct File {
  std::string_view path;
  std::string_view bytes;
  std::string_view mime_type;
};

// Called by generated code only. A path registered twice keeps its first file (and says so on
// stderr): two embedded folders claiming one address is a build mistake, not a choice.
bool register_files(const RawFile* files, std::size_t count);

std::optional<File> find(std::string_view path);

// Every registered path, sorted; for diagnostics and tests.
std::vector<std::string_view> paths();

// The Content-Type a file is served with, chosen by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace ui::embedded
