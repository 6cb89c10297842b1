/*
 * Shows the sign-in page with one of two forms, login or registration, switched by a signal that
 * the forms' links set.
 */
#include "app/src/views/auth.hpp"

#include <string>

#include "app/src/components/auth_forms.hpp"
#include "app/src/main/assets.hpp"
#include "ui/runtime.hpp"

namespace app {

ui::Node AuthView() {
  auto show_register = ui::use_signal(false);
  // Made once, so the forms' props stay equal across renders.
  struct Handlers {
    // The page itself does nothing when registration ends, so the registration form stays shown.
    ui::Callback<void()> open_register, open_login, registered;
  };
  const auto& h = ui::use_hook([show_register] {
    return Handlers{[show_register] { show_register.set(true); },
                    [show_register] { show_register.set(false); }, [] {}};
  });

  ui::Node form =
      show_register.get()
          ? ui::component(&RegisterForm, RegisterFormProps{.on_registered = h.registered,
                                                           .on_show_login = h.open_login})
          : ui::component(&LoginForm, LoginFormProps{.on_show_register = h.open_register});
  return ui::fragment(ui::stylesheet(std::string(AUTH_CSS)),
                      ui::el("div", ui::id("auth"), ui::attr("role", "main"), std::move(form)));
}

}  // namespace app
