#include "server/store/food_search.hpp"

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "server/store/food_rows.hpp"

namespace store {

namespace {

bool word_char(unsigned char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
         ch >= 0x80;
}

std::string fold(std::string_view text) {
  std::string out(text);
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return out;
}

std::size_t code_points(std::string_view s) {
  return std::size_t(std::count_if(
      s.begin(), s.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// Trigrams find nothing shorter than three characters.
bool trigram_searchable(std::string_view word) {
  return code_points(word) >= 3;
}

enum class Found { nowhere, inside_word, word_start };

Found find_in(std::string_view folded_text, std::string_view word) {
  Found best = Found::nowhere;
  for (auto at = folded_text.find(word); at != std::string_view::npos;
       at = folded_text.find(word, at + 1)) {
    if (at == 0 || !word_char(static_cast<unsigned char>(folded_text[at - 1])))
      return Found::word_start;
    best = Found::inside_word;
  }
  return best;
}

// An FTS5 query: every word as a quoted string (the words hold no quotes), all required.
std::string match_expression(const std::vector<std::string>& words, bool by_prefix) {
  std::string out;
  for (const auto& w : words) {
    if (!by_prefix && !trigram_searchable(w)) continue;
    if (!out.empty()) out += ' ';
    out += '"' + w + '"';
    if (by_prefix) out += '*';
  }
  return out;
}

// What orders two matches; smaller is better.
struct Rank {
  int words_not_in_title = 0;
  int words_inside_a_word = 0;
  std::size_t title_length = 0;
  std::string folded_title;
  std::int64_t id = 0;

  auto key() const {
    return std::tie(words_not_in_title, words_inside_a_word, title_length, folded_title, id);
  }
  bool operator<(const Rank& o) const { return key() < o.key(); }
};

// A candidate ranked; none when a word is missing that the index did not check (`checked`
// false: nothing was checked, as in a scan).
std::optional<Rank> rank(const Row& r, const std::vector<std::string>& words, bool by_prefix,
                         bool checked) {
  Rank out;
  out.id = r.integer(0);
  out.folded_title = fold(r.text(1));
  out.title_length = code_points(out.folded_title);
  const std::string description = r.is_null(2) ? std::string() : fold(r.text(2));
  for (const auto& w : words) {
    const Found in_title = find_in(out.folded_title, w);
    const Found in_description =
        in_title == Found::word_start ? Found::nowhere : find_in(description, w);
    // A fragment searched by word prefix must start a word, in one place or the other.
    const bool title_counts =
        by_prefix ? in_title == Found::word_start : in_title != Found::nowhere;
    const Found place = title_counts ? in_title : in_description;
    const bool found = by_prefix ? place == Found::word_start : place != Found::nowhere;
    const bool index_checked = checked && (by_prefix || trigram_searchable(w));
    if (!found && !index_checked) return std::nullopt;
    if (!title_counts) ++out.words_not_in_title;
    // A word the index matched where a plain comparison does not see it (case folding beyond
    // ASCII) counts as found, but last.
    if (place != Found::word_start) ++out.words_inside_a_word;
  }
  return out;
}

}  // namespace

std::vector<std::string> search_words(std::string_view query) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < query.size()) {
    while (i < query.size() && !word_char(static_cast<unsigned char>(query[i]))) ++i;
    std::size_t start = i;
    while (i < query.size() && word_char(static_cast<unsigned char>(query[i]))) ++i;
    if (i == start) continue;
    auto w = fold(query.substr(start, i - start));
    if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(std::move(w));
  }
  return words;
}

std::vector<records::Food> search_foods(Connection& c, std::int64_t user_id, std::string_view query,
                                        FoodSearchMethod method) {
  const auto words = search_words(query);
  if (words.empty()) return {};
  // Fragments of one or two letters only: trigrams cannot find them, the word index can, by
  // word prefix. Otherwise trigrams find the longer words anywhere and the short ones are
  // checked on what they found.
  const bool by_prefix = std::none_of(words.begin(), words.end(), trigram_searchable);
  std::vector<Rank> ranked;
  auto consider = [&](const std::vector<Row>& rows, bool checked) {
    for (const auto& r : rows)
      if (auto k = rank(r, words, by_prefix, checked)) ranked.push_back(std::move(*k));
  };

  if (method == FoodSearchMethod::scan) {
    std::string sql = "SELECT f.id, f.title, f.description FROM foods f WHERE 1";
    std::vector<Value> params;
    for (const auto& w : words) {
      sql += " AND (f.title LIKE ? OR f.description LIKE ?)";
      params.insert(params.end(), 2, "%" + w + "%");  // words hold no % or _
    }
    sql +=
        " AND (f.food_type = 'Generic' OR EXISTS (SELECT 1 FROM food_clients fc WHERE "
        "fc.food_id = f.id AND fc.client_id IN (SELECT id FROM clients WHERE owner_id = ? UNION "
        "ALL SELECT client_id FROM client_access WHERE user_id = ?)))";
    params.emplace_back(user_id);
    params.emplace_back(user_id);
    consider(c.query(sql, params), false);
  } else {
    // The library through its indexes.
    static const std::string by_text =
        "SELECT f.id, f.title, f.description FROM food_search_text s JOIN foods f ON f.id = "
        "s.rowid WHERE food_search_text MATCH ?";
    static const std::string by_words =
        "SELECT f.id, f.title, f.description FROM food_search_words s JOIN foods f ON f.id = "
        "s.rowid WHERE food_search_words MATCH ?";
    consider(c.query(by_prefix ? by_words : by_text, {match_expression(words, by_prefix)}), true);
    // The foods of the clients the user reaches, read through food_clients: as many as those
    // clients have, however many other accounts keep.
    static const std::string reachable =
        "SELECT DISTINCT f.id, f.title, f.description FROM food_clients fc JOIN foods f ON f.id = "
        "fc.food_id WHERE fc.client_id IN (SELECT id FROM clients WHERE owner_id = ? UNION ALL "
        "SELECT client_id FROM client_access WHERE user_id = ?) AND f.food_type <> 'Generic'";
    consider(c.query(reachable, {user_id, user_id}), false);
  }

  const auto keep = std::min(ranked.size(), food_search_limit);
  std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(keep), ranked.end());
  ranked.resize(keep);
  if (ranked.empty()) return {};

  std::string ids = "[";
  std::unordered_map<std::int64_t, std::size_t> position;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    if (i) ids += ',';
    ids += std::to_string(ranked[i].id);
    position[ranked[i].id] = i;
  }
  ids += ']';
  static const std::string whole = "SELECT " + food_rows::food_select() +
                                   " FROM foods f WHERE f.id IN (SELECT value FROM json_each(?))";
  std::vector<records::Food> out(ranked.size());
  for (const auto& r : c.query(whole, {ids})) {
    auto food = food_rows::read_food(r);
    out[position.at(food.id)] = std::move(food);
  }
  return out;
}

std::vector<records::Food> list_user_foods(Connection& c, std::int64_t user_id) {
  static const std::string sql =
      "SELECT " + food_rows::food_select() + " FROM foods f WHERE f.user_id = ? ORDER BY f.id DESC";
  auto rows = c.query(sql, {user_id});
  std::vector<records::Food> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(food_rows::read_food(r));
  return out;
}

}  // namespace store
