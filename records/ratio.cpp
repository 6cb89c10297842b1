/*
 * Defines ketogenic_ratio, dividing fat by protein plus net carbs in float.
 */
#include "records/ratio.hpp"

namespace records {

float ketogenic_ratio(float fat, float protein, float carbs, float fiber) {
  float net_carbs = carbs - fiber;
  float divisor = protein + net_carbs;
  return divisor > 0.0f ? fat / divisor : 0.0f;
}

}  // namespace records
