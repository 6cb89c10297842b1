/*
 * Keeps one process-wide map from URL path to embedded file: register_files fills it, and find and
 * paths read it. Each File's path view points at the map's own key, its bytes view at the caller's
 * data array, and its mime type is worked out once when the file is registered. Nothing locks the
 * map, so registration has to be over before any lookup runs. mime_type_for picks the type from
 * the lowercased extension and falls back to application/octet-stream.
 */
#include "ui/embedded/embedded.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace ui::embedded {
namespace {

// Function-local so that generated registrations in other translation units may run before
// anything else in this file is initialised.
std::map<std::string, File, std::less<>>& registry() {
  static std::map<std::string, File, std::less<>> files;
  return files;
}

// Gives the text after the last dot, or an empty view when there is no dot or the last dot sits in
// a directory name: "/a.css/file" gives "", "/x.tar.gz" gives "gz".
std::string_view extension(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"ico", "image/x-icon"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"map", "application/json"},
  };
  // A lowercased copy, so "LOGO.PNG" matches "png"; an empty extension matches no entry.
  std::string ext(extension(path));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : types)
    if (e == ext) return type;
  return "application/octet-stream";
}

bool register_files(const RawFile* files, std::size_t count) {
  auto& reg = registry();
  for (std::size_t i = 0; i < count; ++i) {
    const RawFile& raw = files[i];
    // try_emplace adds a default File only for a new path and leaves an existing entry as it was,
    // so the first registration wins.
    auto [it, inserted] = reg.try_emplace(raw.path);
    if (!inserted) {
      std::fprintf(stderr, "embedded: %s is embedded twice; keeping the first\n", raw.path);
      continue;
    }
    // The path view is taken from the map key, not from raw.path, so it refers to the map's
    // storage.
    it->second = File{
        it->first, {reinterpret_cast<const char*>(raw.data), raw.size}, mime_type_for(it->first)};
  }
  return true;
}

std::optional<File> find(std::string_view path) {
  const auto& reg = registry();
  auto it = reg.find(path);
  if (it == reg.end()) return std::nullopt;
  // The returned File is a copy, but its views still point into the map and the embedded data.
  return it->second;
}

std::vector<std::string_view> paths() {
  std::vector<std::string_view> out;
  // Because the container is a std::map, the paths come out sorted by byte order.
  for (const auto& [path, file] : registry()) out.push_back(path);
  return out;
}

}  // namespace ui::embedded
