#pragma once
// Creating a client, and renaming or deleting the one shown. Both keep the application's client
// list and selection in step through AppState.

#include "records/identity.hpp"
#include "ui/node.hpp"
#include "ui/runtime.hpp"

namespace app {

ui::Node ClientCreateForm();

struct ClientEditFormProps {
  // Follows the page's client: a new value replaces what was typed in the name field.
  ui::Memo<records::Client> client;
  friend bool operator==(const ClientEditFormProps&, const ClientEditFormProps&) = default;
};
ui::Node ClientEditForm(const ClientEditFormProps& props);

}  // namespace app
