#pragma once
// Resetting a forgotten password: asking for a mailed code, then setting a new password with it
// (which signs the user in). Both pages are public.

#include "ui/node.hpp"

namespace app {

ui::Node ForgotPasswordView();
ui::Node PasswordResetConfirmView();

}  // namespace app
