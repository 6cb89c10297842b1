/*
 * Shows the page of an invitation link. The code from the route is unpacked, and a valid
 * invitation opens the sign-up form with it.
 */
#include "app/src/views/invite.hpp"

#include "app/src/components/invite_signup_form.hpp"
#include "app/src/main/assets.hpp"
#include "ui/runtime.hpp"

namespace app {

ui::Node InviteView(const InviteViewProps& props) {
  auto invitation = unpack_invite_code(props.code);
  // A code that cannot be unpacked shows an alert in place of the form, and nothing is sent.
  ui::Node body =
      invitation ? ui::component(&InviteSignupForm, *invitation)
                 : ui::el("div", ui::cls("error"), ui::attr("role", "alert"),
                          "Invalid invitation link. Please check that you're using the complete "
                          "link from your invitation email.");
  return ui::fragment(ui::stylesheet(std::string(INVITE_CSS)),
                      ui::el("div", ui::id("invite"), ui::attr("role", "main"),
                             ui::el("div", ui::cls("invite-container"),
                                    ui::el("div", ui::cls("invite-header"),
                                           ui::el("h1", "Welcome to Quorvel Alpha!")),
                                    std::move(body))));
}

}  // namespace app
