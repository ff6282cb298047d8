// The decimal core against GCC's decimal128 on the same operands.
//
// decimal128 has no text input or output and no rounding to places, so its
// counterparts are built from what it offers: parse = digits to a long long
// and one multiplication by a tabled 10^-scale; format = decimal_to_long_long
// and std::to_chars of the integer (no fraction digits, so it does less work
// than ours); round = decimal_to_long_long of x * 100, back to decimal128 and
// divided by 100 (truncating, not half-even).

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <decimal/decimal>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/decimal.h"

namespace {

using quillsum::notebook::DecimalNumber;
using quillsum::notebook::RoundingStrategy;
using std::decimal::decimal128;

// Sixteen operands made only of digits and at most one point, because parse_decimal128 reads
// nothing else. Each one's digits fit in a long long. The count must stay a power of two for
// operand_mask.
constexpr std::array<std::string_view, 16> operand_texts = {
    "1234.5678", "0.07", "19.99",     "250",    "3.14159", "1000000",  "42.5",      "0.333",
    "87654.321", "12.0", "999999.99", "0.0025", "7",       "1609.344", "453.59237", "65535.5",
};
// Here this is 15, so `i & 15` cycles an index through 0..15 without a division. With a count that
// is not a power of two, the mask would reach only some of the entries.
constexpr std::size_t operand_mask = operand_texts.size() - 1;

// Full-width operands (28 significant digits, mixed scales) whose results
// must be rounded back into 96 bits.
constexpr std::array<std::string_view, 16> wide_texts = {
    "0.1428571428571428571428571429", "3.1415926535897932384626433833",
    "2.7182818284590452353602874714", "1234567890123456.789012345678",
    "0.6213711922373339696174341844", "98765432109876543210.12345678",
    "2.2046226218487758072297380135", "7922816251426433759354395033.5",
    "0.0000000001234567890123456789", "55555555555555555555.555555555",
    "1.4142135623730951454746218583", "42424242424242424242424.24242",
    "0.9999999999999999999999999999", "6.2137119223733396961743418436",
    "31415926535897932384.62643383",  "1.0000000000000000000000000001",
};

// Owned copies of the short operands, shared by both parse benchmarks so that each side parses the
// same strings.
std::vector<std::string> texts() {
  return {operand_texts.begin(), operand_texts.end()};
}

// Every text must parse, since the result is dereferenced without a check. wide selects the
// 28-digit set.
std::vector<DecimalNumber> ours(bool wide = false) {
  std::vector<DecimalNumber> values;
  for (std::string_view text : wide ? wide_texts : operand_texts) {
    values.push_back(*quillsum::notebook::decimal_parse(text));
  }
  return values;
}

// Built once, on the first call, through the static local's initializer. Entry i is coefficient 1
// with exponent -i, so it is exactly 10^-i. The 29 entries cover scales 0 to 28, the most fraction
// digits any operand here has.
const std::array<decimal128, 29>& negative_powers() {
  static const std::array<decimal128, 29> table = [] {
    std::array<decimal128, 29> t{};
    for (int i = 0; i < 29; ++i) {
      t[static_cast<std::size_t>(i)] = std::decimal::make_decimal128(1LL, -i);
    }
    return t;
  }();
  return table;
}

// Reads every digit into one integer and counts the digits after the point. For example,
// "1234.5678" gives coefficient 12345678 and scale 4, and so 12345678 × 10^-4. No sign is read,
// and the coefficient must fit in a long long.
decimal128 parse_decimal128(std::string_view text) {
  long long coefficient = 0;
  int scale = 0;
  bool point = false;
  for (const char c : text) {
    if (c == '.') {
      point = true;
      continue;
    }
    coefficient = coefficient * 10 + (c - '0');
    scale += point ? 1 : 0;
  }
  // The scale indexes the table directly, so it must be below 29.
  return decimal128(coefficient) * negative_powers()[static_cast<std::size_t>(scale)];
}

// Exact: decimal128 holds 34 digits.
decimal128 to_decimal128(DecimalNumber x) {
  // The mantissa is split at 10^18 so that each half fits a long long. For example,
  // 3.1415926535897932384626433833 has mantissa 31415926535897932384626433833, which gives high
  // 31415926535 and low 897932384626433833.
  constexpr quillsum::notebook::u128 chunk = 1'000'000'000'000'000'000ULL;
  const auto high = static_cast<long long>(x.mantissa() / chunk);
  const auto low = static_cast<long long>(x.mantissa() % chunk);
  // high × 10^18 + low rebuilds the mantissa exactly within decimal128's 34 digits. It is then
  // scaled by the tabled power.
  const decimal128 magnitude =
      (decimal128(high) * decimal128(static_cast<long long>(chunk)) + decimal128(low)) *
      negative_powers()[x.scale()];
  // The sign is applied last, to the rebuilt magnitude.
  return x.is_negative() ? -magnitude : magnitude;
}

// Converts the already parsed values instead of calling parse_decimal128, so both sides hold the
// same numbers, including the wide ones that a long long coefficient could not carry.
std::vector<decimal128> theirs(bool wide = false) {
  std::vector<decimal128> values;
  for (DecimalNumber x : ours(wide)) {
    values.push_back(to_decimal128(x));
  }
  return values;
}

// Cycles through the 16 texts, one parse per iteration.
void quillsum_parse(benchmark::State& state) {
  const std::vector<std::string> in = texts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillsum::notebook::decimal_parse(in[i++ & operand_mask]));
  }
}
void decimal128_parse(benchmark::State& state) {
  const std::vector<std::string> in = texts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_decimal128(in[i++ & operand_mask]));
  }
}

