/*
 * Cross-checks the decimal engine against 384-bit reference arithmetic. Big provides unsigned add,
 * subtract, multiply and bitwise division written from scratch. The reference_* functions align
 * scales, form the exact result and round it half to even into an Expected. Operands draws seeded
 * operands biased towards edge values. cross_check renders the engine result and the reference
 * through describe and compares the texts over 20000 pairs, so value, scale and the sign of zero
 * must all agree. Comparison, rounding to places and the parse-of-fmt round trip are checked in
 * their own loops.
 */
#include <gtest/gtest.h>

#include <array>
#include <compare>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "decimal_test_support.h"
#include "notebook/decimal.h"

// Every arithmetic result is checked against exact big-integer arithmetic
// that applies the rounding rules of the decimal type directly: align, form
// the exact value, then drop digits half to even until it fits.

namespace quillsum::notebook {
namespace {

// Unsigned 384-bit integer, enough for a 96-bit mantissa times 10^56.
struct Big {
  // Little-endian limbs: limb[0] holds the lowest 32 bits.
  std::array<std::uint32_t, 12> limb{};

  // Only the first four limbs are filled, which is all 128 bits of x; the other eight stay zero.
  static Big from(u128 x) {
    Big b;
    for (std::size_t i = 0; i < 4; ++i) {
      b.limb[i] = static_cast<std::uint32_t>(x >> (32 * i));
    }
    return b;
  }
  bool is_zero() const {
    for (std::uint32_t l : limb) {
      if (l != 0) {
        return false;
      }
    }
    return true;
  }
  // True when limbs 3 to 11 are zero, so the value fits in 96 bits, the mantissa width the
  // references round to.
  bool below_2_96() const {
    for (std::size_t i = 3; i < limb.size(); ++i) {
      if (limb[i] != 0) {
        return false;
      }
    }
    return true;
  }
  // Rebuilds the low 128 bits from the highest of the four limbs down; describe calls below_2_96
  // first so nothing above bit 95 is cut silently.
  u128 low128() const {
    u128 x = 0;
    for (std::size_t i = 4; i-- > 0;) {
      x = (x << 32) | limb[i];
    }
    return x;
  }
  bool odd() const { return (limb[0] & 1) != 0; }
  bool bit(std::size_t i) const { return ((limb[i / 32] >> (i % 32)) & 1) != 0; }
  void set_bit(std::size_t i) { limb[i / 32] |= std::uint32_t{1} << (i % 32); }
  // A bit pushed out of the top limb fails the test instead of wrapping, like the carry checks in
  // += and -=.
  void shift_left_1() {
    std::uint32_t carry = 0;
    for (std::uint32_t& l : limb) {
      const std::uint32_t next = l >> 31;
      l = (l << 1) | carry;
      carry = next;
    }
    EXPECT_EQ(carry, 0U) << "test bigint overflow";
  }
  // The first limb that differs, scanning from the most significant, decides the order.
  friend std::strong_ordering operator<=>(const Big& a, const Big& b) {
    for (std::size_t i = a.limb.size(); i-- > 0;) {
      if (a.limb[i] != b.limb[i]) {
        return a.limb[i] <=> b.limb[i];
      }
    }
    return std::strong_ordering::equal;
  }
  friend bool operator==(const Big&, const Big&) = default;
  Big& operator+=(const Big& o) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      const std::uint64_t s = std::uint64_t{limb[i]} + o.limb[i] + carry;
      limb[i] = static_cast<std::uint32_t>(s);
      carry = s >> 32;
    }
    EXPECT_EQ(carry, 0U) << "test bigint overflow";
    return *this;
  }
  // Each limb borrows one from the next when its difference goes negative; a borrow out of the top
  // limb means b was larger and fails the test.
  Big& operator-=(const Big& o) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      std::int64_t d = std::int64_t{limb[i]} - o.limb[i] - borrow;
      borrow = d < 0 ? 1 : 0;
      if (d < 0) {
        d += std::int64_t{1} << 32;
      }
      limb[i] = static_cast<std::uint32_t>(d);
    }
    EXPECT_EQ(borrow, 0) << "test bigint underflow";
    return *this;
  }
  // Schoolbook multiplication truncated to twelve limbs. Terms with i + j past the array and each
  // row's last carry are not kept, so callers keep products within 384 bits, at most a 96-bit
  // mantissa times 10^56 here.
  friend Big operator*(const Big& a, const Big& b) {
    Big r;
    for (std::size_t i = 0; i < a.limb.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; i + j < r.limb.size(); ++j) {
        const std::uint64_t p = std::uint64_t{a.limb[i]} * b.limb[j] + r.limb[i + j] + carry;
        r.limb[i + j] = static_cast<std::uint32_t>(p);
        carry = p >> 32;
      }
    }
    return r;
  }
};

