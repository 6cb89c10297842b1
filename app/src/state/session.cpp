#include "app/src/state/session.hpp"

#include <string>
#include <utility>

#include "app/src/main/hc.hpp"
#include "app/src/state/diagnostic.hpp"
#include "records/records.hpp"

namespace app {

void set_user(const UserCell& user, std::optional<records::User> value) {
  if (user.peek() != value) user.set(std::move(value));
}

ui::Task<void> check_session(UserCell user) {
  // A sign-in that lands while the check is on its way is newer than the check's answer, which
  // was asked without the new session cookie: the answer then must not sign the user out.
  auto at_start = user.peek();
  auto apply = [user, at_start](std::optional<records::User> value) {
    if (user.peek() == at_start) set_user(user, std::move(value));
  };
  auto check = co_await get("/api/auth/check");
  if (!check) co_return;  // could not ask: nothing is known about the session
  auto id = records::read<records::JSONID>(check->body);
  if (!id) {
    apply(std::nullopt);
    co_return;
  }
  // Paths are built before the await: g++ 12 mishandles temporaries that live across one.
  auto user_path = "/api/user/" + std::to_string(id->id);
  auto fetched = co_await get(user_path);
  if (!fetched) {
    diagnostic("Error fetching user data: " + fetched.error().description);
    apply(std::nullopt);
    co_return;
  }
  auto decoded = records::read<records::User>(fetched->body);
  apply(decoded ? std::optional<records::User>(std::move(*decoded)) : std::nullopt);
}

}  // namespace app
