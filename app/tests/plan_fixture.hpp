#pragma once
// Diets, divisions and recipes for the diet-planning tests, and the client page with a client's
// plan served by the fake service.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {

inline records::DateTime at(std::string_view text) {
  return *records::parse_rfc3339(text);
}

// A diet of 150 g fat against 50 g protein and 30 g carbs with 10 g fiber: 2.14:1.
inline records::Diet diet_of(std::int64_t id, std::int64_t division_id, bool active,
                             std::int64_t client_id = 1) {
  records::Diet d;
  d.id = id;
  d.client_id = client_id;
  d.user_id = 7;
  d.division_id = division_id;
  d.created_at = at("2025-01-05T15:07:00Z");
  d.active = active;
  d.target_ratio = 3;
  d.water = 2000;
  d.fiber = 10;
  d.protein = 50;
  d.carbs = 30;
  d.kcal = 1800;
  d.fat = 150;
  return d;
}

// Breakfast 30 / Lunch 40 / Dinner 30 and two snacks of 10 by default.
inline records::Division division_of(std::int64_t id, bool active, std::int64_t client_id = 1) {
  records::Division d;
  d.id = id;
  d.client_id = client_id;
  d.divisions.meals = {{"Breakfast", 30}, {"Lunch", 40}, {"Dinner", 30}};
  d.divisions.snacks = {{"Morning", 10}, {"Evening", 10}};
  d.created_at = at("2025-03-09T00:05:00Z");
  d.created_by = 7;
  d.active = active;
  return d;
}

inline records::Recipe recipe_of(std::int64_t id, std::string title,
                                 records::RecipeType type = records::RecipeType::meal,
                                 std::optional<std::int64_t> diet_id = std::nullopt) {
  records::Recipe r;
  r.id = id;
  r.client_id = 1;
  r.title = std::move(title);
  r.recipe_type = type;
  r.diet_id = diet_id;
  return r;
}

inline records::DietDivisionJoin join_of(const records::Diet& d,
                                         const records::DivisionConfig& division) {
  return records::DietDivisionJoin{d.id,     d.client_id,    d.user_id, d.division_id, d.created_at,
                                   d.active, d.target_ratio, d.water,   d.fiber,       d.protein,
                                   d.carbs,  d.kcal,         d.fat,     division};
}

inline std::string client_path(std::int64_t client_id) {
  return "/api/client/" + std::to_string(client_id);
}

// The client page of a signed-in user whose clients' plans the service serves.
class PlanPage : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  const records::Client ann{1, "Ann"};
  const records::Client bob{2, "Bob"};

  // Serves one client's diets, divisions and the recipes not tied to its active diet, and the
  // current diet the navigation bar reads.
  void serve(std::int64_t client_id, const std::vector<records::Diet>& diets,
             const std::vector<records::Division>& divisions,
             const std::vector<records::Recipe>& unmigrated = {}) {
    auto base = client_path(client_id);
    h.service.on(Method::Get, base + "/diet", 200, records::write(diets));
    h.service.on(Method::Get, base + "/division", 200, records::write(divisions));
    // The client page's invitation section loads too.
    h.service.on(Method::Get, base + "/invitations", 200, "[]");
    std::vector<records::Diet> current;
    for (const auto& d : diets) {
      if (!d.active) continue;
      current.push_back(d);
      records::DivisionConfig config;
      for (const auto& division : divisions) {
        if (division.id == d.division_id) config = division.divisions;
      }
      h.service.on(Method::Get, base + "/diet/" + std::to_string(d.id), 200,
                   records::write(join_of(d, config)));
      h.service.on(Method::Get,
                   "/api/recipe?client_id=" + std::to_string(client_id) +
                       "&not_diet_id=" + std::to_string(d.id),
                   200, records::write(unmigrated));
      break;
    }
    h.service.on(Method::Get, base + "/diet?current=true", 200, records::write(current));
  }

  void open(std::vector<records::Client> clients = {}) {
    if (clients.empty()) clients = {ann};
    h.signed_in();
    h.service.on(Method::Get, "/api/client", 200, json_of(clients));
    h.mount_app("/client");
  }

  std::size_t count(Method method, const std::string& path) {
    return h.service.requests_to(method, path).size();
  }

  // The diet section: the first resource section on the page.
  std::string diet_section() { return ".client-resources-container > .client-resource-section"; }
};

}  // namespace app::testing
