#pragma once
// The two forms of the sign-in page. Both sign the user in by setting USER; neither navigates.

#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct LoginFormProps {
  // Kept for when registration opens again: the form renders nothing that calls it while the
  // service admits accounts by invitation only.
  ui::Callback<void()> on_show_register;
  friend bool operator==(const LoginFormProps&, const LoginFormProps&) = default;
};
ui::Node LoginForm(const LoginFormProps& props);

struct RegisterFormProps {
  ui::Callback<void()> on_registered;
  ui::Callback<void()> on_show_login;
  friend bool operator==(const RegisterFormProps&, const RegisterFormProps&) = default;
};
ui::Node RegisterForm(const RegisterFormProps& props);

}  // namespace app
