// Comment split, lexing and parsing of single notebook lines.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "notebook/comment.h"
#include "notebook/parser.h"

namespace {

using namespace quillsum::notebook;

// A typical line: an assignment with a unit, a percentage and a conversion (40 characters).
constexpr std::string_view typical_line = "shipping = 12.5kg * 3 + 15% of 4kg in lb";

void count_lines(benchmark::State& state) {
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TokenizeTypicalLine(benchmark::State& state) {
  for (auto _ : state) {
    TokenizeResult tokens = tokenize_line(typical_line);
    benchmark::DoNotOptimize(tokens);
  }
  count_lines(state);
}
BENCHMARK(BM_TokenizeTypicalLine);

void BM_ParseTypicalLine(benchmark::State& state) {
  for (auto _ : state) {
    ParseLineResult parsed = parse_line(typical_line);
    benchmark::DoNotOptimize(parsed);
  }
  count_lines(state);
}
BENCHMARK(BM_ParseTypicalLine);

// As the notebook run parses: one token list and one node pool kept for every line.
void BM_ParseTypicalLineReusingBuffers(benchmark::State& state) {
  ParseBuffers buffers;
  for (auto _ : state) {
    ParseLineResult parsed = parse_line(typical_line, buffers);
    benchmark::DoNotOptimize(parsed);
  }
  count_lines(state);
}
BENCHMARK(BM_ParseTypicalLineReusingBuffers);

void BM_SplitCommentTypicalLine(benchmark::State& state) {
  const std::string line = std::string(typical_line) + "  # shipping weight";
  for (auto _ : state) {
    SplitLine split = split_comment(line);
    benchmark::DoNotOptimize(split);
  }
  count_lines(state);
}
BENCHMARK(BM_SplitCommentTypicalLine);

// The cost of one more level: a line nested as deep as the parser allows.
void BM_ParseDeepestBrackets(benchmark::State& state) {
  const std::string line =
      std::string(max_expr_depth, '(') + "1" + std::string(max_expr_depth, ')');
  for (auto _ : state) {
    ParseLineResult parsed = parse_line(line);
    benchmark::DoNotOptimize(parsed);
  }
  count_lines(state);
}
BENCHMARK(BM_ParseDeepestBrackets);

// A failing line: the error text is built, the tree so far freed.
void BM_ParseFailingLine(benchmark::State& state) {
  for (auto _ : state) {
    ParseLineResult parsed = parse_line("shipping = 12.5kg * 3 + 15% of 4kg in");
    benchmark::DoNotOptimize(parsed);
  }
  count_lines(state);
}
BENCHMARK(BM_ParseFailingLine);

}  // namespace

BENCHMARK_MAIN();
