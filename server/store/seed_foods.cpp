/*
 * Loads a JSON food table into foods, either the one embedded in the program by the assembler
 * block below or another text given by the caller. Each food gets a seed_key, and the insert skips
 * keys already present, so running it again adds and counts only new foods.
 */
#include "server/store/seed_foods.hpp"

#include "records/codec.hpp"
#include "records/food.hpp"

// The derived table is linked into the binary, so a first start needs neither the network
// nor files next to the program.
asm(R"(
  .section .rodata
  .balign 16
  .global quorvel_seed_foods_begin
quorvel_seed_foods_begin:
  .incbin ")" QUORVEL_SEED_FOODS_FILE R"("
  .global quorvel_seed_foods_end
quorvel_seed_foods_end:
  .byte 0
  .previous
)");
extern "C" const char quorvel_seed_foods_begin[];
extern "C" const char quorvel_seed_foods_end[];

namespace store {

std::string_view builtin_seed_foods() {
  // The size is end minus begin; the zero byte placed after the end label lies outside the view.
  return {quorvel_seed_foods_begin, std::size_t(quorvel_seed_foods_end - quorvel_seed_foods_begin)};
}

int load_seed_foods(Connection& c, std::string_view foods_json) {
  auto foods = records::read<std::vector<records::Food>>(foods_json);
  if (!foods) throw Error(ErrorKind::other, "seed food table unreadable: " + foods.error().message);
  Transaction tx(c);
  int added = 0;
  for (const auto& f : *foods) {
    std::string key;
    // The key joins the table name (default "seed") and the food's code, e.g. data {"table": "t",
    // "code": "12"} gives "t:12"; without a string code it is "seed:" plus the title.
    if (f.data && f.data->is_object() && f.data->contains("code") && (*f.data)["code"].is_string())
      key = (*f.data).value("table", std::string("seed")) + ":" +
            (*f.data)["code"].get<std::string>();
    else
      key = "seed:" + f.title;
    auto opt_float = [](const std::optional<float>& v) -> Value {
      if (!v) return Null{};
      return double(*v);
    };
    // With ON CONFLICT DO NOTHING an existing key changes no row, so execute adds 0 and only new
    // foods are counted.
    added += int(c.execute(
        "INSERT INTO foods (food_type, user_id, fdc_id, source, title, description, data, "
        "category, subcategory, carbs, protein, fat, fiber, water, kcal, keto_ratio, calcium_mg, "
        "iron_mg, potassium_mg, last_updated, trust_level, source_recipe_id, seed_key) VALUES "
        "(?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?) "
        "ON CONFLICT (seed_key) DO NOTHING",
        {std::string(records::spelling(f.food_type)),
         opt(f.fdc_id),
         std::string(records::spelling(f.source)),
         f.title,
         opt(f.description),
         f.data ? Value(f.data->dump()) : Value(Null{}),
         std::string(records::spelling(f.category)),
         std::string(records::spelling(f.subcategory)),
         double(f.carbs),
         double(f.protein),
         double(f.fat),
         double(f.fiber),
         double(f.water),
         double(f.kcal),
         opt_float(f.keto_ratio),
         opt_float(f.calcium_mg),
         opt_float(f.iron_mg),
         opt_float(f.potassium_mg),
         records::format_rfc3339(f.last_updated),
         std::string(records::spelling(f.trust_level)),
         key}));
  }
  // Nothing is committed until every food was inserted; an exception earlier skips the commit.
  tx.commit();
  return added;
}

}  // namespace store