Big operator+(Big a, const Big& b) {
  return a += b;
}
Big operator-(Big a, const Big& b) {
  return a -= b;
}

// Bit by bit, to stay independent of the engine's division.
std::pair<Big, Big> divmod(const Big& n, const Big& d) {
  // Restoring long division from the highest set bit of n down. Each bit is shifted into r, and
  // when r reaches d it is reduced and that quotient bit is set, leaving q = floor(n / d) and r =
  // n mod d.
  Big q;
  Big r;
  std::size_t top = n.limb.size() * 32;
  while (top > 0 && !n.bit(top - 1)) {
    --top;
  }
  for (std::size_t i = top; i-- > 0;) {
    r.shift_left_1();
    if (n.bit(i)) {
      r.limb[0] |= 1;
    }
    if (r >= d) {
      r -= d;
      q.set_bit(i);
    }
  }
  return {q, r};
}

// Quotient by a small divisor, limb by limb.
Big div_small(const Big& n, std::uint32_t d) {
  // Each step divides the remainder carried from the limb above, joined with the current limb, so
  // the quotient is floor(n / d); the final remainder is dropped.
  Big q;
  std::uint64_t rest = 0;
  for (std::size_t i = n.limb.size(); i-- > 0;) {
    const std::uint64_t cur = (rest << 32) | n.limb[i];
    q.limb[i] = static_cast<std::uint32_t>(cur / d);
    rest = cur % d;
  }
  return q;
}

// Powers 10^0 to 10^59 are built once by repeated multiplication; at() throws for a larger
// exponent rather than reading past the table.
Big pow10(unsigned e) {
  static const std::array<Big, 60> table = [] {
    std::array<Big, 60> t{};
    t[0] = Big::from(1);
    for (std::size_t i = 1; i < t.size(); ++i) {
      t[i] = t[i - 1] * Big::from(10);
    }
    return t;
  }();
  return table.at(e);
}

// The first mantissa that does not fit; every reference result must stay below it.
const Big two_96 = Big::from(u128{1} << 96);

// Expected outcome: an error, or sign flag, mantissa and scale.
struct Expected {
  bool ok = true;
  // Meaningful only when ok is false.
  DecimalError error = DecimalError::Overflow;
  Big mantissa;
  std::uint32_t scale = 0;
  bool negative = false;
};

Expected error(DecimalError e) {
  Expected x;
  x.ok = false;
  x.error = e;
  return x;
}

Expected number(const Big& mantissa, std::uint32_t scale, bool negative) {
  Expected x;
  x.mantissa = mantissa;
  x.scale = scale;
  x.negative = negative;
  return x;
}

// Copies an operand as it stands, sign flag included even on a zero, which the zero-operand rules
// of addition require.
Expected same(DecimalNumber d) {
  return number(Big::from(d.mantissa()), d.scale(), d.is_negative());
}

// q rounded half to even given its remainder r of divisor p.
Big round_half_even(Big q, const Big& r, const Big& p) {
  const Big twice = r + r;
  if (twice > p || (twice == p && q.odd())) {
    q += Big::from(1);
  }
  return q;
}

// Drop at least min_drop digits, then as few more as make it fit.
Expected round_to_fit(const Big& exact, std::uint32_t scale, std::uint32_t min_drop,
                      bool negative) {
  Big truncated = exact;  // floor(exact / 10^k)
  // Example: 7922816251426433759354395033.5 + 0.05 is exact 792281625142643375935439503355 at
  // scale 2. Dropping one digit gives …335 with remainder 5, an odd tie that rounds to 2^96 and
  // fails. Dropping two gives …033 with remainder 55, rounding up to …034 at scale 0.
  for (std::uint32_t k = 0; k <= scale; ++k) {
    if (k >= min_drop && truncated < two_96) {
      const Big p = pow10(k);
      // exact minus truncated times 10^k is the whole dropped part, so rounding sees every dropped
      // digit, not only the first. A rounded value that reaches 2^96 moves on to the next k.
      // Running out of scale digits gives Overflow, and a zero result loses its sign.
      const Big q = round_half_even(truncated, exact - truncated * p, p);
      if (q < two_96) {
        return number(q, scale - k, negative && !q.is_zero());
      }
    }
    truncated = div_small(truncated, 10);
  }
  return error(DecimalError::Overflow);
}

