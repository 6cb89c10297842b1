#pragma once
// The client page's "Diets" section: the client's diets with the active one marked, creating a
// diet (with the ratio its targets give, live while typing), activating and cloning one. It also
// opens the diet change dialog when recipes belong to another diet than the active one, and the
// division mismatch warning when the active diet was made with another division than the active
// one.

#include <cstdint>
#include <optional>

#include "records/diet.hpp"
#include "records/identity.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"
#include "ui/runtime.hpp"

namespace app {

struct DietManagementProps {
  // Only its id is used; another client gets a fresh section (nothing of the last client's diets,
  // loads or dialogs carries over).
  ui::Memo<records::Client> client;
  // Bumped after every write to the client's diets or meal divisions. The diet and the division
  // sections both reload when it changes, so each follows what the other changed.
  ui::Signal<std::uint64_t> plan_revision;
  friend bool operator==(const DietManagementProps&, const DietManagementProps&) = default;
};
ui::Node DietManagement(const DietManagementProps& props);

struct DietItemProps {
  records::Diet diet;
  std::int64_t client_id = 0;
  bool is_active = false;
  ui::Callback<void(std::int64_t)> on_activate;
  ui::Callback<void(records::Diet)> on_clone;
  friend bool operator==(const DietItemProps&, const DietItemProps&) = default;
};
ui::Node DietItem(const DietItemProps& props);

struct DietFormProps {
  // The values to start from (taken once, when the form is created); none: ratio 2 and zeros.
  std::optional<records::Diet> diet;
  ui::Callback<void()> on_save;
  ui::Callback<void()> on_cancel;
  std::int64_t client_id = 0;
  bool show_cancel = false;
  friend bool operator==(const DietFormProps&, const DietFormProps&) = default;
};
ui::Node DietForm(const DietFormProps& props);

}  // namespace app
