#pragma once
// The session: asking the service whether one exists (and who is signed in), and ending it.

#include "app/src/main/user.hpp"
#include "ui/task.hpp"

namespace app {

// Sets USER from the service's answer; clears it when the answer says nobody (or cannot be
// read). A check that cannot be sent leaves USER as it is. A sign-in that lands while the check
// is on its way wins over the check's answer.
ui::Task<void> check_session(UserCell user);

// Writes USER only when it changes: readers of USER restart their loads on every write.
void set_user(const UserCell& user, std::optional<records::User> value);

}  // namespace app
