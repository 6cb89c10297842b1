// The macro panel's arithmetic: 32-bit totals in list order with every product rounded, the
// ratio verdict, the nutrient grades and the fixed-decimal texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/src/components/macro_totals.hpp"

namespace app {
namespace {

// Tests the macro panel's arithmetic functions. macro_totals multiplies each RecipeFoodJoin row's
// amount by each nutrient value in 32-bit float, rounding each product and adding in list order.
// ketogenic_ratio turns the totals into one ratio, which ratio_verdict labels against a target,
// and macro_grade classifies a total by its percent deviation from a target. fixed prints a value
// with a set number of decimals. This helper builds a row with only amount and four macros set,
// the rest left default.
records::RecipeFoodJoin row(float amount, float fat, float protein = 0, float carbs = 0,
                            float fiber = 0) {
  records::RecipeFoodJoin r;
  r.amount = amount;
  r.fat = fat;
  r.protein = protein;
  r.carbs = carbs;
  r.fiber = fiber;
  return r;
}

TEST(MacroTotals, EachProductIsRoundedBeforeItIsAdded) {
  // 100 g × 0.017 rounds to 1.70000005; 41.1 g × 0.031 added to it gives 2.97410011 when the
  // product is rounded first, and 2.97409987 when fused into one multiply-add.
  const float expected = 0x1.7caf5p+1f;
  // If the fused result equalled the expected value, the test could not detect a fused
  // multiply-add.
  ASSERT_NE(std::fmaf(41.1f, 0.031f, 100.0f * 0.017f), expected) << "the case must tell them apart";
  EXPECT_EQ(macro_totals({row(100, 0.017f), row(41.1f, 0.031f)}).fat, expected);
}

TEST(MacroTotals, SumsInListOrder) {
  // 2^24 + 1 + 1 stays 2^24 in 32 bits when added in this order; 1 + 1 + 2^24 would not.
  const auto totals = macro_totals({row(16777216, 1), row(1, 1), row(1, 1)});
  // From 2^24 on, floats are spaced 2 apart, so each +1 rounds back to 2^24 (ties to even).
  EXPECT_EQ(totals.fat, 16777216.0f);
}

TEST(MacroTotals, EachOfTheSixIsAmountTimesItsValue) {
  records::RecipeFoodJoin a;
  a.amount = 10;
  a.carbs = 0.1f;
  a.protein = 0.2f;
  a.fat = 0.5f;
  a.fiber = 0.05f;
  a.water = 0.3f;
  a.kcal = 7;
  auto b = a;
  // b copies a's values with amount 30, so each total is 40 times the per-unit value: fat 0.5×40 =
  // 20, kcal 7×40 = 280.
  b.amount = 30;
  const auto t = macro_totals({a, b});
  EXPECT_FLOAT_EQ(t.carbs, 4);
  EXPECT_FLOAT_EQ(t.protein, 8);
  EXPECT_FLOAT_EQ(t.fat, 20);
  EXPECT_FLOAT_EQ(t.fiber, 2);
  EXPECT_FLOAT_EQ(t.water, 12);
  EXPECT_FLOAT_EQ(t.kcal, 280);
  // An empty list gives default (all-zero) totals.
  EXPECT_EQ(macro_totals({}), MacroTotals{});
}

TEST(MacroTotals, RatioAndVerdict) {
  struct Case {
    const char* name;
    std::vector<records::RecipeFoodJoin> rows;
    float target;
    float ratio;
    std::string_view status, ratio_class, status_class;
  };
  const std::string_view bad = "⚠ Non-ketogenic", met = "✓ Ketogenic - Target met",
                         below = "✓ Ketogenic - Below target";
  // The expected ratios fit fat ÷ (protein + carbs − fibre): 40 ÷ (5 + 7.5 − 2.5) = 4 in the
  // above-target row. When that divisor is not positive, as 0 + 1 − 5 in the fat-and-fibre row or
  // 0 for the empty recipe, the ratio is 0. The verdicts: below 1 is non-ketogenic, at least the
  // target is met, and anything between is below target.
  const Case cases[] = {
      {"empty recipe", {}, 3, 0, bad, "ratio-non-compliant", "ratio-status-bad"},
      {"fat and fibre only",
       {row(10, 1, 0, 0.1f, 0.5f)},
       3,
       0,
       bad,
       "ratio-non-compliant",
       "ratio-status-bad"},
      {"exactly 1.00", {row(10, 1, 1)}, 3, 1, below, "ratio-compliant", "ratio-status-good"},
      {"equal to the target", {row(10, 3, 1)}, 3, 3, met, "ratio-compliant", "ratio-status-good"},
      {"above the target",
       {row(10, 4, 0.5f, 0.75f, 0.25f)},
       3,
       4,
       met,
       "ratio-compliant",
       "ratio-status-good"},
      // The 1.0 test comes first, even when the target is lower.
      {"between a low target and 1",
       {row(10, 0.9f, 1)},
       0.5f,
       0.9f,
       bad,
       "ratio-non-compliant",
       "ratio-status-bad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float ratio = ketogenic_ratio(macro_totals(c.rows));
    EXPECT_FLOAT_EQ(ratio, c.ratio);
    const auto v = ratio_verdict(ratio, c.target);
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.ratio_class, c.ratio_class);
    EXPECT_EQ(v.status_class, c.status_class);
  }
}

TEST(MacroTotals, GradesByPercentDeviation) {
  struct Case {
    float total, target;
    std::string_view grade;
  };
  // Deviation is |total − target| ÷ target × 100. Up to 0.5 % is excellent, up to 1.5 % good,
  // beyond that poor. A zero target gives an empty grade whatever the total.
  const Case cases[] = {
      {20.05f, 20, "macro-excellent"},  // 0.25 %
      {20, 20, "macro-excellent"},
      {201, 200, "macro-excellent"},  // exactly 0.5 %: still excellent
      {20.2f, 20, "macro-good"},      // 1 %
      {20.3f, 20, "macro-good"},      // 1.5 % (1.49999 in 32 bits)
      {20.4f, 20, "macro-poor"},      // 2 %
      {19.6f, 20, "macro-poor"},      // 2 % below
      {0, 20, "macro-poor"},
      {0, 0, ""},  // no target: nothing to grade against
      {55, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(macro_grade(c.total, c.target), c.grade) << c.total << " of " << c.target;
  }
}

TEST(MacroTotals, FixedDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // 2.456 rounds up to 2.46. A negative value that rounds to zero prints without a sign: −0.001 →
  // "0.00". Large values print in full, not in exponent form.
  const Case cases[] = {
      {3.999, 2, "4.00"},
      {2.456, 2, "2.46"},
      {0, 2, "0.00"},
      {0, 1, "0.0"},
      {112.5, 1, "112.5"},
      {100, 1, "100.0"},
      {-0.0, 2, "0.00"},
      {-0.001, 2, "0.00"},
      {-1.5, 1, "-1.5"},
      {1234567.0, 1, "1234567.0"},
      {static_cast<double>(20.05f), 2, "20.05"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value;
}

}  // namespace
}  // namespace app
