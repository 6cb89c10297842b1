#pragma once
// The arithmetic behind the macro panel: a recipe's nutrient totals, its ketogenic ratio, the
// verdict on that ratio and the grade of each nutrient against its target.
//
// Every step is 32-bit and each product is rounded before it is added: the service computes the
// ratio it announces for a proposal the same way, so "New ratio" in the autobalance dialog is
// what the panel shows once the proposal is applied. The .cpp is built with -ffp-contract=off
// (app/CMakeLists.txt) so that the compiler cannot fuse `total += amount * value` into one
// multiply-add where the target has one.

#include <string>
#include <string_view>
#include <vector>

#include "records/recipe.hpp"

#include "app/src/components/number_text.hpp"

namespace app {

// What the recipe contains: grams (calories: kcal).
struct MacroTotals {
  float carbs = 0;
  float protein = 0;
  float fat = 0;
  float fiber = 0;
  float water = 0;
  float kcal = 0;
  friend bool operator==(const MacroTotals&, const MacroTotals&) = default;
};

// Sums amount × per-gram value over the rows in list order.
MacroTotals macro_totals(const std::vector<records::RecipeFoodJoin>& ingredients);

// fat ÷ (protein + (carbs − fiber)); 0 without a positive divisor.
float ketogenic_ratio(const MacroTotals& totals);

struct RatioVerdict {
  std::string_view status;        // "⚠ Non-ketogenic", "✓ Ketogenic - Target met", ...
  std::string_view ratio_class;   // class of the "Current: ..." line
  std::string_view status_class;  // class of the status line
};

// Below 1.0 is non-ketogenic whatever the target; then the target decides.
RatioVerdict ratio_verdict(float ratio, float target_ratio);

// "macro-excellent" within 0.5 % of the target, "macro-good" within 1.5 %, else "macro-poor";
// "" when the target is 0 (nothing to grade against).
std::string_view macro_grade(float total, float target);


}  // namespace app
