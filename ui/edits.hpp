#pragma once
// Writes one edit batch as JSON text (ui/PROTOCOL.md). The runtime writes straight into the
// wire form: building an intermediate list first would cost as much as the diff itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/node.hpp"

namespace ui {

// Node ids the page knows without being told (ui/PROTOCOL.md, "Node ids").
inline constexpr std::uint32_t kRootNodeId = 1;   // the application root: document.body
inline constexpr std::uint32_t kHeadNodeId = 2;   // document.head
inline constexpr std::uint32_t kFirstNodeId = 3;  // the runtime gives out ids from here on

class EditWriter {
 public:
  void create_element(std::uint32_t id, std::string_view tag);
  void create_text(std::uint32_t id, std::string_view text);
  void set_text(std::uint32_t id, std::string_view text);
  void set_attr(std::uint32_t id, std::string_view name, std::string_view value);
  void remove_attr(std::uint32_t id, std::string_view name);
  void set_prop(std::uint32_t id, std::string_view name, const PropValue& value);
  void insert(std::uint32_t parent, std::uint32_t id, std::uint32_t before);
  void move(std::uint32_t parent, std::uint32_t id, std::uint32_t before);
  void remove(std::uint32_t id);
  void listen(std::uint32_t id, std::string_view event, std::uint8_t flags);
  void unlisten(std::uint32_t id, std::string_view event);
  void url(std::string_view path, bool replace);
  void reset();

  EditWriter() = default;
  EditWriter(const EditWriter&) = delete;
  EditWriter& operator=(const EditWriter&) = delete;

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // The finished batch; the writer starts over.
  std::string take();

 private:
  // Room for `n` more bytes; every edit reserves its worst case once, then writes unchecked.
  void room(std::size_t n) {
    if (len_ + n > buf_.size()) grow(len_ + n);
  }
  void grow(std::size_t need);
  void put(char c) { buf_[len_++] = c; }
  void put(std::string_view s) {
    s.copy(buf_.data() + len_, s.size());
    len_ += s.size();
  }
  void open(std::string_view op, std::size_t payload);
  void num(std::uint32_t n);
  void str(std::string_view s);
  void close() { put(']'); }

  std::string buf_;  // buf_[0, len_) is the batch so far; the rest is spare room
  std::size_t len_ = 0;
  std::size_t count_ = 0;
};

// JSON string literal for `s` (quotes included); U+2028/2029 are escaped too so the text is
// also a valid JavaScript literal.
void append_json_string(std::string& out, std::string_view s);

}  // namespace ui
