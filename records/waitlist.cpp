/*
 * Expands the records codec macro once for each of the two waitlist record types.
 */
#include "records/waitlist.hpp"

#include "records/detail/codec_impl.hpp"

namespace records {

QUORVEL_RECORDS_CODEC(AlphaInterest)
QUORVEL_RECORDS_CODEC(AlphaInterestSubmission)

}  // namespace records