// A zero a returns b as it is, or negated when subtracting a non-zero b, and a zero b returns a as
// it is. Otherwise both mantissas are raised to the larger scale. Equal signs add, and opposite
// signs subtract the smaller magnitude from the larger, whose sign the result takes.
Expected reference_add(DecimalNumber a, DecimalNumber b, bool subtract) {
  if (a.is_zero()) {
    return (subtract && !b.is_zero()) ? same(decimal_negate(b)) : same(b);
  }
  if (b.is_zero()) {
    return same(a);
  }
  // Subtraction is addition with b's sign flipped.
  const bool b_negative = b.is_negative() != subtract;
  // The scale gap is at most 28, so the aligned values stay below 2^96 times 10^28, far within 384
  // bits.
  const std::uint32_t scale = std::max(a.scale(), b.scale());
  const Big x = Big::from(a.mantissa()) * pow10(scale - a.scale());
  const Big y = Big::from(b.mantissa()) * pow10(scale - b.scale());
  if (a.is_negative() == b_negative) {
    return round_to_fit(x + y, scale, 0, b_negative);
  }
  if (x == y) {
    // Equal magnitudes of opposite sign give an unsigned zero that keeps the common scale, as 1.5
    // + -1.5 gives 0.0.
    return number(Big{}, scale, false);
  }
  return x > y ? round_to_fit(x - y, scale, 0, a.is_negative())
               : round_to_fit(y - x, scale, 0, b_negative);
}

// A zero operand gives plain 0 at scale 0. Otherwise the exact product has the summed scale, and
// digits past scale 28 must go even when the mantissa would fit: scales 20 and 15 force at least 7
// digits off before any fit is tried.
Expected reference_mul(DecimalNumber a, DecimalNumber b) {
  if (a.is_zero() || b.is_zero()) {
    return number(Big{}, 0, false);
  }
  const std::uint32_t scale = a.scale() + b.scale();
  return round_to_fit(Big::from(a.mantissa()) * Big::from(b.mantissa()), scale,
                      scale > 28 ? scale - 28 : 0, a.is_negative() != b.is_negative());
}

// Removes trailing zero digits while the scale allows, so a rounded quotient such as 2 from 2.5 /
// 1.25 carries no zero fraction. A zero loses both scale and sign.
Expected strip(Big q, std::uint32_t scale, bool negative) {
  while (scale > 0) {
    const Big quotient = div_small(q, 10);
    if (quotient * Big::from(10) != q) {
      break;
    }
    q = quotient;
    --scale;
  }
  if (q.is_zero()) {
    return number(q, 0, false);
  }
  return number(q, scale, negative);
}

// A zero divisor is an error whatever its scale or sign, and a zero dividend gives plain 0. base
// is the dividend's scale minus the divisor's. When base is not negative and the mantissas divide
// exactly, the quotient keeps scale base unstripped, so 6.0 / 2 gives 3.0.
Expected reference_div(DecimalNumber a, DecimalNumber b) {
  if (b.is_zero()) {
    return error(DecimalError::DivisionByZero);
  }
  if (a.is_zero()) {
    return number(Big{}, 0, false);
  }
  const bool negative = a.is_negative() != b.is_negative();
  const int base = static_cast<int>(a.scale()) - static_cast<int>(b.scale());
  const Big x = Big::from(a.mantissa());
  const Big y = Big::from(b.mantissa());
  if (base >= 0) {
    const auto [q, r] = divmod(x, y);
    if (r.is_zero()) {
      return number(q, static_cast<std::uint32_t>(base), negative);
    }
  }
  // The truncated quotient at scale 28, then one digit fewer at a time
  // (floor(floor(n / y) / 10) = floor(n / (10 y))) until it fits.
  Big q = divmod(x * pow10(static_cast<unsigned>(28 - base)), y).first;
  // At scale s, q is floor(x times 10^(s - base) / y). The first s where q fits is rounded half to
  // even from the exact remainder, then stripped.
  for (int s = 28; s >= 0; --s) {
    if (q < two_96) {
      const Big n = x * pow10(static_cast<unsigned>(s - base));
      Big rounded = round_half_even(q, n - q * y, y);
      // A tie or carry that reaches 2^96 leaves no room at this scale. The division is redone one
      // scale lower, where the quotient is about a tenth, unless s is already 0.
      if (rounded == two_96) {
        if (s == 0) {
          return error(DecimalError::Overflow);
        }
        --s;
        const auto [q1, r1] = divmod(x * pow10(static_cast<unsigned>(s - base)), y);
        rounded = round_half_even(q1, r1, y);
      }
      return strip(rounded, static_cast<std::uint32_t>(s), negative);
    }
    // The next scale would make s - base negative and cut digits of the integer part, so the
    // quotient cannot fit at all.
    if (s - 1 < base) {
      break;
    }
    q = div_small(q, 10);
  }
  return error(DecimalError::Overflow);
}

