// Render + diff + encode of a keyed table of 1,000 rows (the classic list operations). Each
// measured step is one settled update: the table re-renders, row components whose props
// differ re-render, the diff writes the edit batch as JSON text, and the host receives it.
// Preparing the new row data happens outside the measured time.

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ui/runtime.hpp"

namespace {

using ui::el;
using ui::Node;

// Host that stores nothing unless asked. It adds up the bytes and the number of delivered batches,
// and keeps the batch text only when record points at a vector. Posted tasks are dropped, and
// now() always returns a default time point.
struct NullHost final : ui::Host {
  void deliver(std::string batch) override {
    bytes += batch.size();
    ++batches;
    if (record) record->push_back(std::move(batch));
  }
  std::vector<std::string>* record = nullptr;
  void post(std::function<void()>) override {}
  ui::TimePoint now() const override { return {}; }
  void wake_at(std::optional<ui::TimePoint>) override {}
  void open_external(const std::string&) override {}
  std::size_t bytes = 0;
  std::size_t batches = 0;
};

// Defaulted equality lets RowProps compare rows by id and label.
struct Row {
  int id = 0;
  std::string label;
  bool operator==(const Row&) const = default;
};

struct Table {
  ui::Signal<std::vector<Row>> rows;
  ui::Signal<int> selected;
};
// Global holder of the table's two signals, created empty with nothing selected.
const ui::Global<Table> TABLE([] {
  return Table{ui::create_signal(std::vector<Row>{}), ui::create_signal(0)};
});

// Defaulted equality compares the row, the selection flag and both callbacks. The header note ties
// a row component's re-render to whether these props differ.
struct RowProps {
  Row row;
  bool selected = false;
  ui::Callback<void(int)> on_select;
  ui::Callback<void(int)> on_remove;
  bool operator==(const RowProps&) const = default;
};

// Copies the id and both callbacks into locals, so the click handlers capture values rather than
// referring back to p.
Node TableRow(const RowProps& p) {
  int id = p.row.id;
  auto select = p.on_select;
  auto remove = p.on_remove;
  return el(
      "tr", ui::cls(p.selected ? "danger" : ""), el("td", ui::cls("col-md-1"), std::to_string(id)),
      el("td", ui::cls("col-md-4"), el("a", ui::on_click([=] { select(id); }), p.row.label)),
      el("td", ui::cls("col-md-1"),
         el("a", ui::on_click([=] { remove(id); }),
            el("span", ui::cls("glyphicon glyphicon-remove"), ui::attr("aria-hidden", "true")))),
      el("td", ui::cls("col-md-6")));
}

// Renders one keyed row component per entry. The select and remove callbacks are taken from
// use_hook and passed unchanged into every row's props, so RowProps comparisons depend on them as
// well as on the row data.
Node TableView() {
  auto t = TABLE();
  auto& select =
      ui::use_hook([t] { return ui::Callback<void(int)>([t](int id) { t.selected.set(id); }); });
  auto& remove = ui::use_hook([t] {
    // Removes by id, not by position, so the handler still finds the right row after reorders. Ids
    // from Data never repeat.
    return ui::Callback<void(int)>([t](int id) {
      t.rows.update([&](auto& v) { std::erase_if(v, [&](auto& r) { return r.id == id; }); });
    });
  });
  // The selection is read once per render. A change marks exactly two rows: the one losing the
  // selection and the one gaining it.
  int selected = t.selected.get();
  std::vector<Node> rows;
  t.rows.with([&](const std::vector<Row>& data) {
    rows.reserve(data.size());
    for (auto& r : data) {
      rows.push_back(
          ui::component(TableRow, RowProps{r, r.id == selected, select, remove}).with_key(r.id));
    }
  });
  return el("table", ui::cls("table table-hover table-striped test-data"),
            el("tbody", std::move(rows)));
}

const char* adjectives[] = {"pretty", "large", "big", "small", "tall", "short", "long", "handsome"};
const char* colours[] = {"red", "yellow", "blue", "green", "pink", "brown", "purple", "orange"};
const char* nouns[] = {"table", "chair", "house", "bbq", "desk", "car", "pony", "cookie"};

struct Data {
  int next_id = 1;
  // Builds each label from next_id, which keeps counting across calls so ids stay unique within a
  // Bench. For id 73: adjectives[73 % 8 = 1] gives "large", colours[9 % 8 = 1] gives "yellow",
  // nouns[1 % 8 = 1] gives "chair".
  std::vector<Row> make(int n) {
    std::vector<Row> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i, ++next_id) {
      out.push_back({next_id, std::string(adjectives[next_id % 8]) + " " +
                                  colours[(next_id / 8) % 8] + " " + nouns[(next_id / 64) % 8]});
    }
    return out;
  }
};

// Owns a host, a runtime bound to it and the mounted TableView. The table's signals are fetched,
// set and read through rt.run, which hands back the lambda's result.
struct Bench {
  NullHost host;
  ui::Runtime rt{host};
  Table table;
  Data data;
  Bench() {
    rt.mount(ui::component(TableView));
    table = rt.run([] { return TABLE(); });
  }
  void set(std::vector<Row> rows) {
    // rows is captured by reference and moved inside the lambda. This relies on run executing it
    // before set returns.
    rt.run([&] { table.rows.set(std::move(rows)); });
  }
  std::vector<Row> current() {
    return rt.run([&] { return table.rows.peek(); });
  }
};

