// evaluate_notebook end to end through handle_invoke: argument decoding, the
// run and the reply text, on generated notebooks. Prints lines per second,
// reply bytes per second and the peak of memory held during one call.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zenvel/invoke.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "allocator_setting.h"
#include "lib.h"
#include "notebook/notebook.h"
#include "reply_writer.h"

namespace {

// Bytes held through operator new, and the most held since the last reset,
// counted only while `counting` is set: the timed runs leave it off, so that
// their figures are the program's and not the counting's. The benchmark runs
// on one thread; relaxed loads and stores are enough.
std::atomic<bool> counting{false};
// Signed: a block taken before the counting began may be freed during it.
std::atomic<std::ptrdiff_t> held_bytes{0};
std::atomic<std::ptrdiff_t> peak_bytes{0};

void count_allocation(void* p) {
  if (!counting.load(std::memory_order_relaxed)) {
    return;
  }
  const std::ptrdiff_t now = held_bytes.load(std::memory_order_relaxed) +
                             static_cast<std::ptrdiff_t>(malloc_usable_size(p));
  held_bytes.store(now, std::memory_order_relaxed);
  if (now > peak_bytes.load(std::memory_order_relaxed)) {
    peak_bytes.store(now, std::memory_order_relaxed);
  }
}

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  count_allocation(p);
  return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p != nullptr && counting.load(std::memory_order_relaxed)) {
    held_bytes.store(held_bytes.load(std::memory_order_relaxed) -
                         static_cast<std::ptrdiff_t>(malloc_usable_size(p)),
                     std::memory_order_relaxed);
  }
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace {

// A budget-like mix: sections of assignments over a small set of names,
// units, currencies, percentages, conversions, comments, blank lines, running
// names and a few errors.
std::string mixed_notebook(std::size_t lines) {
  static const std::vector<std::string> names{"rent",  "food",  "power", "water", "phone", "fuel",
                                              "bag",   "run",   "share", "ratio", "tax",   "gift",
                                              "trip",  "hotel", "meal",  "fare",  "net",   "gross",
                                              "bonus", "fee",   "tip",   "loan",  "rate",  "spare"};
  static const std::vector<std::string> lines_of_kind{
      "$1450.00",     "420.5 + 12%",      "7.5kg + 800g", "12km in mi",
      "25% of 1200",  "320 as % of 1450", "prev * 1.05",  "12\xe2\x82\xac + 3\xe2\x82\xac",
      "sqrt(2) * pi", "round(17.5%)",     "5lb in kg",    "(3 + 4) * 2 - 1 / 3"};
  std::mt19937 random(42);
  std::string text;
  text.reserve(lines * 20);
  for (std::size_t i = 0; i < lines; ++i) {
    const auto pick = random() % 20;
    if (pick < 9) {
      text +=
          names[random() % names.size()] + " = " + lines_of_kind[random() % lines_of_kind.size()];
    } else if (pick < 12) {
      text += lines_of_kind[random() % lines_of_kind.size()];
    } else if (pick == 12) {
      text += "sum";
    } else if (pick == 13) {
      text += "average # of the block";
    } else if (pick == 14) {
      text += "// notes for the next section";
    } else if (pick == 15) {
      text += names[random() % names.size()] + " + prev";
    } else if (pick == 16) {
      text += random() % 2 == 0 ? "undefined_total + 1" : "2kg + $3";
    } else {
      text += "";
    }
    if (i + 1 < lines) {
      text += '\n';
    }
  }
  return text;
}

// One block of values without a blank line, naming sum and average as it goes.
std::string single_block(std::size_t lines) {
  std::string text;
  text.reserve(lines * 8);
  for (std::size_t i = 0; i < lines; ++i) {
    switch (i % 5) {
      case 0:
        text += "12.5";
        break;
      case 1:
        text += "3kg";
        break;
      case 2:
        text += "sum";
        break;
      case 3:
        text += "10%";
        break;
      default:
        text += "average";
        break;
    }
    if (i + 1 < lines) {
      text += '\n';
    }
  }
  return text;
}

// The most memory one call holds above what was held before it. The reply
// is dropped before the counting stops, so every block the call took is
// counted in and out.
std::size_t peak_of_call(const zenvel::Invoke& model, std::size_t& reply_bytes) {
  zenvel::Invoke call;
  call.command = model.command;
  call.body = model.body;
  counting = true;
  held_bytes = 0;
  peak_bytes = 0;
  {
    call.responder = zenvel::InvokeResponder([&reply_bytes](zenvel::InvokeAnswer answer) {
      reply_bytes = std::get<zenvel::InvokeOk>(answer).json.size();
    });
    benchmark::DoNotOptimize(quillsum::handle_invoke(call));
  }
  counting = false;
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(peak_bytes.load(), 0));
}

void run_notebook(benchmark::State& state, const std::string& document) {
  zenvel::Invoke call;
  call.command = "evaluate_notebook";
  call.body = nlohmann::json{{"document", document},
                             {"activeLineIndex", 3},
                             {"resultFormat", {{"thousandSeparator", "comma"}}}};
  std::size_t reply_bytes = 0;
  const std::size_t peak = peak_of_call(call, reply_bytes);
  for (auto _ : state) {
    call.responder = zenvel::InvokeResponder([](zenvel::InvokeAnswer answer) {
      benchmark::DoNotOptimize(std::get<zenvel::InvokeOk>(answer).json.size());
    });
    benchmark::DoNotOptimize(quillsum::handle_invoke(call));
  }
  const auto lines = static_cast<double>(std::count(document.begin(), document.end(), '\n') + 1);
  state.counters["lines/s"] =
      benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["reply_B/s"] = benchmark::Counter(static_cast<double>(reply_bytes),
                                                   benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::kIs1024);
  state.counters["reply_B"] = static_cast<double>(reply_bytes);
  state.counters["peak_B"] = static_cast<double>(peak);
  state.counters["peak/reply"] = static_cast<double>(peak) / static_cast<double>(reply_bytes);
}

void BM_MixedNotebook(benchmark::State& state) {
  run_notebook(state, mixed_notebook(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_MixedNotebook)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SingleBlock(benchmark::State& state) {
  run_notebook(state, single_block(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_SingleBlock)->Arg(100000)->Unit(benchmark::kMillisecond);

// The two halves of a call on the 10,000-line mix, to see where the time goes.
void BM_EvaluateOnly(benchmark::State& state) {
  const std::string document = mixed_notebook(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillsum::notebook::evaluate_notebook(document, 3u, std::nullopt));
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EvaluateOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteOnly(benchmark::State& state) {
  const auto evaluation = quillsum::notebook::evaluate_notebook(
      mixed_notebook(static_cast<std::size_t>(state.range(0))), 3u, std::nullopt);
  std::size_t reply_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = evaluation;
    state.ResumeTiming();
    reply_bytes = quillsum::write_notebook_evaluation(std::move(copy)).size();
  }
  state.counters["reply_B/s"] = benchmark::Counter(static_cast<double>(reply_bytes),
                                                   benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::kIs1024);
}
BENCHMARK(BM_WriteOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// The program sets the same allocator policy at its start (src/main.cpp):
// the figures show a call as the program makes it.
int main(int argc, char** argv) {
  const bool kept = quillsum::keep_freed_memory_between_calls();
  std::printf("allocator: freed memory %s kept for the next call, as in the program\n",
              kept ? "is" : "is NOT");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
