#!/usr/bin/env python3
"""Builds corpus.json: realistic keto meals and snacks for the autobalance benchmark.

Foods come from the service's seed table (server/seed/ifct2017_foods.json). Each instance is a
recipe of 2 to 30 foods with a diet share: the targets are the totals of a hidden balanced
version of the recipe at the target ratio (give or take a few percent, as real diets are not
exactly reachable), and the amounts sent are that recipe disturbed, on each row's step grid.
A sixth of the instances are made infeasible on purpose, each in a known way; the rest may still
turn out infeasible on their grid, which the benchmark's exact reference decides.

Deterministic: the same seed table and seed give the same corpus.
Usage: make_corpus.py [--seed N] [--per-size N] > corpus.json
"""
import argparse
import json
import pathlib
import random

ROOT = pathlib.Path(__file__).resolve().parents[2]
NUTRIENTS = ["kcal", "protein", "carbs", "fat", "fiber", "water"]
SIZES = [2, 5, 10, 20, 30]


def load_pools():
    foods = json.loads((ROOT / "server/seed/ifct2017_foods.json").read_text())
    for i, f in enumerate(foods):
        f["food_id"] = i + 1
        # The table gives no energy for its oils and fats (kcal 0); use the Atwater factors
        # there, or every oil would be a free fat source.
        if f["kcal"] == 0 and f["fat"] + f["protein"] + f["carbs"] > 0:
            f["kcal"] = round(9 * f["fat"] + 4 * f["protein"] + 4 * f["carbs"], 4)
    foods = [f for f in foods if f["kcal"] > 0]
    sub = lambda f, *names: f["subcategory"] in names
    return {
        "fat": [f for f in foods if f["category"] == "FatsAndOils"],
        "protein": [f for f in foods
                    if sub(f, "Meat", "Poultry", "Fish", "Seafood", "Eggs") and f["carbs"] < 0.05
                    and f["protein"] > 0.1],
        "nuts": [f for f in foods if sub(f, "Nuts", "Seeds") and f["fat"] > 0.3],
        "dairy": [f for f in foods if f["category"] == "DairyAndAlternatives"],
        "veg": [f for f in foods if f["category"] == "Vegetables" and f["carbs"] < 0.06],
        "fruit": [f for f in foods if f["category"] == "Fruits" and f["carbs"] < 0.1],
    }


# Typical grams of one ingredient of a meal, per kind.
GRAMS = {"fat": (5, 40), "protein": (30, 150), "nuts": (5, 30), "dairy": (10, 100),
         "veg": (20, 120), "fruit": (10, 50)}


def pick_kinds(rng, n):
    kinds = ["fat", "protein"]
    weights = {"fat": 2, "protein": 3, "nuts": 1, "dairy": 1, "veg": 4, "fruit": 1}
    population = [k for k, w in weights.items() for _ in range(w)]
    while len(kinds) < n:
        kinds.append(rng.choice(population))
    rng.shuffle(kinds)
    return kinds


def totals(rows, amounts):
    return {k: sum(a * r[k] for r, a in zip(rows, amounts)) for k in NUTRIENTS}


def net(t):
    return t["protein"] + (t["carbs"] - t["fiber"])


def join_row(rid, food, amount, locked, step, lo, hi):
    row = {"id": rid, "recipe_id": 1, "food_id": food["food_id"], "amount": amount,
           "locked": locked, "step_size": step, "min_grams": lo, "max_grams": hi}
    for key in ["food_type", "user_id", "fdc_id", "source", "title", "description", "data",
                "category", "subcategory", "carbs", "protein", "fat", "fiber", "water", "kcal",
                "keto_ratio", "calcium_mg", "iron_mg", "potassium_mg", "last_updated",
                "trust_level"]:
        row[key] = food[key]
    return row


def on_grid(x, step):
    return round(round(x / step) * step, 4)


