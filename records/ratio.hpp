#pragma once

namespace records {

// Ketogenic ratio: fat ÷ (protein + (carbs − fiber)), in 32-bit arithmetic with the net carbs
// taken first; 0 when the divisor is not above zero (also when it is NaN). Below 1.0 the
// food, recipe or diet is not ketogenic.
float ketogenic_ratio(float fat, float protein, float carbs, float fiber);

}  // namespace records
