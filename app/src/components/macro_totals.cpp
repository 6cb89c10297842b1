/*
 * Computes the macro panel's numbers in 32-bit floats: totals summed row by row, the ratio, its
 * verdict and each nutrient's grade.
 */
#include "app/src/components/macro_totals.hpp"

#include <cmath>
#include <cstdio>

#include "records/ratio.hpp"

namespace app {

MacroTotals macro_totals(const std::vector<records::RecipeFoodJoin>& ingredients) {
  MacroTotals t;
  for (const auto& row : ingredients) {
    t.carbs += row.amount * row.carbs;
    t.protein += row.amount * row.protein;
    t.fat += row.amount * row.fat;
    t.fiber += row.amount * row.fiber;
    t.water += row.amount * row.water;
    t.kcal += row.amount * row.kcal;
  }
  return t;
}

float ketogenic_ratio(const MacroTotals& totals) {
  return records::ketogenic_ratio(totals.fat, totals.protein, totals.carbs, totals.fiber);
}

RatioVerdict ratio_verdict(float ratio, float target_ratio) {
  if (ratio < 1.0f) return {"⚠ Non-ketogenic", "ratio-non-compliant", "ratio-status-bad"};
  if (ratio >= target_ratio) {
    return {"✓ Ketogenic - Target met", "ratio-compliant", "ratio-status-good"};
  }
  return {"✓ Ketogenic - Below target", "ratio-compliant", "ratio-status-good"};
}

std::string_view macro_grade(float total, float target) {
  if (target == 0.0f) return "";
  // Percent away from the target. Against 100, a total of 100.4 is 0.4 (excellent), 101 is 1
  // (good) and 98 is 2 (poor).
  const float deviation = std::fabs(total - target) / target * 100.0f;
  if (deviation <= 0.5f) return "macro-excellent";
  if (deviation <= 1.5f) return "macro-good";
  return "macro-poor";
}

}  // namespace app