// Renders an Expected in the same text that testing::describe gives an engine result, so the two
// can be compared as strings. A mantissa past 96 bits is shown as a marker rather than truncated
// to 128 bits.
std::string describe(const Expected& e) {
  if (!e.ok) {
    return e.error == DecimalError::Overflow ? "Overflow" : "DivisionByZero";
  }
  if (!e.mantissa.below_2_96()) {
    return "<mantissa beyond 96 bits>";
  }
  return decimal_fmt(DecimalNumber::from_parts_unchecked(e.mantissa.low128(), e.scale, e.negative));
}

// Seeded, so every run sees the same operands. Half of the picks land on special cases: zero,
// values just under the maximum mantissa, values near 2^95, powers of ten, small counts and round
// figures. The other half are random with a random bit length. Scales lean towards 0, 28 and small
// values, and the sign flag is a coin flip, so negative zeros occur too.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  DecimalNumber next() {
    const u128 mantissa = next_mantissa();
    const std::uint32_t scale = next_scale();
    return DecimalNumber::from_parts_unchecked(mantissa, scale, coin());
  }

 private:
  u128 next_mantissa() {
    switch (pick(14)) {
      case 0:
        return 0;
      case 1:
        return DecimalNumber::max_mantissa - pick(1000);
      case 2:
        return (u128{1} << 95) + pick(1000) - 500;
      case 3: {
        u128 p = 1;
        for (std::uint64_t i = pick(29); i > 0; --i) {
          p *= 10;
        }
        return p;
      }
      case 4:
        return pick(1000) + 1;
      case 5:
      case 6: {
        // Round figures, so that sums and products meet exact ties.
        u128 m = pick(2) == 0 ? 5 : pick(1000) + 1;
        // Scaling stops before the mantissa would pass the maximum.
        for (std::uint64_t i = pick(26); i > 0 && m <= DecimalNumber::max_mantissa / 10; --i) {
          m *= 10;
        }
        return m;
      }
      default: {
        // The top bit is forced on, so the value has exactly bits bits, from 1 to 96.
        const std::uint64_t bits = pick(96) + 1;
        const u128 raw = (u128{rng_()} << 64) | rng_();
        const u128 top = u128{1} << (bits - 1);
        return (raw & (top - 1)) | top;
      }
    }
  }
  std::uint32_t next_scale() {
    switch (pick(5)) {
      case 0:
        return 0;
      case 1:
        return 28;
      case 2:
        return static_cast<std::uint32_t>(pick(5));
      default:
        return static_cast<std::uint32_t>(pick(29));
    }
  }
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }
  bool coin() { return (rng_() & 1) != 0; }

  std::mt19937_64 rng_;
};

constexpr int rounds = 20000;

// Engine results are rendered by testing::describe and reference results by the local describe,
// and the texts must match. The loop stops after ten mismatches.
void cross_check(std::uint64_t seed, const char* name,
                 DecimalOpResult (*op)(DecimalNumber, DecimalNumber),
                 Expected (*reference)(DecimalNumber, DecimalNumber)) {
  Operands operands(seed);
  int failures = 0;
  for (int i = 0; i < rounds && failures < 10; ++i) {
    const DecimalNumber a = operands.next();
    const DecimalNumber b = operands.next();
    const std::string got = testing::describe(op(a, b));
    const std::string want = describe(reference(a, b));
    if (got != want) {
      ++failures;
      ADD_FAILURE() << decimal_fmt(a) << " " << name << " " << decimal_fmt(b) << ": got " << got
                    << ", want " << want;
    }
  }
}

TEST(DecimalCrossCheck, AddAgainstExactArithmetic) {
  cross_check(
      1, "+", decimal_try_add,
      +[](DecimalNumber a, DecimalNumber b) { return reference_add(a, b, false); });
}

TEST(DecimalCrossCheck, SubtractAgainstExactArithmetic) {
  cross_check(
      2, "-", decimal_try_sub,
      +[](DecimalNumber a, DecimalNumber b) { return reference_add(a, b, true); });
}

TEST(DecimalCrossCheck, MultiplyAgainstExactArithmetic) {
  cross_check(3, "*", decimal_try_mul, reference_mul);
}

