/*
 * Expands the records codec macro once for each of the five recipe records.
 */
#include "records/recipe.hpp"

#include "records/detail/codec_impl.hpp"

namespace records {

QUORVEL_RECORDS_CODEC(Recipe)
QUORVEL_RECORDS_CODEC(RecipeForCreate)
QUORVEL_RECORDS_CODEC(RecipeFoodJoin)
QUORVEL_RECORDS_CODEC(DeltaOperation)
QUORVEL_RECORDS_CODEC(DeltaForCreate)

}  // namespace records
