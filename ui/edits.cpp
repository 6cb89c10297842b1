#include "ui/edits.hpp"

#include <algorithm>
#include <charconv>

#include "base/json_string.hpp"

namespace ui {

void append_json_string(std::string& out, std::string_view s) {
  base::append_json_string(out, s);
}

void EditWriter::grow(std::size_t need) {
  buf_.resize(std::max(need, std::max<std::size_t>(4096, buf_.size() * 2)));
}

// `payload`: the most the fields after the op can take (ids, flags, escaped strings).
void EditWriter::open(std::string_view op, std::size_t payload) {
  room(op.size() + payload + 8);
  put(count_++ == 0 ? '[' : ',');
  put("[\"");
  put(op);
  put('"');
}

void EditWriter::num(std::uint32_t n) {
  put(',');
  auto r = std::to_chars(buf_.data() + len_, buf_.data() + len_ + 10, n);
  len_ = static_cast<std::size_t>(r.ptr - buf_.data());
}

namespace {
constexpr std::size_t id_room = 11;  // ",4294967295"
std::size_t str_room(std::string_view s) {
  return 3 + 6 * s.size();
}
// Printable ASCII needing no escape. Anything else goes through the escaper, which also
// replaces malformed UTF-8 (text cut inside a character): a batch must stay valid UTF-8, or the
// browser closes the socket it arrives on.
bool plain(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) return false;
  }
  return true;
}
}  // namespace

void EditWriter::str(std::string_view s) {
  put(',');
  if (plain(s)) {
    put('"');
    put(s);
    put('"');
    return;
  }
  std::string escaped;
  append_json_string(escaped, s);
  put(escaped);
}

void EditWriter::create_element(std::uint32_t id, std::string_view tag) {
  open("e", id_room + str_room(tag)), num(id), str(tag), close();
}
void EditWriter::create_text(std::uint32_t id, std::string_view text) {
  open("t", id_room + str_room(text)), num(id), str(text), close();
}
void EditWriter::set_text(std::uint32_t id, std::string_view text) {
  open("x", id_room + str_room(text)), num(id), str(text), close();
}
void EditWriter::set_attr(std::uint32_t id, std::string_view name, std::string_view value) {
  open("a", id_room + str_room(name) + str_room(value)), num(id), str(name), str(value), close();
}
void EditWriter::remove_attr(std::uint32_t id, std::string_view name) {
  open("ra", id_room + str_room(name)), num(id), str(name), close();
}
void EditWriter::set_prop(std::uint32_t id, std::string_view name, const PropValue& value) {
  auto* b = std::get_if<bool>(&value);
  open("p", id_room + str_room(name) + (b ? 6 : str_room(std::get<std::string>(value))));
  num(id), str(name);
  if (b) {
    put(*b ? ",true" : ",false");
  } else {
    str(std::get<std::string>(value));
  }
  close();
}
void EditWriter::insert(std::uint32_t parent, std::uint32_t id, std::uint32_t before) {
  open("i", 3 * id_room), num(parent), num(id), num(before), close();
}
void EditWriter::move(std::uint32_t parent, std::uint32_t id, std::uint32_t before) {
  open("m", 3 * id_room), num(parent), num(id), num(before), close();
}
void EditWriter::remove(std::uint32_t id) {
  open("r", id_room), num(id), close();
}
void EditWriter::listen(std::uint32_t id, std::string_view event, std::uint8_t flags) {
  open("l", 2 * id_room + str_room(event)), num(id), str(event), num(flags), close();
}
void EditWriter::unlisten(std::uint32_t id, std::string_view event) {
  open("rl", id_room + str_room(event)), num(id), str(event), close();
}
void EditWriter::url(std::string_view path, bool replace) {
  open("u", str_room(path) + 6), str(path);
  put(replace ? ",true" : ",false");
  close();
}
void EditWriter::reset() {
  open("z", 0), close();
}

std::string EditWriter::take() {
  if (count_ == 0) return "[]";
  room(1);
  put(']');
  // A copy, so the buffer keeps its room: growing it again for every batch would cost more.
  std::string out(buf_.data(), len_);
  len_ = 0;
  count_ = 0;
  return out;
}

}  // namespace ui
