/*
 * Expands the records codec macro once for each of the two invitation records.
 */
#include "records/invitation.hpp"

#include "records/detail/codec_impl.hpp"

namespace records {

QUORVEL_RECORDS_CODEC(Invitation)
QUORVEL_RECORDS_CODEC(InvitationForCreate)

}  // namespace records