TEST(DecimalCrossCheck, DivideAgainstExactArithmetic) {
  cross_check(4, "/", decimal_try_div, reference_div);
}

TEST(DecimalCrossCheck, CompareAgainstExactArithmetic) {
  Operands operands(5);
  for (int i = 0; i < rounds; ++i) {
    const DecimalNumber a = operands.next();
    const DecimalNumber b = operands.next();
    // The reference orders by sign first, treating a negative zero as zero, then by the magnitudes
    // aligned to a common scale, reversed when both are negative.
    const std::uint32_t scale = std::max(a.scale(), b.scale());
    const Big x = Big::from(a.mantissa()) * pow10(scale - a.scale());
    const Big y = Big::from(b.mantissa()) * pow10(scale - b.scale());
    const bool a_negative = a.is_negative() && !a.is_zero();
    const bool b_negative = b.is_negative() && !b.is_zero();
    std::weak_ordering want = std::weak_ordering::equivalent;
    if (a_negative != b_negative) {
      want = a_negative ? std::weak_ordering::less : std::weak_ordering::greater;
    } else {
      want = a_negative ? (y <=> x) : (x <=> y);
    }
    ASSERT_EQ(decimal_cmp(a, b), want) << decimal_fmt(a) << " vs " << decimal_fmt(b);
  }
}

TEST(DecimalCrossCheck, RoundToPlacesAgainstExactArithmetic) {
  Operands operands(6);
  for (int i = 0; i < rounds; ++i) {
    const DecimalNumber x = operands.next();
    // places runs through 0 to 29 and the seven strategies in turn, relying on the order of
    // RoundingStrategy's enumerators.
    const auto places = static_cast<std::uint32_t>(i % 30);
    const auto strategy = static_cast<RoundingStrategy>(i % 7);
    const DecimalNumber got = decimal_round_to_places(x, places, strategy);
    std::string want;
    if (places >= x.scale()) {
      want = decimal_fmt(x);
    } else {
      const Big p = pow10(x.scale() - places);
      // q is the truncated mantissa at the target places and dropped is what was cut. Twice
      // dropped against p tells below, at or above half: 2.5 to 0 places gives q = 2, dropped 5 of
      // 10, a tie.
      auto [q, dropped] = divmod(Big::from(x.mantissa()), p);
      const Big twice = dropped + dropped;
      const bool negative = x.is_negative();
      bool up = false;
      switch (strategy) {
        case RoundingStrategy::HalfEven:
          up = twice > p || (twice == p && q.odd());
          break;
        case RoundingStrategy::HalfUp:
          up = twice >= p && !dropped.is_zero();
          break;
        case RoundingStrategy::HalfDown:
          up = twice > p;
          break;
        case RoundingStrategy::Down:
          up = false;
          break;
        case RoundingStrategy::Up:
          up = !dropped.is_zero();
          break;
        case RoundingStrategy::Floor:
          up = !dropped.is_zero() && negative;
          break;
        case RoundingStrategy::Ceiling:
          up = !dropped.is_zero() && !negative;
          break;
      }
      if (up) {
        q += Big::from(1);
      }
      // A zero result keeps the sign only when x itself was zero, so -0.000 to one place stays
      // -0.0 while -0.4 to zero places becomes 0.
      const bool keep_sign = negative && (x.is_zero() || !q.is_zero());
      want = decimal_fmt(DecimalNumber::from_parts_unchecked(q.low128(), places, keep_sign));
    }
    ASSERT_EQ(decimal_fmt(got), want)
        << decimal_fmt(x) << " to " << places << " strategy " << i % 7;
  }
}

TEST(DecimalRoundTrip, ParseOfFmtGivesTheSameValueAndScale) {
  Operands operands(7);
  for (int i = 0; i < rounds * 4; ++i) {
    const DecimalNumber x = operands.next();
    std::string text = decimal_fmt(x);
    // decimal_fmt writes a leading '-' that decimal_parse refuses, so the sign is stripped before
    // parsing and restored by negation, negative zeros included. The scale is compared on its own
    // after the value.
    const bool negative = text.front() == '-';
    if (negative) {
      text.erase(0, 1);
    }
    const std::optional<DecimalNumber> parsed = decimal_parse(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    const DecimalNumber back = negative ? decimal_negate(*parsed) : *parsed;
    ASSERT_EQ(back, x) << decimal_fmt(x);
    ASSERT_EQ(back.scale(), x.scale()) << text;
  }
}

}  // namespace
}  // namespace quillsum::notebook
