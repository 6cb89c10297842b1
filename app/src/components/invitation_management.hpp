#pragma once
// Sharing the shown client: the list of its invitations, the form that sends a new one, and one
// item per invitation with "Revoke" while it is pending. The code itself is never shown here:
// the recipient gets it by mail.

#include <cstdint>
#include <optional>

#include "app/src/error/error.hpp"
#include "records/identity.hpp"
#include "records/invitation.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"
#include "ui/runtime.hpp"

namespace app {

struct InvitationManagementProps {
  // Only the id is used; another client loads its own invitations.
  ui::Memo<records::Client> client;
  friend bool operator==(const InvitationManagementProps&,
                         const InvitationManagementProps&) = default;
};
ui::Node InvitationManagement(const InvitationManagementProps& props);

struct InvitationFormProps {
  std::int64_t client_id = 0;
  ui::Callback<void()> on_invitation_sent;
  friend bool operator==(const InvitationFormProps&, const InvitationFormProps&) = default;
};
ui::Node InvitationForm(const InvitationFormProps& props);

struct InvitationItemProps {
  records::Invitation invitation;
  ui::Callback<void(std::int64_t)> on_revoke;
  // Why the last revoke of this invitation failed, if it did.
  std::optional<Error> revoke_error;
  friend bool operator==(const InvitationItemProps&, const InvitationItemProps&) = default;
};
ui::Node InvitationItem(const InvitationItemProps& props);

// "Pending", "Accepted", "Expired", "Revoked".
std::string_view invitation_status_label(records::InvitationStatus status);

}  // namespace app
