/*
 * Expands the shared records codec macro for both food record types.
 */
#include "records/food.hpp"

#include "records/detail/codec_impl.hpp"

namespace records {

QUORVEL_RECORDS_CODEC(Food)
QUORVEL_RECORDS_CODEC(FoodForCreate)

}  // namespace records
