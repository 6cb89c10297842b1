// Applying a delta: a batch of operations on one recipe's foods. Every operation is checked
// against the recipe as the operations before it left it; the first one that cannot be applied
// throws, and the caller's transaction undoes the ones before it.

#include <cmath>
#include <cstdio>

#include "records/codec.hpp"
#include "server/store/component_foods.hpp"
#include "server/store/recipes.hpp"

namespace store {

namespace {

// No recipe row is heavier than this; the autobalance search refuses heavier rows too.
constexpr double max_grams = 100'000;
// A new row's step when neither the operation nor a component's defaults give one.
constexpr double default_step = 1.0;

std::string grams(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

struct RowState {
  std::int64_t id = 0;
  bool locked = false;
  double step = default_step;
  std::optional<double> min;
  std::optional<double> max;
};

class Applier {
 public:
  Applier(Connection& c, const records::Recipe& recipe, std::size_t count)
      : c_(c), recipe_(recipe), count_(count) {}

  void apply(std::size_t index, const records::DeltaOperation& op) {
    index_ = index;
    op_ = &op;
    switch (op.operation_type) {
      case records::OperationType::AddFood:
        return add_food();
      case records::OperationType::RemoveFood:
        c_.execute("DELETE FROM recipe_foods WHERE id = ?", {row().id});
        return;
      case records::OperationType::UpdateFoodAmt:
        c_.execute("UPDATE recipe_foods SET amount = ? WHERE id = ?", {amount(), row().id});
        return;
      case records::OperationType::UpdateRecipeFoodConstraints:
        return update_constraints();
      case records::OperationType::Verified:
        // A verification changes nothing; the history keeps who verified and when. When it
        // names a food, that food must be in the recipe.
        if (op.food_id) row();
        return;
    }
  }

 private:
  [[noreturn]] void refuse(const std::string& why) const {
    throw Refused(400, "Operation " + std::to_string(index_ + 1) + " of " + std::to_string(count_) +
                           " (" + std::string(records::spelling(op_->operation_type)) +
                           "): " + why);
  }

  std::int64_t food_id() const {
    if (!op_->food_id) refuse("it names no food (food_id is missing).");
    return *op_->food_id;
  }

  std::string food_name(std::int64_t id) const {
    auto title = c_.query_one("SELECT title FROM foods WHERE id = ?", {id});
    return title ? "\"" + title->text(0) + "\"" : "food " + std::to_string(id);
  }

  RowState row() const {
    auto id = food_id();
    auto r = c_.query_one(
        "SELECT id, locked, step_size, min_grams, max_grams FROM recipe_foods WHERE recipe_id = "
        "? AND food_id = ?",
        {recipe_.id, id});
    if (!r) refuse(food_name(id) + " is not in this recipe.");
    return {r->integer(0), r->boolean(1), r->real(2), r->opt_real(3), r->opt_real(4)};
  }

  double amount() const {
    if (!op_->amount) refuse("it gives no amount.");
    const double a = *op_->amount;
    if (!std::isfinite(a) || a < 0) refuse("the amount " + grams(a) + " g is negative.");
    if (a > max_grams) refuse("the amount " + grams(a) + " g is above 100000 g.");
    return a;
  }

  void check_limits(const RowState& s) const {
    if (!(std::isfinite(s.step) && s.step > 0))
      refuse("the step size must be above 0 g (it is " + grams(s.step) + " g).");
    if (s.step > max_grams) refuse("the step size must not be above 100000 g.");
    for (const auto& [name, limit] : {std::pair{"minimum", s.min}, std::pair{"maximum", s.max}}) {
      if (limit && (!std::isfinite(*limit) || *limit < 0))
        refuse(std::string("the ") + name + " " + grams(*limit) + " g is negative.");
      if (limit && *limit > max_grams)
        refuse(std::string("the ") + name + " must not be above 100000 g.");
    }
    if (s.min && s.max && *s.min > *s.max)
      refuse("the minimum " + grams(*s.min) + " g is above the maximum " + grams(*s.max) + " g.");
  }

  void add_food() {
    const auto id = food_id();
    // Foods of the library, and the client's own and component foods; any other id is
    // answered like one that does not exist.
    auto food = c_.query_one(
        "SELECT f.title FROM foods f WHERE f.id = ? AND (f.food_type = 'Generic' OR EXISTS "
        "(SELECT 1 FROM food_clients fc WHERE fc.food_id = f.id AND fc.client_id = ?))",
        {id, recipe_.client_id});
    if (!food) refuse("food " + std::to_string(id) + " does not exist.");
    if (c_.query_one("SELECT 1 FROM recipe_foods WHERE recipe_id = ? AND food_id = ?",
                     {recipe_.id, id}))
      refuse("\"" + food->text(0) + "\" is already in this recipe.");
    if (would_contain_itself(c_, recipe_.id, id))
      refuse("\"" + food->text(0) + "\" is made from this recipe, so it cannot go into it.");
    const double a = amount();

    RowState s;
    // A component brings the defaults its recipe was given for the recipes that use it.
    if (auto defaults = c_.query_one(
            "SELECT r.default_locked, r.default_step_size, r.default_min_grams, "
            "r.default_max_grams FROM foods f JOIN recipes r ON r.id = f.source_recipe_id "
            "WHERE f.id = ? AND f.food_type = 'Component'",
            {id})) {
      s.locked = defaults->opt_boolean(0).value_or(false);
      s.step = defaults->opt_real(1).value_or(default_step);
      s.min = defaults->opt_real(2);
      s.max = defaults->opt_real(3);
    }
    if (op_->locked) s.locked = *op_->locked;
    if (op_->step_size) s.step = *op_->step_size;
    if (op_->min_grams) s.min = *op_->min_grams;
    if (op_->max_grams) s.max = *op_->max_grams;
    check_limits(s);
    c_.execute(
        "INSERT INTO recipe_foods (recipe_id, food_id, amount, locked, step_size, min_grams, "
        "max_grams) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {recipe_.id, id, a, std::int64_t(s.locked ? 1 : 0), s.step, opt(s.min), opt(s.max)});
  }

  void update_constraints() {
    RowState s = row();
    // The row editor sends all four: an absent minimum or maximum means "no limit". An
    // absent lock or step keeps the row's own.
    if (op_->locked) s.locked = *op_->locked;
    if (op_->step_size) s.step = *op_->step_size;
    s.min = op_->min_grams ? std::optional<double>(*op_->min_grams) : std::nullopt;
    s.max = op_->max_grams ? std::optional<double>(*op_->max_grams) : std::nullopt;
    check_limits(s);
    c_.execute(
        "UPDATE recipe_foods SET locked = ?, step_size = ?, min_grams = ?, max_grams = ? WHERE "
        "id = ?",
        {std::int64_t(s.locked ? 1 : 0), s.step, opt(s.min), opt(s.max), s.id});
  }

  Connection& c_;
  const records::Recipe& recipe_;
  std::size_t count_;
  std::size_t index_ = 0;
  const records::DeltaOperation* op_ = nullptr;
};

}  // namespace

void apply_delta(Connection& c, const records::Recipe& recipe, std::int64_t user_id,
                 const records::DeltaForCreate& delta) {
  if (delta.recipe_id != recipe.id)
    throw Refused(400, "The delta is for recipe " + std::to_string(delta.recipe_id) +
                           " but was sent to recipe " + std::to_string(recipe.id) + ".");
  if (delta.operations.size() > max_delta_operations)
    throw Refused(400, "A delta holds at most " + std::to_string(max_delta_operations) +
                           " operations; this one holds " +
                           std::to_string(delta.operations.size()) + ".");
  Applier applier(c, recipe, delta.operations.size());
  for (std::size_t i = 0; i < delta.operations.size(); ++i) applier.apply(i, delta.operations[i]);
  if (delta.operations.empty()) return;  // nothing changed, nothing to remember
  const auto now = now_rfc3339();
  c.execute(
      "INSERT INTO recipe_changes (recipe_id, user_id, created_at, operations) VALUES (?, ?, ?, "
      "?)",
      {recipe.id, user_id, now, records::write(delta.operations)});
  c.execute("UPDATE recipes SET updated_at = ? WHERE id = ?", {now, recipe.id});
  refresh_component_chain(c, recipe.id);
}

}  // namespace store
