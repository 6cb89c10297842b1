#pragma once
// The client page's "Diet Divisions" section: how the day's targets are split over meals, as
// percentages. Lists the client's divisions, adds one, activates or copies one, and warns when
// the active diet was made with another division than the active one.

#include <cstdint>
#include <optional>
#include <vector>

#include "records/diet.hpp"
#include "records/identity.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"
#include "ui/runtime.hpp"

namespace app {

struct DietDivisionManagementProps {
  // Only its id is used; another client gets a fresh section, so nothing loaded for the last
  // client (nor a division id of it) is ever sent under the new one.
  records::Client client;
  // Shared with the diet section: bumped after every write, both sections reload on a change.
  ui::Signal<std::uint64_t> plan_revision;
  friend bool operator==(const DietDivisionManagementProps&,
                         const DietDivisionManagementProps&) = default;
};
ui::Node DietDivisionManagement(const DietDivisionManagementProps& props);

struct DivisionItemProps {
  records::Division division;
  std::int64_t client_id = 0;
  ui::Callback<void()> on_activated;
  ui::Callback<void(records::Division)> on_clone;
  friend bool operator==(const DivisionItemProps&, const DivisionItemProps&) = default;
};
ui::Node DivisionItem(const DivisionItemProps& props);

struct DivisionFormProps {
  std::int64_t client_id = 0;
  ui::Callback<void()> on_created;
  ui::Callback<void()> on_cancel;
  friend bool operator==(const DivisionFormProps&, const DivisionFormProps&) = default;
};
ui::Node DivisionForm(const DivisionFormProps& props);

// The sum of the meal then the snack percentages, added in list order in 32-bit floating point
// from zero; the service sums the same way.
float division_total(const std::vector<records::MealDivisionItem>& meals,
                     const std::vector<records::MealDivisionItem>& snacks);
// A split is valid when its total is strictly within 0.1 of 100.
bool division_valid(float total);

}  // namespace app
