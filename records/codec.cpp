// The non-template half of the codec: parsing into located nodes, primitive values, and the
// number and string text the service expects.

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "base/json_string.hpp"
#include "records/detail/codec_impl.hpp"

namespace records::detail {
namespace {

// Deep enough for any record (and the food data we keep), shallow enough that recursive
// walks over the tree can never exhaust the stack.
constexpr std::size_t kMaxDepth = 128;

// Walks the input for the parser while recording how far it has read, so that each parse
// event can be tied to a place in the text.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The default constructor exists because forward iterators must be default constructible; such
  // an iterator has no text and no shared counter.
  CountingIterator() = default;
  // furthest points at one pointer shared with the TreeBuilder. Increments only ever move it
  // forward, so copies the parser makes of the iterator can never lower the highest position
  // reached.
  CountingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (furthest_ && at_ > *furthest_) *furthest_ = at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Equality looks only at the position, so the end iterator, built with no counter, compares
  // equal to a counting one that has reached the end.
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.at_ == b.at_;
  }

 private:
  const char* at_ = nullptr;
  const char** furthest_ = nullptr;
};

// Builds the node tree from parse events, refusing a key given twice in one object.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  // The builder only reads furthest. Whenever a parse event arrives, the position reached so far
  // becomes the new node's end offset.
  TreeBuilder(std::string_view text, const char* const* furthest)
      : text_(text), furthest_(furthest) {}

  bool null() { return put(Node{}); }
  bool boolean(bool value) {
    Node node;
    node.kind = Node::Kind::boolean;
    node.boolean = value;
    return put(std::move(node));
  }
  bool number_integer(json::number_integer_t value) {
    Node node;
    node.kind = Node::Kind::integer;
    node.integer = value;
    // Every number passes true, so offset can step back over the delimiter the parser had to read
    // to see the number end.
    return put(std::move(node), true);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    Node node;
    node.kind = Node::Kind::unsigned_integer;
    node.unsigned_integer = value;
    return put(std::move(node), true);
  }
  bool number_float(json::number_float_t value, const json::string_t& raw) {
    Node node;
    node.kind = Node::Kind::decimal;
    node.decimal = value;
    // The parser spells the decimal point the way the process locale does; keep JSON's.
    node.text = raw;
    // Anything other than digits, signs and exponent letters is taken as the decimal point, so a
    // raw "2,5" becomes "2.5".
    for (char& c : node.text) {
      if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E')) c = '.';
    }
    return put(std::move(node), true);
  }
  bool string(json::string_t& value) {
    Node node;
    node.kind = Node::Kind::string;
    node.text = std::move(value);
    return put(std::move(node));
  }
  bool binary(json::binary_t&) { return refuse("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(Node::Kind::object); }
  bool key(json::string_t& key) {
    // frames_ is not empty here, because keys only occur inside an object that open pushed. seen
    // holds only that object's keys, so the same key may appear in sibling or nested objects.
    if (!frames_.back().seen.insert(key).second) {
      return refuse("duplicate field `" + key + "`");
    }
    // The key waits here until insert attaches the next value to the object, keeping keys and
    // items parallel.
    pending_key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Node::Kind::array); }
  bool end_array() { return close(); }
  // Returning false stops the parse. The message kept is the parser's own, which, as in the
  // example, already says where the error is.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." -> drop the tag.
    std::string_view what = e.what();
    // Only text starting with the "[json." tag loses its prefix; any other message is kept whole.
    if (auto tag_end = what.find("] "); what.starts_with("[json.") && tag_end != what.npos) {
      what.remove_prefix(tag_end + 2);
    }
    syntax_error_ = std::string(what);
    return false;
  }

  Node take_root() { return std::move(root_); }
  const std::optional<Failure>& failure() const { return failure_; }
  const std::optional<std::string>& syntax_error() const { return syntax_error_; }

 private:
  struct Frame {
    Node* node;
    std::unordered_set<std::string> seen;
  };

  std::size_t offset(bool number = false) const {
    auto consumed = static_cast<std::size_t>(*furthest_ - text_.data());
    // A number is only known to end once the character after it has been read; step back
    // over that character unless the number ran to the end of the input.
    if (number && consumed > 0) {
      // For example, in "[12,3]" the comma has been read by the time 12 is reported, so consumed
      // is 4. The comma is not digit-like, so the offset drops to 3, just past the 2.
      char last = text_[consumed - 1];
      bool digit_like = (last >= '0' && last <= '9') || last == '.' || last == 'e' || last == 'E' ||
                        last == '+' || last == '-';
      if (!digit_like) --consumed;
    }
    return consumed;
  }

  // Always returns true so the parse continues; only refuse and parse_error stop it.
  bool put(Node node, bool number = false) {
    insert(std::move(node), number);
    return true;
  }
  // The pointers kept in frames_ stay valid because values are only appended to the innermost open
  // container. No outer items vector grows while a pointer into it is held, and root_ is a fixed
  // member.
  Node* insert(Node node, bool number) {
    node.offset = offset(number);
    if (frames_.empty()) {
      root_ = std::move(node);
      return &root_;
    }
    Node* parent = frames_.back().node;
    if (parent->kind == Node::Kind::object) parent->keys.push_back(std::move(pending_key_));
    parent->items.push_back(std::move(node));
    return &parent->items.back();
  }

  bool open(Node::Kind kind) {
    // With kMaxDepth at 128, the 129th nested opener is refused, reported at how far the input had
    // been read.
    if (frames_.size() >= kMaxDepth) {
      return refuse("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    Node node;
    node.kind = kind;
    // The node is attached to its parent before its children arrive; the frame remembers where it
    // lives, with an empty key set.
    frames_.push_back(Frame{insert(std::move(node), false), {}});
    return true;
  }
  bool close() {
    // Resetting the offset on close moves a container's end from its opening bracket to just past
    // its closing one.
    frames_.back().node->offset = offset();
    frames_.pop_back();
    return true;
  }
  bool refuse(std::string what) {
    // field stays empty because parsing has no record context; to_error then adds only the
    // location.
    failure_ = Failure{std::move(what), {}, offset()};
    return false;
  }

  std::string_view text_;
  const char* const* furthest_;
  Node root_;
  std::vector<Frame> frames_;
  std::string pending_key_;
  std::optional<Failure> failure_;
  std::optional<std::string> syntax_error_;
};

std::string location(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// Uses the string encoder, so a described string appears with JSON quotes and escapes.
std::string json_quoted(std::string_view text) {
  std::string out;
  encode(out, text);
  return out;
}

// Recursion depth is bounded by kMaxDepth, enforced while parsing. Keys are unique after parsing,
// so assigning by key loses no member.
JsonValue to_json(const Node& node) {
  switch (node.kind) {
    case Node::Kind::null:
      return nullptr;
    case Node::Kind::boolean:
      return node.boolean;
    case Node::Kind::integer:
      return node.integer;
    case Node::Kind::unsigned_integer:
      return node.unsigned_integer;
    case Node::Kind::decimal:
      return node.decimal;
    case Node::Kind::string:
      return node.text;
    case Node::Kind::array: {
      auto out = JsonValue::array();
      for (const Node& item : node.items) out.push_back(to_json(item));
      return out;
    }
    case Node::Kind::object: {
      auto out = JsonValue::object();
      for (std::size_t i = 0; i < node.items.size(); ++i)
        out[node.keys[i]] = to_json(node.items[i]);
      return out;
    }
  }
  return nullptr;
}

template <class T>
void append_number(std::string& out, T value) {
  // 32 bytes hold any 64-bit integer in decimal, so to_chars has room for every type this is used
  // with.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Shortest text that reads back to the same value; plain notation for everyday magnitudes and a
// trailing ".0" on whole numbers so the service sees a decimal, never an integer.
template <class F>
void append_decimal(std::string& out, F value, F plain_limit) {
  // NaN and infinities have no JSON spelling, so they are written as null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[512];
  F magnitude = std::fabs(value);
  // Zero and magnitudes from 1e-5 up to plain_limit use fixed notation, and everything else uses
  // the shortest form. For example, 30 gives "30" and gains ".0", while 1e20 gives "1e+20", which
  // keeps its exponent and gets no suffix.
  bool plain = magnitude == 0 || (magnitude >= F(1e-5) && magnitude < plain_limit);
  auto result = plain
                    ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                    : std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += text;
  if (text.find_first_of(".e") == text.npos) out += ".0";
}

// Integers are accepted wherever a decimal is expected, so 30 decodes as 30.0.
template <class F>
bool decode_decimal(const Node& node, F& out, Failure& failure, std::string_view expected) {
  switch (node.kind) {
    case Node::Kind::integer:
      out = static_cast<F>(node.integer);
      return true;
    case Node::Kind::unsigned_integer:
      out = static_cast<F>(node.unsigned_integer);
      return true;
    case Node::Kind::decimal: {
      // Straight from the text: going through double first could round twice.
      const char* first = node.text.data();
      const char* last = first + node.text.size();
      F value{};
      auto [end, error] = std::from_chars(first, last, value);
      // Out of range with a magnitude below 1 means the value underflowed, so the double's own
      // value is converted instead. A float given "1e-50" becomes zero. An overflow such as "1e50"
      // for a float keeps its error and is refused below.
      if (error == std::errc::result_out_of_range && std::fabs(node.decimal) < 1) {
        // Too small to represent: it is zero (with its sign) at this precision.
        value = static_cast<F>(node.decimal);
        error = std::errc{};
        end = last;
      }
      // end != last refuses text that from_chars read only in part.
      if (error != std::errc{} || end != last || !std::isfinite(value)) {
        return fail(
            failure, node,
            "invalid value: floating point `" + node.text + "`, expected " + std::string(expected));
      }
      out = value;
      return true;
    }
    default:
      return type_error(failure, node, expected);
  }
}

template <class I>
bool decode_integer(const Node& node, I& out, Failure& failure, std::string_view expected) {
  // For example, 3000000000 is refused for a 32-bit target but accepted for the unsigned one, and
  // -1 is refused for the unsigned one because it is below its minimum of 0.
  bool in_range = false;
  if (node.kind == Node::Kind::integer) {
    // The cast to uint64 is reached only for non-negative values, so the comparison with max never
    // mixes signs.
    in_range = node.integer >= std::numeric_limits<I>::min() &&
               (node.integer < 0 ||
                static_cast<std::uint64_t>(node.integer) <= std::numeric_limits<I>::max());
    if (in_range) out = static_cast<I>(node.integer);
  } else if (node.kind == Node::Kind::unsigned_integer) {
    in_range = node.unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
    if (in_range) out = static_cast<I>(node.unsigned_integer);
  } else {
    return type_error(failure, node, expected);
  }
  if (!in_range)
    return fail(failure, node,
                "invalid value: " + describe(node) + ", expected " + std::string(expected));
  return true;
}

}  // namespace

base::Result<Node, DecodeError> parse_document(std::string_view json) {
  // The parser takes a NUL byte for the end of the input, so "{...}\0 anything" would read as
  // a complete document. A NUL is never valid JSON (not even inside a string, where control
  // characters must be escaped): refuse it wherever it is, so the whole text is judged.
  if (auto nul = json.find('\0'); nul != std::string_view::npos)
    return base::unexpected(DecodeError{"parse error: NUL byte at " + location(json, nul)});
  // furthest is the single counter that the counting iterator moves and the builder reads; both
  // must share this one variable.
  const char* furthest = json.data();
  TreeBuilder builder(json, &furthest);
  CountingIterator first(json.data(), &furthest);
  CountingIterator last(json.data() + json.size(), nullptr);
  // strict requires the whole input to be one value with only whitespace after it, and comments
  // are refused.
  bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (ok) return builder.take_root();
  // A builder refusal (duplicate key, nesting too deep, binary value) gets a line and column.
  // Otherwise the parser's syntax message is used as it stands.
  if (builder.failure()) return base::unexpected(to_error(*builder.failure(), json));
  return base::unexpected(DecodeError{builder.syntax_error().value_or("invalid JSON")});
}

DecodeError to_error(const Failure& failure, std::string_view json) {
  std::string message = failure.what;
  if (!failure.field.empty()) message += " for `" + failure.field + "`";
  message += " at " + location(json, failure.offset);
  return DecodeError{std::move(message)};
}

std::string describe(const Node& node) {
  switch (node.kind) {
    case Node::Kind::null:
      return "null";
    case Node::Kind::boolean:
      return node.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::integer:
      return "integer `" + std::to_string(node.integer) + "`";
    case Node::Kind::unsigned_integer:
      return "integer `" + std::to_string(node.unsigned_integer) + "`";
    case Node::Kind::decimal:
      return "floating point `" + node.text + "`";
    case Node::Kind::string: {
      // Strings longer than 40 bytes are cut to their first 40, followed by "...", so messages
      // stay short.
      constexpr std::size_t kShown = 40;
      std::string shown =
          node.text.size() > kShown ? node.text.substr(0, kShown) + "..." : node.text;
      return "string " + json_quoted(shown);
    }
    case Node::Kind::array:
      return "a sequence";
    case Node::Kind::object:
      return "a map";
  }
  return "a value";
}

// Overwrites any earlier failure and clears field; decode_member fills field in afterwards on the
// way out.
bool fail(Failure& failure, const Node& node, std::string what) {
  failure = Failure{std::move(what), {}, node.offset};
  return false;
}

bool type_error(Failure& failure, const Node& node, std::string_view expected) {
  return fail(failure, node,
              "invalid type: " + describe(node) + ", expected " + std::string(expected));
}

// Names a and b give "one of `a`, `b`".
std::string expected_spellings(const std::string_view* names, std::size_t count) {
  std::string out = "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

bool decode(const Node& node, bool& out, Failure& failure) {
  if (node.kind != Node::Kind::boolean) return type_error(failure, node, "a boolean");
  out = node.boolean;
  return true;
}

bool decode(const Node& node, std::int64_t& out, Failure& failure) {
  return decode_integer(node, out, failure, "a 64-bit integer");
}

bool decode(const Node& node, std::int32_t& out, Failure& failure) {
  return decode_integer(node, out, failure, "a 32-bit integer");
}

bool decode(const Node& node, std::uint32_t& out, Failure& failure) {
  return decode_integer(node, out, failure, "an unsigned 32-bit integer");
}

bool decode(const Node& node, float& out, Failure& failure) {
  return decode_decimal(node, out, failure, "a 32-bit decimal number");
}

bool decode(const Node& node, double& out, Failure& failure) {
  return decode_decimal(node, out, failure, "a 64-bit decimal number");
}

bool decode(const Node& node, std::string& out, Failure& failure) {
  if (node.kind != Node::Kind::string) return type_error(failure, node, "a string");
  out = node.text;
  return true;
}

bool decode(const Node& node, DateTime& out, Failure& failure) {
  if (node.kind != Node::Kind::string) return type_error(failure, node, "an RFC 3339 date-time");
  // Only strings reach the parser; parse_rfc3339 decides which forms are accepted.
  auto instant = parse_rfc3339(node.text);
  if (!instant) {
    return fail(failure, node,
                "invalid value: " + describe(node) + ", expected an RFC 3339 date-time");
  }
  out = *instant;
  return true;
}

bool decode(const Node& node, IpAddress& out, Failure& failure) {
  if (node.kind != Node::Kind::string) return type_error(failure, node, "an IP address");
  auto address = IpAddress::parse(node.text);
  if (!address) {
    return fail(failure, node,
                "invalid value: " + describe(node) + ", expected an IPv4 or IPv6 address");
  }
  out = std::move(*address);
  return true;
}

// Any JSON shape is accepted, so this decode never fails.
bool decode(const Node& node, JsonValue& out, Failure&) {
  out = to_json(node);
  return true;
}

void encode(std::string& out, bool value) {
  out += value ? "true" : "false";
}
void encode(std::string& out, std::int64_t value) {
  append_number(out, value);
}
void encode(std::string& out, std::int32_t value) {
  append_number(out, value);
}
void encode(std::string& out, std::uint32_t value) {
  append_number(out, value);
}
void encode(std::string& out, float value) {
  // The value stays a float rather than being widened to double, so its shortest text is that of
  // the float: 0.1f writes 0.1.
  append_decimal(out, value, 1e16f);
}
void encode(std::string& out, double value) {
  append_decimal(out, value, 1e16);
}

void encode(std::string& out, std::string_view value) {
  base::append_json_string(out, value);
}

void encode(std::string& out, DateTime value) {
  // format_rfc3339 emits only digits, separators, T and Z, so the quotes alone make a valid JSON
  // string.
  out += '"';
  out += format_rfc3339(value);
  out += '"';
}

void encode(std::string& out, const IpAddress& value) {
  encode(out, value.text());
}

void encode(std::string& out, const JsonValue& value) {
  // Writes compact output with no indentation. Invalid UTF-8 in strings is replaced instead of
  // throwing, and other characters are kept unescaped.
  out += value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

}  // namespace records::detail