def make_instance(rng, pools, n, ratio, broken):
    kinds = pick_kinds(rng, n)
    rows = [rng.choice(pools[k]) for k in kinds]
    scale = min(1.0, 6.0 / n)  # a 30-food recipe is not 30 full portions
    hidden = [rng.uniform(*GRAMS[k]) * scale for k in kinds]
    # Scale the fat sources so the hidden recipe sits at the target ratio.
    is_fat = [k == "fat" for k in kinds]
    other = totals([r for r, f in zip(rows, is_fat) if not f], [a for a, f in zip(hidden, is_fat) if not f])
    fats = totals([r for r, f in zip(rows, is_fat) if f], [a for a, f in zip(hidden, is_fat) if f])
    denom = fats["fat"] - ratio * net(fats)
    alpha = (ratio * net(other) - other["fat"]) / denom if denom > 0 else -1
    if alpha <= 0:
        return None
    hidden = [a * alpha if f else a for a, f in zip(hidden, is_fat)]
    t = totals(rows, hidden)
    targets = {k: t[k] * rng.uniform(0.97, 1.03) for k in NUTRIENTS}
    # The fat target follows the ratio, as a diet's does.
    targets["fat"] = ratio * (targets["protein"] + targets["carbs"] - targets["fiber"])

    steps = [rng.choice([0.1, 0.5, 1, 1, 1, 5]) for _ in rows]
    amounts = [on_grid(a * rng.uniform(0.6, 1.5), s) for a, s in zip(hidden, steps)]
    locked = [rng.random() < 0.2 for _ in rows]
    if all(locked) or not any(not l and f for l, f in zip(locked, is_fat)):
        # Keep one fat source free unless a broken case says otherwise.
        i = rng.choice([i for i, f in enumerate(is_fat) if f])
        locked[i] = False
        amounts[i] = on_grid(amounts[i], steps[i])
    lows = [None] * n
    highs = [None] * n
    for i in range(n):
        if rng.random() < 0.3:
            lows[i] = on_grid(hidden[i] * rng.uniform(0.3, 0.9), 1)
        if rng.random() < 0.3:
            highs[i] = on_grid(hidden[i] * rng.uniform(1.2, 2.5) + 1, 1)

    expect = "any"
    if broken == "all_locked":
        locked = [True] * n
        expect = "infeasible"
    elif broken == "fat_capped":
        # Every fat source locked at a fifth of what it needs; the rest cannot carry the ratio.
        for i in range(n):
            if is_fat[i]:
                locked[i] = True
                amounts[i] = on_grid(hidden[i] / 5, 0.1)
            elif rows[i]["fat"] < ratio * (rows[i]["protein"] + rows[i]["carbs"] - rows[i]["fiber"]):
                pass
            else:
                locked[i] = True
        locked_totals = totals([r for r, l in zip(rows, locked) if l],
                               [a for a, l in zip(amounts, locked) if l])
        # Only infeasible for sure when the locked part is itself below the ratio.
        if all(locked) or locked_totals["fat"] >= ratio * net(locked_totals):
            return None
        expect = "infeasible"
    elif broken == "minimums_over_kcal":
        i = rng.choice([i for i, f in enumerate(is_fat) if f])
        locked[i] = False
        lows[i] = on_grid(1.3 * targets["kcal"] / rows[i]["kcal"], 1)
        highs[i] = None
        amounts[i] = lows[i]
        expect = "infeasible"
    elif broken == "too_much_fat":
        # A locked fat source far beyond the ratio, the rest capped near where they are.
        i = rng.choice([i for i, f in enumerate(is_fat) if f])
        locked[i] = True
        amounts[i] = on_grid(3 * hidden[i] + 20, 0.1)
        for j in range(n):
            if j != i and not locked[j]:
                highs[j] = max(on_grid(hidden[j], 1), lows[j] or 0)
        targets["kcal"] = totals(rows, [a if l else (highs[j] or a) for j, (a, l) in enumerate(zip(amounts, locked))])["kcal"]
        # Infeasible for sure only when even the leanest corner of the limits is above the band.
        band = ratio + 0.1
        least = 0.0
        for j in range(n):
            coef = rows[j]["fat"] - band * (rows[j]["protein"] + rows[j]["carbs"] - rows[j]["fiber"])
            grams = amounts[j] if locked[j] else ((lows[j] or 0) if coef > 0 else highs[j])
            least += coef * grams
        if least <= 0:
            return None
        expect = "infeasible"

    recipe = [join_row(i + 1, rows[i], amounts[i], locked[i], steps[i], lows[i], highs[i])
              for i in range(n)]
    for r in recipe:
        if r["min_grams"] is not None and r["max_grams"] is not None and r["min_grams"] > r["max_grams"]:
            r["max_grams"] = r["min_grams"]
    diet = {"id": 1, "client_id": 1, "user_id": 1, "division_id": 1,
            "created_at": "2026-01-01T00:00:00Z", "active": True, "target_ratio": ratio,
            "water": round(targets["water"], 2), "fiber": round(targets["fiber"], 2),
            "protein": round(targets["protein"], 2), "carbs": round(targets["carbs"], 2),
            "kcal": round(targets["kcal"], 1), "fat": round(targets["fat"], 2)}
    return {"size": n, "ratio": ratio, "broken": broken or "", "expect": expect,
            "request": {"diet": diet, "recipe_foods": recipe}}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--per-size", type=int, default=60)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    pools = load_pools()
    broken_kinds = ["all_locked", "fat_capped", "minimums_over_kcal", "too_much_fat"]
    corpus = []
    for n in SIZES:
        made = 0
        while made < args.per_size:
            ratio = rng.choice([1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5])
            broken = rng.choice(broken_kinds) if made % 6 == 5 else None
            inst = make_instance(rng, pools, n, ratio, broken)
            if inst is None:
                continue
            inst["name"] = f"n{n}-{made:03d}" + (f"-{broken}" if broken else "")
            corpus.append(inst)
            made += 1
    json.dump(corpus, fp=__import__("sys").stdout, indent=None)
    print()


if __name__ == "__main__":
    main()
