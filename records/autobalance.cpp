/*
 * Instantiates read and write for the three autobalance records and for lists of each.
 */
#include "records/autobalance.hpp"

#include "records/detail/codec_impl.hpp"

namespace records {

QUORVEL_RECORDS_CODEC(AutobalanceRequest)
QUORVEL_RECORDS_CODEC(WeightChange)
QUORVEL_RECORDS_CODEC(AutobalanceResponse)

}  // namespace records
