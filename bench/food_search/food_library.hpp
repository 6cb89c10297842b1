#pragma once
// A synthetic food library for the search benchmark and the search tests: foods whose titles
// and descriptions are drawn from the words of real menus, so that common words match
// thousands of foods and rare ones a few. Deterministic for a given seed.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench_foods {

inline const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {
      "chicken",    "beef",       "pork",        "lamb",    "salmon",   "tuna",    "egg",
      "cheese",     "cream",      "butter",      "ghee",    "coconut",  "almond",  "walnut",
      "spinach",    "broccoli",   "cauliflower", "cabbage", "zucchini", "avocado", "olive",
      "oil",        "bacon",      "sausage",     "yogurt",  "milk",     "paneer",  "tofu",
      "mushroom",   "pepper",     "tomato",      "onion",   "garlic",   "lemon",   "berry",
      "strawberry", "raspberry",  "chocolate",   "vanilla", "cinnamon", "soup",    "salad",
      "curry",      "stew",       "bread",       "keto",    "low",      "carb",    "homemade",
      "hospital",   "kitchen",    "mix",         "blend",   "sauce",    "roasted", "boiled",
      "fried",      "baked",      "grilled",     "raw",     "fresh",    "frozen",  "organic",
      "brand",      "mayonnaise", "mascarpone",  "ricotta", "pudding",  "muffin",  "pancake",
      "porridge",   "smoothie",   "broth",       "gravy",   "dressing", "fritter", "nugget",
      "meatball",   "omelette",   "custard",     "jelly",   "mousse",   "crumble", "tart"};
  return words;
}

struct GeneratedFood {
  std::string title;
  std::string description;
};

// Titles of two to five words plus a number (so titles differ), descriptions of three to
// eight words; words are drawn with a skew so that the first ones are common.
inline std::vector<GeneratedFood> generate(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const auto& words = vocabulary();
  std::geometric_distribution<std::size_t> skew(0.06);
  auto word = [&] { return words[skew(rng) % words.size()]; };
  std::uniform_int_distribution<int> title_len(2, 5), description_len(3, 8);
  std::vector<GeneratedFood> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    GeneratedFood f;
    for (int w = title_len(rng); w > 0; --w) {
      auto x = word();
      x[0] = char(x[0] - 'a' + 'A');
      f.title += x + " ";
    }
    f.title += std::to_string(i);
    for (int w = description_len(rng); w > 0; --w) f.description += (w > 1 ? word() + " " : word());
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace bench_foods