// a walks the list in order, and b takes index (7i+3) & 15. Because 7 is odd, b also visits all 16
// values, paired differently: i=0 gives (0,3), i=1 gives (1,10) and i=2 gives (2,1). The op's
// result is kept whether it succeeded or not.
template <typename Op>
void quillsum_binary(benchmark::State& state, Op op, bool wide = false) {
  const std::vector<DecimalNumber> v = ours(wide);
  std::size_t i = 0;
  for (auto _ : state) {
    const DecimalNumber a = v[i & operand_mask];
    const DecimalNumber b = v[(i * 7 + 3) & operand_mask];
    ++i;
    benchmark::DoNotOptimize(op(a, b));
  }
}
// Uses the same index pairing as quillsum_binary, so both implementations see identical operand
// pairs.
template <typename Op>
void decimal128_binary(benchmark::State& state, Op op, bool wide = false) {
  const std::vector<decimal128> v = theirs(wide);
  std::size_t i = 0;
  for (auto _ : state) {
    const decimal128 a = v[i & operand_mask];
    const decimal128 b = v[(i * 7 + 3) & operand_mask];
    ++i;
    benchmark::DoNotOptimize(op(a, b));
  }
}

// Rounds to two places, half-even, one value per iteration. The division happens before the timed
// loop.
void quillsum_round(benchmark::State& state) {
  std::vector<DecimalNumber> v = ours();
  for (DecimalNumber& x : v) {
    // Enough fraction digits that rounding has work to do.
    x = *quillsum::notebook::decimal_try_div(x, DecimalNumber::from_integer(7));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillsum::notebook::decimal_round_to_places(
        v[i++ & operand_mask], 2, RoundingStrategy::HalfEven));
  }
}
// Follows the truncating scheme from the header. For example, 1234.5678 / 7 = 176.36682857…
// becomes 17636.68… after × 100, which truncates to 17636 and gives 176.36, where half-even to two
// places would give 176.37.
void decimal128_round(benchmark::State& state) {
  std::vector<decimal128> v = theirs();
  for (decimal128& x : v) {
    x = x / decimal128(7);
  }
  // Built outside the loop so that its construction is not timed.
  const decimal128 hundred(100);
  std::size_t i = 0;
  for (auto _ : state) {
    const decimal128 x = v[i++ & operand_mask];
    benchmark::DoNotOptimize(decimal128(std::decimal::decimal_to_long_long(x * hundred)) / hundred);
  }
}

// The buffer is sized by the library's own maximum. ClobberMemory makes the writes into it count
// as observable, so they are not dropped.
void quillsum_format(benchmark::State& state) {
  const std::vector<DecimalNumber> v = ours();
  char buffer[quillsum::notebook::decimal_fmt_max_chars];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillsum::notebook::decimal_fmt_to(v[i++ & operand_mask], buffer));
    benchmark::ClobberMemory();
  }
}
// 32 bytes holds any long long in decimal. Only the whole part is written, so 1234.5678 prints as
// 1234.
void decimal128_format(benchmark::State& state) {
  const std::vector<decimal128> v = theirs();
  char buffer[32];
  std::size_t i = 0;
  for (auto _ : state) {
    const long long whole = std::decimal::decimal_to_long_long(v[i++ & operand_mask]);
    benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, whole).ptr);
    benchmark::ClobberMemory();
  }
}

