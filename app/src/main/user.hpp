#pragma once
// The signed-in user of this application instance. None until the session check or a sign-in
// succeeds; every browser tab (each its own runtime) has its own.

#include <optional>

#include "records/identity.hpp"
#include "ui/runtime.hpp"

namespace app {

using UserCell = ui::Signal<std::optional<records::User>>;

inline const ui::Global<UserCell> USER([] {
  return ui::create_signal<std::optional<records::User>>(std::nullopt);
});

}  // namespace app