// Runs `prepare` (untimed) to get the new rows from the current ones, then times setting them.
template <class Prepare>
void measure(benchmark::State& state, int initial, Prepare prepare) {
  // Each iteration builds the starting table and prepares the next rows, both untimed. It then
  // times only the one update, and clears the table untimed so the next iteration starts empty
  // again.
  Bench b;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.set(b.data.make(initial));
    auto next = prepare(b.current(), b.data);
    auto before = b.host.bytes;
    state.ResumeTiming();
    b.set(std::move(next));
    state.PauseTiming();
    // Overwritten every iteration, so the reported counter is the batch size of the last measured
    // update.
    bytes = b.host.bytes - before;
    b.set({});
    state.ResumeTiming();
  }
  state.counters["batch_bytes"] = static_cast<double>(bytes);
}

void create_1000(benchmark::State& s) {
  // Starts from an empty table, so all 1,000 rows are inserted.
  measure(s, 0, [](auto, Data& d) { return d.make(1000); });
}
void replace_all_1000(benchmark::State& s) {
  measure(s, 1000, [](auto, Data& d) { return d.make(1000); });
}
void update_every_10th(benchmark::State& s) {
  measure(s, 1000, [](std::vector<Row> rows, Data&) {
    for (std::size_t i = 0; i < rows.size(); i += 10) rows[i].label += " !!!";
    return rows;
  });
}
void swap_two_rows(benchmark::State& s) {
  measure(s, 1000, [](std::vector<Row> rows, Data&) {
    // Swaps the second row with the second-to-last row.
    std::swap(rows[1], rows[998]);
    return rows;
  });
}
void remove_one_row(benchmark::State& s) {
  measure(s, 1000, [](std::vector<Row> rows, Data&) {
    // Removes the 501st row from the middle.
    rows.erase(rows.begin() + 500);
    return rows;
  });
}
void append_1000_to_1000(benchmark::State& s) {
  measure(s, 1000, [](std::vector<Row> rows, Data& d) {
    auto more = d.make(1000);
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  });
}
void clear_1000(benchmark::State& s) {
  measure(s, 1000, [](auto, Data&) { return std::vector<Row>{}; });
}

// One row selected out of 1,000: two rows' props change, the table re-renders.
void select_one_row(benchmark::State& state) {
  Bench b;
  b.set(b.data.make(1000));
  int pick = 1;
  for (auto _ : state) {
    // Cycles 2, 3, …, 1000, 1, so every iteration changes which row is selected. This benchmark
    // has no untimed setup inside its loop.
    pick = pick % 1000 + 1;
    b.rt.run([&] { b.table.selected.set(pick); });
  }
}

BENCHMARK(create_1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(replace_all_1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(update_every_10th)->Unit(benchmark::kMicrosecond);
BENCHMARK(swap_two_rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(remove_one_row)->Unit(benchmark::kMicrosecond);
BENCHMARK(append_1000_to_1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(clear_1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(select_one_row)->Unit(benchmark::kMicrosecond);

// --dump-batches=DIR writes, per operation, the batches that build the starting table and the
// batch of the operation itself, for browser_apply.js to time the page's side of the same work.
int dump_batches(const std::string& dir) {
  struct Op {
    const char* name;
    int initial;
    std::function<std::vector<Row>(std::vector<Row>, Data&)> prepare;
  };
  const std::vector<Op> ops = {
      {"create_1000", 0, [](auto, Data& d) { return d.make(1000); }},
      {"replace_all_1000", 1000, [](auto, Data& d) { return d.make(1000); }},
      {"update_every_10th", 1000,
       [](std::vector<Row> rows, Data&) {
         for (std::size_t i = 0; i < rows.size(); i += 10) rows[i].label += " !!!";
         return rows;
       }},
      {"swap_two_rows", 1000,
       [](std::vector<Row> rows, Data&) {
         std::swap(rows[1], rows[998]);
         return rows;
       }},
      {"remove_one_row", 1000,
       [](std::vector<Row> rows, Data&) {
         rows.erase(rows.begin() + 500);
         return rows;
       }},
      {"append_1000_to_1000", 1000,
       [](std::vector<Row> rows, Data& d) {
         auto more = d.make(1000);
         rows.insert(rows.end(), more.begin(), more.end());
         return rows;
       }},
      {"clear_1000", 1000, [](auto, Data&) { return std::vector<Row>{}; }},
  };
  // A fresh Bench for each operation restarts ids and batches, so every file is self-contained.
  for (auto& op : ops) {
    std::vector<std::string> setup, step;
    Bench b;
    // Recording starts after the constructor's mount. The setup batches are what the ready message
    // and the initial rows produce.
    b.host.record = &setup;
    b.rt.handle_message(R"({"type":"ready","path":"/"})");  // the whole document, from a reset
    b.set(b.data.make(op.initial));
    auto next = op.prepare(b.current(), b.data);
    b.host.record = &step;
    b.set(std::move(next));
    std::ofstream out(dir + "/" + op.name + ".json");
    out << "{\"setup\":[";
    for (std::size_t i = 0; i < setup.size(); ++i) out << (i ? "," : "") << setup[i];
    // Only the first batch of the step is written, or [] when the update produced none.
    out << "],\"op\":" << (step.empty() ? std::string("[]") : step.front()) << "}\n";
    // Checks the stream after all the writes. A failure at any point ends the dump with exit code
    // 1.
    if (!out) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // 15 is the length of "--dump-batches=". Handling the flag before benchmark::Initialize keeps
    // it away from the benchmark library's own argument parsing.
    if (arg.rfind("--dump-batches=", 0) == 0) return dump_batches(arg.substr(15));
  }
  benchmark::Initialize(&argc, argv);
  // Any argument the library did not consume makes the program exit with 1 before running.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