// Keeps each run's time per iteration so the closing summary can set the
// two implementations side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Forwards to the console output, then records the time per iteration of plain, error-free runs
  // under their full name. Aggregate rows are skipped, and a later run with the same name replaces
  // an earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  // The ratio is decimal128 time over quillsum time, so above 1 means quillsum was faster. For
  // example, 20 ns against 5 ns prints 4.0x. An op lacking either side, for instance one filtered
  // out, is left out.
  void print_summary() const {
    std::printf("\n%-8s %14s %14s %10s\n", "op", "quillsum ns", "decimal128 ns", "ratio");
    for (const char* op : {"parse", "add", "sub", "mul", "div", "round", "format", "add_wide",
                           "mul_wide", "div_wide"}) {
      // These keys must match the registered names exactly, as "quillsum/" or "decimal128/"
      // followed by the op.
      const auto ours_time = ns_.find(std::string("quillsum/") + op);
      const auto their_time = ns_.find(std::string("decimal128/") + op);
      if (ours_time == ns_.end() || their_time == ns_.end()) {
        continue;
      }
      std::printf("%-8s %14.2f %14.2f %9.1fx\n", op, ours_time->second, their_time->second,
                  their_time->second / ours_time->second);
    }
  }

 private:
  // Keyed by benchmark name. No registration sets a unit, so the values are in the default
  // nanoseconds.
  std::map<std::string, double> ns_;
};

}  // namespace

// Registration comes before Initialize, and the summary is printed after every run and before
// Shutdown, so the reporter's map is complete when it is printed.
int main(int argc, char** argv) {
  namespace nb = quillsum::notebook;
  benchmark::RegisterBenchmark("quillsum/parse", quillsum_parse);
  benchmark::RegisterBenchmark("decimal128/parse", decimal128_parse);
  benchmark::RegisterBenchmark(
      "quillsum/add", [](benchmark::State& s) { quillsum_binary(s, nb::decimal_try_add); });
  benchmark::RegisterBenchmark("decimal128/add", [](benchmark::State& s) {
    decimal128_binary(s, [](decimal128 a, decimal128 b) { return a + b; });
  });
  benchmark::RegisterBenchmark(
      "quillsum/sub", [](benchmark::State& s) { quillsum_binary(s, nb::decimal_try_sub); });
  benchmark::RegisterBenchmark("decimal128/sub", [](benchmark::State& s) {
    decimal128_binary(s, [](decimal128 a, decimal128 b) { return a - b; });
  });
  benchmark::RegisterBenchmark(
      "quillsum/mul", [](benchmark::State& s) { quillsum_binary(s, nb::decimal_try_mul); });
  benchmark::RegisterBenchmark("decimal128/mul", [](benchmark::State& s) {
    decimal128_binary(s, [](decimal128 a, decimal128 b) { return a * b; });
  });
  benchmark::RegisterBenchmark(
      "quillsum/div", [](benchmark::State& s) { quillsum_binary(s, nb::decimal_try_div); });
  benchmark::RegisterBenchmark("decimal128/div", [](benchmark::State& s) {
    decimal128_binary(s, [](decimal128 a, decimal128 b) { return a / b; });
  });
  // The true argument selects wide_texts. Only add, mul and div have wide variants, matching the
  // names the summary looks up.
  benchmark::RegisterBenchmark("quillsum/add_wide", [](benchmark::State& s) {
    quillsum_binary(s, nb::decimal_try_add, true);
  });
  benchmark::RegisterBenchmark("decimal128/add_wide", [](benchmark::State& s) {
    decimal128_binary(
        s, [](decimal128 a, decimal128 b) { return a + b; }, true);
  });
  benchmark::RegisterBenchmark("quillsum/mul_wide", [](benchmark::State& s) {
    quillsum_binary(s, nb::decimal_try_mul, true);
  });
  benchmark::RegisterBenchmark("decimal128/mul_wide", [](benchmark::State& s) {
    decimal128_binary(
        s, [](decimal128 a, decimal128 b) { return a * b; }, true);
  });
  benchmark::RegisterBenchmark("quillsum/div_wide", [](benchmark::State& s) {
    quillsum_binary(s, nb::decimal_try_div, true);
  });
  benchmark::RegisterBenchmark("decimal128/div_wide", [](benchmark::State& s) {
    decimal128_binary(
        s, [](decimal128 a, decimal128 b) { return a / b; }, true);
  });
  benchmark::RegisterBenchmark("quillsum/round", quillsum_round);
  benchmark::RegisterBenchmark("decimal128/round", decimal128_round);
  benchmark::RegisterBenchmark("quillsum/format", quillsum_format);
  benchmark::RegisterBenchmark("decimal128/format", decimal128_format);

  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  // Runs go through this reporter so that ReportRuns fills its map.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
