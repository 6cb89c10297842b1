#include "ui/edits.hpp"

#include <charconv>

namespace ui {

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    char buf[7];
    if (c == '"') {
      esc = "\\\"";
    } else if (c == '\\') {
      esc = "\\\\";
    } else if (c == '\n') {
      esc = "\\n";
    } else if (c == '\r') {
      esc = "\\r";
    } else if (c == '\t') {
      esc = "\\t";
    } else if (c < 0x20) {
      buf[0] = '\\', buf[1] = 'u', buf[2] = '0', buf[3] = '0', buf[4] = hex[c >> 4],
      buf[5] = hex[c & 15], buf[6] = 0;
      esc = buf;
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out.append(s.data() + run, i - run);
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      run = i + 1;
      continue;
    }
    if (esc) {
      out.append(s.data() + run, i - run);
      out += esc;
      run = i + 1;
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void EditWriter::open(std::string_view op) {
  buf_ += count_++ == 0 ? "[[\"" : ",[\"";
  buf_ += op;
  buf_ += '"';
}

void EditWriter::num(std::uint32_t n) {
  char b[12];
  b[0] = ',';
  auto r = std::to_chars(b + 1, b + sizeof b, n);
  buf_.append(b, r.ptr);
}

void EditWriter::str(std::string_view s) {
  buf_ += ',';
  append_json_string(buf_, s);
}

void EditWriter::create_element(std::uint32_t id, std::string_view tag) {
  open("e"), num(id), str(tag), close();
}
void EditWriter::create_text(std::uint32_t id, std::string_view text) {
  open("t"), num(id), str(text), close();
}
void EditWriter::set_text(std::uint32_t id, std::string_view text) {
  open("x"), num(id), str(text), close();
}
void EditWriter::set_attr(std::uint32_t id, std::string_view name, std::string_view value) {
  open("a"), num(id), str(name), str(value), close();
}
void EditWriter::remove_attr(std::uint32_t id, std::string_view name) {
  open("ra"), num(id), str(name), close();
}
void EditWriter::set_prop(std::uint32_t id, std::string_view name, const PropValue& value) {
  open("p"), num(id), str(name);
  if (auto* b = std::get_if<bool>(&value)) {
    buf_ += *b ? ",true" : ",false";
  } else {
    str(std::get<std::string>(value));
  }
  close();
}
void EditWriter::insert(std::uint32_t parent, std::uint32_t id, std::uint32_t before) {
  open("i"), num(parent), num(id), num(before), close();
}
void EditWriter::move(std::uint32_t parent, std::uint32_t id, std::uint32_t before) {
  open("m"), num(parent), num(id), num(before), close();
}
void EditWriter::remove(std::uint32_t id) {
  open("r"), num(id), close();
}
void EditWriter::listen(std::uint32_t id, std::string_view event, std::uint8_t flags) {
  open("l"), num(id), str(event), num(flags), close();
}
void EditWriter::unlisten(std::uint32_t id, std::string_view event) {
  open("rl"), num(id), str(event), close();
}
void EditWriter::url(std::string_view path, bool replace) {
  open("u"), str(path);
  buf_ += replace ? ",true" : ",false";
  close();
}
void EditWriter::reset() {
  open("z"), close();
}

std::string EditWriter::take() {
  if (count_ == 0) return "[]";
  buf_ += ']';
  // A copy, so the buffer keeps its capacity: growing it again for every batch would cost more.
  std::string out = buf_;
  buf_.clear();
  count_ = 0;
  return out;
}

}  // namespace ui
