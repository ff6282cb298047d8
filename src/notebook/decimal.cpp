/*
 * Implements the decimal arithmetic. Each number is a mantissa below mantissa_limit (2^96), a
 * scale counting fraction digits up to max_scale, and a sign, and each operation returns such a
 * number or a DecimalError. Add, subtract and multiply first try a fast path on 64-bit mantissas.
 * When the exact result does not fit, it is formed in a wide integer, and reduce_limbs drops low
 * digits with half-to-even rounding, giving Overflow when more digits must go than the scale has.
 * Division runs long division to as many fraction digits as fit; comparison aligns the scales;
 * rounding, normalising and conversion from double cut or strip digits.
 */
#include "notebook/decimal.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

#include "notebook/wide_integer.h"

namespace quillsum::notebook {

namespace {

using namespace wide_integer;

// Used wherever the mantissa may be zero, so a zero result never carries a minus sign.
constexpr DecimalNumber make(u128 mantissa, std::uint32_t scale, bool negative) {
  return DecimalNumber::from_parts_unchecked(mantissa, scale, negative && mantissa != 0);
}

// fit_limits[d] = 2^96 * 10^d: dropping d digits makes x fit exactly when
// x is below it. Every exact intermediate is below 2^192 < fit_limits[29].
constexpr std::array<Wide, 30> make_fit_limits() {
  std::array<Wide, 30> table{};
  Wide limit = Wide::from(mantissa_limit);
  for (auto& entry : table) {
    entry = limit;
    limit.mul_u64(10);
  }
  return table;
}
constexpr std::array<Wide, 30> fit_limits = make_fit_limits();

// Rounds the exact magnitude x at `scale` half to even, dropping at least
// min_drop digits and then as few as make it fit 96 bits.
// The limbs travel in registers: a 32-byte value copied through the stack
// costs a store-forwarding stall that outweighs the whole computation. Out of
// line, as the rare path, so that it does not crowd its callers' fast paths.
[[gnu::noinline]] DecimalOpResult reduce_limbs(u64 w0, u64 w1, u64 w2, std::uint32_t scale,
                                               std::uint32_t min_drop, bool negative) {
  Wide x;
  x.w[0] = w0;
  x.w[1] = w1;
  x.w[2] = w2;
  // The first drop comes from how many bits pass 97; the loop below then raises it until x is
  // under fit_limits[drop]. It stops at the table's end.
  const unsigned bits = x.bits();
  std::uint32_t drop =
      bits > mantissa_bits + 1 ? decimal_digits_in_bits(bits - mantissa_bits - 1) : 0;
  if (drop < min_drop) {
    drop = min_drop;
  }
  while (drop < fit_limits.size() && x >= fit_limits[drop]) {
    ++drop;
  }
  // Only fraction digits can be dropped. An exact value that needs two digits dropped at scale 1
  // has too large an integer part.
  if (drop > scale) {
    return DecimalError::Overflow;
  }
  bool up = false;
  // Past max_pow10_u64 digits, the division is done in two steps. The lowest digits only record
  // whether anything nonzero was cut (sticky), which turns an exact-half tie into a round up. With
  // no sticky and drop 1, 25 stays 2 and 35 becomes 4, because ties go to the even quotient.
  if (drop > 0) {
    const unsigned low = drop > max_pow10_u64 ? drop - max_pow10_u64 : 0;
    const bool sticky = low > 0 && divmod_pow10(x.w, low) != 0;
    const u64 divisor = pow10_u64(drop - low);
    const u64 rest = divmod_pow10(x.w, drop - low);
    const u64 half = divisor / 2;
    up = rest > half || (rest == half && (sticky || (x.w[0] & 1) != 0));
  }
  // x is now under 2^96, since it started under fit_limits[drop], but the added 1 can reach the
  // limit.
  u128 q = x.low() + (up ? 1 : 0);
  std::uint32_t result_scale = scale - drop;
  // carry_past_limit is given the rounded q and its scale for the case where the round up reached
  // the limit; a false return is reported as Overflow.
  if (!carry_past_limit(q, result_scale)) {
    return DecimalError::Overflow;
  }
  return make(q, result_scale, negative);
}

// Every exact intermediate is below 2^192, so its top limb is zero.
inline DecimalOpResult reduce_to_fit(const Wide& x, std::uint32_t scale, std::uint32_t min_drop,
                                     bool negative) {
  // The fourth limb is not passed on; the below 2^192 rule above keeps it zero.
  return reduce_limbs(x.w[0], x.w[1], x.w[2], scale, min_drop, negative);
}

inline DecimalOpResult reduce_to_fit(u128 x, std::uint32_t scale, bool negative) {
  return reduce_limbs(static_cast<u64>(x), static_cast<u64>(x >> 64), 0, scale, 0, negative);
}

// big * 10^raise +- small at `scale`, where big * 10^raise passes 128 bits
// and small is below 2^96. When the digits to drop lie within the raise, the
// quotient is big * 10^(raise - drop) +- small / 10^drop and only the small
// operand needs dividing.
DecimalOpResult add_dwarfed(u128 big, std::uint32_t raise, u128 small, std::uint32_t scale,
                            bool negative, bool same_sign) {
  Wide exact = mul_wide(big, pow10[raise]);
  if (same_sign) {
    exact.add(Wide::from(small));
  } else {
    exact.sub(Wide::from(small));
  }
  const unsigned bits = exact.bits();
  // big × 10^raise passes 128 bits, so bits is above 97 and the subtraction cannot wrap.
  std::uint32_t drop = decimal_digits_in_bits(bits - mantissa_bits - 1);
  while (exact >= fit_limits[drop]) {
    ++drop;
  }
  if (drop > raise) {
    // small itself passed 10^raise and carried the sum over.
    return reduce_to_fit(exact, scale, 0, negative);
  }
  u128 rest;
  // When subtracting, the quotient is floor(exact ÷ 10^drop), so the borrow takes one more from q
  // and the remainder becomes its complement. With kept 50, small 23 and drop 1: the exact value
  // is 500 − 23 = 477, q is 50 − 2 − 1 = 47, rest is 10 − 3 = 7, and the result rounds up to 48.
  const u128 small_quotient = divmod_pow10(small, drop, rest);
  const u128 kept = big * pow10[raise - drop];
  u128 q;
  if (same_sign) {
    q = kept + small_quotient;
  } else {
    q = kept - small_quotient - (rest != 0 ? 1 : 0);
    rest = rest != 0 ? pow10[drop] - rest : 0;
  }
  // rest is the exact remainder of the whole value, so no sticky bit is needed for the
  // half-to-even tie.
  const u128 half = pow10[drop] / 2;
  if (rest > half || (rest == half && (q & 1) != 0)) {
    ++q;
  }
  std::uint32_t result_scale = scale - drop;
  if (!carry_past_limit(q, result_scale)) {
    return DecimalError::Overflow;
  }
  return make(q, result_scale, negative);
}

// b_negative is b's sign after any subtraction flip. Only the operand with the smaller scale is
// raised to the larger scale; when that raise would pass 128 bits, add_dwarfed takes over.
DecimalOpResult add_magnitudes(DecimalNumber a, DecimalNumber b, bool b_negative) {
  const std::uint32_t sa = a.scale();
  const std::uint32_t sb = b.scale();
  const std::uint32_t scale = sa > sb ? sa : sb;
  u128 x = a.mantissa();
  u128 y = b.mantissa();
  const bool a_negative = a.is_negative();
  bool aligned = true;
  if (sa < scale) {
    const std::uint32_t d = scale - sa;
    if (x <= mul_limits[d]) {
      x *= pow10[d];
    } else {
      aligned = false;
    }
  } else if (sb < scale) {
    const std::uint32_t d = scale - sb;
    if (y <= mul_limits[d]) {
      y *= pow10[d];
    } else {
      aligned = false;
    }
  }
  if (aligned) {
    if (a_negative == b_negative) {
      // A same-sign sum that would pass 128 bits skips this branch and reaches the wide path
      // below.
      if (x <= u128_max - y) {
        const u128 sum = x + y;
        if (sum < mantissa_limit) {
          return make(sum, scale, a_negative);
        }
        return reduce_to_fit(sum, scale, a_negative);
      }
    } else {
      // Different signs: the difference is never larger than either aligned operand, so it cannot
      // pass 128 bits.
      const bool a_larger = x >= y;
      const u128 diff = a_larger ? x - y : y - x;
      const bool negative = a_larger ? a_negative : b_negative;
      if (diff < mantissa_limit) {
        return make(diff, scale, negative);
      }
      return reduce_to_fit(diff, scale, negative);
    }
  }
  if (!aligned) {
    return sa < scale ? add_dwarfed(a.mantissa(), scale - sa, b.mantissa(), scale, a_negative,
                                    a_negative == b_negative)
                      : add_dwarfed(b.mantissa(), scale - sb, a.mantissa(), scale, b_negative,
                                    a_negative == b_negative);
  }
  // Reached when both operands were aligned but their same-sign sum passed 128 bits. It restarts
  // from the unscaled mantissas in wide integers.
  Wide wx = Wide::from(a.mantissa());
  wx.mul_pow10(scale - sa);
  Wide wy = Wide::from(b.mantissa());
  wy.mul_pow10(scale - sb);
  if (a_negative == b_negative) {
    wx.add(wy);
    return reduce_to_fit(wx, scale, 0, a_negative);
  }
  if (wx >= wy) {
    wx.sub(wy);
    return reduce_to_fit(wx, scale, 0, a_negative);
  }
  wy.sub(wx);
  return reduce_to_fit(wy, scale, 0, b_negative);
}

// Out of line, so that add_signed, the common case, stays small enough to be
// inlined into its callers with its operands in registers.
[[gnu::noinline]] DecimalOpResult add_general(DecimalNumber a, DecimalNumber b, bool subtract) {
  // A zero operand returns the other one as it is, keeping that one's scale: 0.00 + 1.5 is 1.5 at
  // scale 1. 0 − b is −b.
  if (a.is_zero()) {
    if (subtract && !b.is_zero()) {
      return decimal_negate(b);
    }
    return b;
  }
  if (b.is_zero()) {
    return a;
  }
  return add_magnitudes(a, b, b.is_negative() != subtract);
}

// Two non-zero operands below 2^64 whose scales differ by at most max_pow10_u64 digits
// and whose exact sum fits: the common case, kept free of the wide path.
inline DecimalOpResult add_signed(DecimalNumber a, DecimalNumber b, bool subtract) {
  const u128 x0 = a.mantissa();
  const u128 y0 = b.mantissa();
  const std::uint32_t sa = a.scale();
  const std::uint32_t sb = b.scale();
  const std::uint32_t scale = sa > sb ? sa : sb;
  // The fast path takes mantissas below 2^64 whose scale gap is within max_pow10_u64, so both
  // raised values stay inside 128 bits. A result at or above 2^96, or a zero operand, falls
  // through to add_general.
  if (((x0 | y0) >> 64) == 0 && x0 != 0 && y0 != 0 && scale - sa <= max_pow10_u64 &&
      scale - sb <= max_pow10_u64) {
    const u128 x = u128{static_cast<u64>(x0)} * pow10_u64(scale - sa);
    const u128 y = u128{static_cast<u64>(y0)} * pow10_u64(scale - sb);
    const bool a_negative = a.is_negative();
    const bool b_negative = b.is_negative() != subtract;
    if (a_negative == b_negative) {
      const u128 sum = x + y;
      if (sum < mantissa_limit) {
        // Both operands are nonzero with one sign, so the sum is nonzero and needs no zero-sign
        // check; the difference below can be zero and goes through make.
        return DecimalNumber::from_parts_unchecked(sum, scale, a_negative);
      }
    } else {
      const bool a_larger = x >= y;
      const u128 diff = a_larger ? x - y : y - x;
      if (diff < mantissa_limit) {
        return make(diff, scale, a_larger ? a_negative : b_negative);
      }
    }
  }
  return add_general(a, b, subtract);
}

// Removes trailing zero digits from q at scale, not below scale 0.
DecimalNumber strip_zeros(u128 q, std::uint32_t scale, bool negative) {
  if (q == 0) {
    return DecimalNumber{};
  }
  // 10^k divides q only when 2^k does.
  const auto low_bits = static_cast<std::uint32_t>(
      (static_cast<u64>(q) != 0) ? std::countr_zero(static_cast<u64>(q))
                                 : 64 + std::countr_zero(static_cast<u64>(q >> 64)));
  std::uint32_t room = scale < low_bits ? scale : low_bits;
  // The steps add up to 31, enough for any scale up to 28, and are tried largest first. For 1200
  // at scale 3: step 2 leaves 12 at scale 1, step 1 fails on 12, and the result is 1.2.
  for (std::uint32_t step : {16U, 8U, 4U, 2U, 1U}) {
    if (step <= room) {
      if ((q >> 64) == 0) {
        const auto small = static_cast<u64>(q);
        const u64 p = pow10_u64(step);
        if (small % p == 0) {
          q = small / p;
          scale -= step;
          room -= step;
        }
      } else {
        u128 rest;
        const u128 quotient = divmod_pow10(q, step, rest);
        if (rest == 0) {
          q = quotient;
          scale -= step;
          room -= step;
        }
      }
    }
  }
  return make(q, scale, negative);
}

// Magnitude order of two non-zero numbers.
std::strong_ordering cmp_magnitudes(DecimalNumber a, DecimalNumber b) {
  u128 x = a.mantissa();
  u128 y = b.mantissa();
  if (a.scale() < b.scale()) {
    const std::uint32_t d = b.scale() - a.scale();
    // Raising x would pass 128 bits, while y is below 2^96, so a is larger without any
    // multiplication.
    if (x > mul_limits[d]) {
      return std::strong_ordering::greater;
    }
    x *= pow10[d];
  } else if (b.scale() < a.scale()) {
    const std::uint32_t d = a.scale() - b.scale();
    if (y > mul_limits[d]) {
      return std::strong_ordering::less;
    }
    y *= pow10[d];
  }
  return x <=> y;
}

// Out of line, so that decimal_try_mul's common case stays small enough to be
// inlined with its operands in registers.
[[gnu::noinline]] DecimalOpResult mul_general(DecimalNumber a, DecimalNumber b) {
  // Zero times anything is a plain zero with scale 0 and no sign. The scales add up to as much as
  // twice max_scale, and min_drop forces the result back under it.
  if (a.is_zero() || b.is_zero()) {
    return DecimalNumber{};
  }
  const bool negative = a.is_negative() != b.is_negative();
  const std::uint32_t scale = a.scale() + b.scale();
  const Wide product = mul_wide(a.mantissa(), b.mantissa());
  const std::uint32_t min_drop =
      scale > DecimalNumber::max_scale ? scale - DecimalNumber::max_scale : 0;
  if (min_drop == 0 && product.fits_u128() && product.low() < mantissa_limit) {
    return make(product.low(), scale, negative);
  }
  return reduce_to_fit(product, scale, min_drop, negative);
}

}  // namespace

DecimalOpResult decimal_try_add(DecimalNumber a, DecimalNumber b) noexcept {
  return add_signed(a, b, false);
}

DecimalOpResult decimal_try_sub(DecimalNumber a, DecimalNumber b) noexcept {
  return add_signed(a, b, true);
}

Result<void, DecimalError> decimal_add_assign(DecimalNumber& total,
                                              DecimalNumber addend) noexcept {
  total = QUILLSUM_TRY(decimal_try_add(total, addend));
  return {};
}

DecimalOpResult decimal_try_mul(DecimalNumber a, DecimalNumber b) noexcept {
  const u128 x = a.mantissa();
  const u128 y = b.mantissa();
  const std::uint32_t scale = a.scale() + b.scale();
  // Two 64-bit mantissas multiply exactly in 128 bits. A zero product goes to mul_general so that
  // it comes out as a plain zero.
  if (((x | y) >> 64) == 0 && scale <= DecimalNumber::max_scale) {
    const u128 p = u128{static_cast<u64>(x)} * static_cast<u64>(y);
    if (p != 0 && p < mantissa_limit) {
      return DecimalNumber::from_parts_unchecked(p, scale, a.is_negative() != b.is_negative());
    }
  }
  return mul_general(a, b);
}

namespace {

// A dividend below 2^64 over 100 (every percentage is one): the point moves
// two places, and the quotient is the one the long division below gives, an
// exact quotient with its trailing zeros stripped, or the integer quotient at
// the dividend's scale when 100 divides the mantissa.
std::optional<DecimalNumber> divided_by_hundred(DecimalNumber dividend, bool negative) noexcept {
  // 2500 at scale 0 gives 25 at scale 0. 2550 gives strip_zeros(2550, 2), which is 255 at scale 1,
  // or 25.5.
  const u128 m = dividend.mantissa();
  const std::uint32_t scale = dividend.scale();
  if ((m >> 64) != 0 || scale + 2 > DecimalNumber::max_scale) {
    return std::nullopt;
  }
  const auto small = static_cast<u64>(m);
  if (small % 100 == 0) {
    return make(small / 100, scale, negative);
  }
  return strip_zeros(small, scale + 2, negative);
}

}  // namespace

DecimalOpResult decimal_try_div(DecimalNumber dividend, DecimalNumber divisor) noexcept {
  if (divisor.is_zero()) {
    return DecimalError::DivisionByZero;
  }
  if (dividend.is_zero()) {
    return DecimalNumber{};
  }
  const bool negative = dividend.is_negative() != divisor.is_negative();
  if (divisor.mantissa() == 100 && divisor.scale() == 0) {
    if (const std::optional<DecimalNumber> quotient = divided_by_hundred(dividend, negative)) {
      return *quotient;
    }
  }
  const u128 x = dividend.mantissa();
  const u128 y = divisor.mantissa();
  const int base_scale = static_cast<int>(dividend.scale()) - static_cast<int>(divisor.scale());
  // An exact integer division at a scale that is not negative needs no rounding: 7.5 ÷ 2.5 is 75 ÷
  // 25, which gives 3.
  if (base_scale >= 0) {
    u128 q;
    u128 r;
    if (((x | y) >> 64) == 0) {
      q = static_cast<u64>(x) / static_cast<u64>(y);
      r = static_cast<u64>(x) % static_cast<u64>(y);
    } else {
      q = x / y;
      r = x % y;
    }
    if (r == 0) {
      return make(q, static_cast<std::uint32_t>(base_scale), negative);
    }
  }
  // The most fraction digits (scale at most 28) at which the quotient's
  // mantissa, x * 10^extra / y, stays below 2^96.
  const int extra_cap = static_cast<int>(DecimalNumber::max_scale) - base_scale;
  // The bits left between x and y's bit length plus 96 are turned into a digit count. That count
  // is the first guess for how many fraction digits the quotient can take.
  const int room = static_cast<int>(bit_length(y)) + static_cast<int>(mantissa_bits) - 1 -
                   static_cast<int>(bit_length(x));
  int extra = room > 0 ? static_cast<int>(decimal_digits_in_bits(static_cast<unsigned>(room))) : 0;
  Wide numerator = Wide::from(x);
  if (extra >= extra_cap) {
    extra = extra_cap;
    numerator.mul_pow10(static_cast<unsigned>(extra));
  } else {
    numerator.mul_pow10(static_cast<unsigned>(extra));
    // bound is y × 2^96, shifted one limb and then 32 bits; y is below 2^96, so nothing drops off
    // the top. Digits are added while numerator × 10 stays under it, which keeps the quotient
    // below 2^96.
    Wide bound = Wide::from(y);
    bound.w[2] = bound.w[1] << 32 | bound.w[0] >> 32;
    bound.w[1] = bound.w[0] << 32;
    bound.w[0] = 0;
    while (extra < extra_cap) {
      Wide next = numerator;
      next.mul_u64(10);
      if (next >= bound) {
        break;
      }
      numerator = next;
      ++extra;
    }
  }
  const int scale = base_scale + extra;
  // A negative scale means the quotient's integer part alone is too large to hold.
  if (scale < 0) {
    return DecimalError::Overflow;
  }
  const auto [quotient, remainder] = div_wide(numerator, y);
  u128 q = quotient;
  // The remainder is below y, which is below 2^96, so doubling it fits. Comparing twice the
  // remainder with y rounds half to even.
  const u128 twice = remainder << 1;
  if (twice > y || (twice == y && (q & 1) != 0)) {
    ++q;
  }
  auto result_scale = static_cast<std::uint32_t>(scale);
  if (!carry_past_limit(q, result_scale)) {
    return DecimalError::Overflow;
  }
  // Trailing zeros from the extra digits are stripped, so 1 ÷ 4 comes out as 0.25 at scale 2.
  return strip_zeros(q, result_scale, negative);
}

// The ordering is weak because 1.0 and 1.00, or either sign of zero, compare as equivalent.
std::weak_ordering decimal_cmp(DecimalNumber a, DecimalNumber b) noexcept {
  const bool a_zero = a.is_zero();
  const bool b_zero = b.is_zero();
  if (a_zero || b_zero) {
    if (a_zero && b_zero) {
      return std::weak_ordering::equivalent;
    }
    if (a_zero) {
      return b.is_negative() ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    return a.is_negative() ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  if (a.is_negative() != b.is_negative()) {
    return a.is_negative() ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  const std::strong_ordering magnitude = cmp_magnitudes(a, b);
  // Among negatives, the larger magnitude is the smaller number, so the magnitude order is
  // reversed.
  return a.is_negative() ? 0 <=> magnitude : magnitude;
}

DecimalNumber decimal_round_to_places(DecimalNumber value, std::uint32_t places,
                                      RoundingStrategy strategy) noexcept {
  const std::uint32_t scale = value.scale();
  // Already at or under places digits: returned unchanged, with no padding zeros added.
  if (places >= scale) {
    return value;
  }
  const bool negative = value.is_negative();
  if (value.is_zero()) {
    // A zero keeps its sign here and takes the requested scale.
    return DecimalNumber::from_parts_unchecked(0, places, negative);
  }
  const std::uint32_t drop = scale - places;
  const u128 m = value.mantissa();
  u128 q;
  u128 r;
  if ((m >> 64) == 0 && drop <= max_pow10_u64) {
    const auto small = static_cast<u64>(m);
    const u64 p = pow10_u64(drop);
    q = small / p;
    r = small % p;
  } else {
    q = divmod_pow10(m, drop, r);
  }
  bool up = false;
  // A zero remainder is exact, and every strategy leaves q as it is.
  if (r != 0) {
    const u128 half = pow10[drop] / 2;
    switch (strategy) {
      case RoundingStrategy::HalfUp:
        up = r >= half;
        break;
      case RoundingStrategy::HalfDown:
        up = r > half;
        break;
      case RoundingStrategy::Down:
        up = false;
        break;
      case RoundingStrategy::Up:
        up = true;
        break;
      // Rounding works on the magnitude, so Floor rounds up only for negatives: −2.3 becomes −3
      // and 2.3 becomes 2.
      case RoundingStrategy::Floor:
        up = negative;
        break;
      case RoundingStrategy::Ceiling:
        up = !negative;
        break;
      case RoundingStrategy::HalfEven:
      default:
        up = r > half || (r == half && (q & 1) != 0);
        break;
    }
  }
  // At least one digit was dropped, so q is under 2^96 ÷ 10 and q + 1 still fits.
  return make(q + (up ? 1 : 0), places, negative);
}

DecimalNumber decimal_normalize(DecimalNumber value) noexcept {
  return strip_zeros(value.mantissa(), value.scale(), value.is_negative());
}

std::optional<DecimalNumber> decimal_from_double(double value) noexcept {
  const auto bits = std::bit_cast<u64>(value);
  const bool negative = (bits >> 63) != 0;
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  const u64 fraction = bits & ((u64{1} << 52) - 1);
  // An all-ones exponent field is an infinity or a NaN, which has no decimal value.
  if (biased == 0x7ff) {
    return std::nullopt;
  }
  u64 significand = biased == 0 ? fraction : fraction | (u64{1} << 52);
  // The value is significand × 2^−k. For a normal double the exponent is biased − 1023 − 52;
  // subnormals use the fixed 1074.
  const int k = biased == 0 ? 1074 : 1075 - biased;
  if (significand == 0) {
    return DecimalNumber::from_parts_unchecked(0, 0, negative);
  }
  // A non-positive k is an integer shift, refused when it would need more than 96 bits.
  if (k <= 0) {
    // An integer: exact when it fits 96 bits.
    if (static_cast<int>(bit_length(significand)) - k > static_cast<int>(mantissa_bits)) {
      return std::nullopt;
    }
    return DecimalNumber::from_parts_unchecked(u128{significand} << -k, 0, negative);
  }
  // value = m * 5^k * 10^-k: work off the factors of five one at a time.
  constexpr u128 five_limit = DecimalNumber::max_mantissa / 5;
  u128 m = significand;
  int digits = k;
  // Each factor of 1/2 either halves an even m exactly, or turns into 5/10 while m × 5 fits;
  // otherwise the odd low bit is cut off. For 0.5 (k 53, m 2^52): 52 halvings leave m 1 and digits
  // 1, then the last factor gives 5 at scale 1.
  for (int i = 0; i < k; ++i) {
    if ((m & 1) == 0) {
      m >>= 1;
      --digits;
    } else if (m <= five_limit) {
      m *= 5;
    } else {
      m >>= 1;
      --digits;
    }
  }
  // Digits past max_scale are cut one at a time, rounding half up; a value that runs out of digits
  // becomes zero, keeping its sign.
  while (digits > static_cast<int>(DecimalNumber::max_scale)) {
    if (m < 10) {
      m = 0;
      digits = 0;
      break;
    }
    const u128 last = m % 10;
    m /= 10;
    if (last >= 5) {
      ++m;
    }
    --digits;
  }
  return DecimalNumber::from_parts_unchecked(m, static_cast<std::uint32_t>(digits), negative);
}

// Goes through text and a double, so the root has only a double's precision. A failed parse, or a
// root decimal_from_double refuses, gives zero.
DecimalNumber decimal_sqrt(DecimalNumber value) {
  char text[decimal_fmt_max_chars];
  const std::size_t length = decimal_fmt_to(value, text);
  double x = 0.0;
  const std::from_chars_result parsed = std::from_chars(text, text + length, x);
  const bool converted = parsed.ec == std::errc{} && parsed.ptr == text + length;
  const double root = converted ? std::sqrt(x) : 0.0;
  return decimal_from_double(root).value_or(DecimalNumber{});
}

}  // namespace quillsum::notebook
