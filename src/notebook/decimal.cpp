#include "notebook/decimal.h"

#include <array>
#include <bit>
#include <ostream>

namespace quillsum::notebook {

namespace {

using u64 = std::uint64_t;

constexpr u128 mantissa_limit = u128{1} << 96;
constexpr u128 u128_max = ~u128{0};
constexpr u64 pow10_19 = 10'000'000'000'000'000'000ULL;
// What a mantissa that rounded up to 2^96 becomes with one digit fewer: 2^96 / 10, rounded up.
constexpr u128 raised_limit_tenth = mantissa_limit / 10 + 1;

constexpr std::array<u128, 39> make_pow10() {
  std::array<u128, 39> table{};
  u128 value = 1;
  for (auto& entry : table) {
    entry = value;
    value *= 10;
  }
  return table;
}
constexpr std::array<u128, 39> pow10 = make_pow10();

// The largest x with x * 10^d still inside 128 bits.
constexpr std::array<u128, 39> make_mul_limits() {
  std::array<u128, 39> table{};
  for (std::size_t d = 0; d < table.size(); ++d) {
    table[d] = u128_max / pow10[d];
  }
  return table;
}
constexpr std::array<u128, 39> mul_limits = make_mul_limits();

constexpr u64 pow10_u64(unsigned digits) {
  return static_cast<u64>(pow10[digits]);
}

inline unsigned bit_length(u128 x) {
  const auto hi = static_cast<u64>(x >> 64);
  if (hi != 0) {
    return 128U - static_cast<unsigned>(std::countl_zero(hi));
  }
  return 64U - static_cast<unsigned>(std::countl_zero(static_cast<u64>(x)));
}

// (hi:lo) / d with hi < d; the quotient fits 64 bits.
inline u64 div_128_by_64(u64 hi, u64 lo, u64 d, u64& remainder) {
#if defined(__x86_64__)
  u64 quotient;
  u64 rest;
  __asm__("divq %4" : "=a"(quotient), "=d"(rest) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  remainder = rest;
  return quotient;
#else
  const u128 n = (u128{hi} << 64) | lo;
  remainder = static_cast<u64>(n % d);
  return static_cast<u64>(n / d);
#endif
}

// Division by 10^k (k = 1 to 19) through a precomputed reciprocal of the
// normalised divisor, which is several times faster than the divide
// instruction on these machines.
struct Pow10Divisor {
  u64 normalized = 0;
  u64 reciprocal = 0;
  unsigned shift = 0;
};

constexpr std::array<Pow10Divisor, 20> make_pow10_divisors() {
  std::array<Pow10Divisor, 20> table{};
  for (unsigned k = 1; k < table.size(); ++k) {
    const auto d = static_cast<u64>(pow10[k]);
    const auto shift = static_cast<unsigned>(std::countl_zero(d));
    const u64 normalized = d << shift;
    table[k] = {normalized, static_cast<u64>(u128_max / normalized), shift};
  }
  return table;
}
constexpr std::array<Pow10Divisor, 20> pow10_divisors = make_pow10_divisors();

// (u1:u0) / d for a normalised d and u1 < d.
inline u64 div_step(u64 u1, u64 u0, const Pow10Divisor& d, u64& remainder) {
  u128 q = u128{d.reciprocal} * u1;
  q += (u128{u1} << 64) | u0;
  u64 q1 = static_cast<u64>(q >> 64) + 1;
  const auto q0 = static_cast<u64>(q);
  u64 rest = u0 - q1 * d.normalized;
  if (rest > q0) {
    --q1;
    rest += d.normalized;
  }
  if (rest >= d.normalized) {
    ++q1;
    rest -= d.normalized;
  }
  remainder = rest;
  return q1;
}

// Divides the little-endian limbs in place by 10^k (1 <= k <= 19); returns the remainder.
template <std::size_t N>
u64 divmod_pow10(std::array<u64, N>& w, unsigned k) {
  const Pow10Divisor& d = pow10_divisors[k];
  std::size_t top = N;
  while (top > 0 && w[top - 1] == 0) {
    --top;
  }
  if (top == 0) {
    return 0;
  }
  const unsigned s = d.shift;
  u64 rest = s == 0 ? 0 : w[top - 1] >> (64 - s);
  for (std::size_t i = top; i-- > 0;) {
    const u64 limb = s == 0 ? w[i] : (w[i] << s) | (i > 0 ? w[i - 1] >> (64 - s) : 0);
    w[i] = div_step(rest, limb, d, rest);
  }
  return rest >> s;
}

// q = x / 10^k and its remainder, for k = 1 to 28 and x below 2^128.
inline u128 divmod_pow10(u128 x, unsigned k, u128& remainder) {
  std::array<u64, 2> w{static_cast<u64>(x), static_cast<u64>(x >> 64)};
  if (k <= 19) {
    remainder = divmod_pow10(w, k);
  } else {
    const u64 low = divmod_pow10(w, k - 19);
    const u64 high = divmod_pow10(w, 19);
    remainder = u128{high} * pow10_u64(k - 19) + low;
  }
  return (u128{w[1]} << 64) | w[0];
}

// An exact unsigned intermediate of up to 256 bits, little-endian 64-bit limbs.
struct Wide {
  std::array<u64, 4> w{};

  static constexpr Wide from(u128 x) {
    Wide r;
    r.w[0] = static_cast<u64>(x);
    r.w[1] = static_cast<u64>(x >> 64);
    return r;
  }
  bool fits_u128() const { return w[2] == 0 && w[3] == 0; }
  u128 low() const { return (u128{w[1]} << 64) | w[0]; }
  unsigned bits() const {
    for (unsigned i = 4; i-- > 0;) {
      if (w[i] != 0) {
        return 64U * i + 64U - static_cast<unsigned>(std::countl_zero(w[i]));
      }
    }
    return 0;
  }
  constexpr void mul_u64(u64 factor) {
    u64 carry = 0;
    for (auto& limb : w) {
      const u128 p = u128{limb} * factor + carry;
      limb = static_cast<u64>(p);
      carry = static_cast<u64>(p >> 64);
    }
  }
  void mul_pow10(unsigned digits) {
    while (digits > 19) {
      mul_u64(pow10_19);
      digits -= 19;
    }
    if (digits > 0) {
      mul_u64(pow10_u64(digits));
    }
  }
  // Divides in place; returns the remainder.
  u64 divmod_u64(u64 divisor) {
    u64 rest = 0;
    for (unsigned i = 4; i-- > 0;) {
      if (rest == 0 && w[i] < divisor) {
        rest = w[i];
        w[i] = 0;
        continue;
      }
      w[i] = div_128_by_64(rest, w[i], divisor, rest);
    }
    return rest;
  }
  void add(const Wide& other) {
    u64 carry = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const u128 s = u128{w[i]} + other.w[i] + carry;
      w[i] = static_cast<u64>(s);
      carry = static_cast<u64>(s >> 64);
    }
  }
  // Requires *this >= other.
  void sub(const Wide& other) {
    u64 borrow = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const u64 a = w[i];
      const u64 b = other.w[i];
      w[i] = a - b - borrow;
      borrow = (a < b || (a == b && borrow != 0)) ? 1 : 0;
    }
  }
  friend constexpr std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
    for (unsigned i = 4; i-- > 0;) {
      if (a.w[i] != b.w[i]) {
        return a.w[i] <=> b.w[i];
      }
    }
    return std::strong_ordering::equal;
  }
};

// Both below 2^96, so the product stays below 2^192.
Wide mul_wide(u128 a, u128 b) {
  const auto a0 = static_cast<u64>(a);
  const auto a1 = static_cast<u64>(a >> 64);
  const auto b0 = static_cast<u64>(b);
  const auto b1 = static_cast<u64>(b >> 64);
  const u128 p00 = u128{a0} * b0;
  const u128 p01 = u128{a0} * b1;
  const u128 p10 = u128{a1} * b0;
  const u128 p11 = u128{a1} * b1;
  Wide r;
  r.w[0] = static_cast<u64>(p00);
  const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
  r.w[1] = static_cast<u64>(mid);
  const u128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + p11;
  r.w[2] = static_cast<u64>(high);
  r.w[3] = static_cast<u64>(high >> 64);
  return r;
}

struct QuotientRemainder {
  u128 quotient;
  u128 remainder;
};

// n / d for a divisor below 2^96 and a quotient known to fit 128 bits.
QuotientRemainder div_wide(const Wide& n, u128 d) {
  if (n.fits_u128()) {
    const u128 x = n.low();
    return {x / d, x % d};
  }
  if ((d >> 64) == 0) {
    const auto dd = static_cast<u64>(d);
    Wide q = n;
    const u64 rest = q.divmod_u64(dd);
    return {q.low(), rest};
  }
  // Two-limb divisor: schoolbook division with a normalised divisor.
  const auto shift = static_cast<unsigned>(std::countl_zero(static_cast<u64>(d >> 64)));
  const u128 dn = d << shift;
  const auto v1 = static_cast<u64>(dn >> 64);
  const auto v0 = static_cast<u64>(dn);
  std::array<u64, 5> un{};
  if (shift == 0) {
    for (std::size_t i = 0; i < 4; ++i) {
      un[i] = n.w[i];
    }
  } else {
    un[0] = n.w[0] << shift;
    for (std::size_t i = 1; i < 4; ++i) {
      un[i] = (n.w[i] << shift) | (n.w[i - 1] >> (64 - shift));
    }
    un[4] = n.w[3] >> (64 - shift);
  }
  std::array<u64, 3> q{};
  for (std::size_t j = 3; j-- > 0;) {
    const u128 num = (u128{un[j + 2]} << 64) | un[j + 1];
    u128 qhat = num / v1;
    u128 rhat = num - qhat * v1;
    while ((qhat >> 64) != 0 || qhat * v0 > ((rhat << 64) | un[j])) {
      --qhat;
      rhat += v1;
      if ((rhat >> 64) != 0) {
        break;
      }
    }
    // un[j..j+2] -= qhat * (v1:v0)
    const auto qh = static_cast<u64>(qhat);
    const u128 p0 = u128{qh} * v0;
    const u128 p1 = u128{qh} * v1 + (p0 >> 64);
    const auto s0 = static_cast<u64>(p0);
    const auto s1 = static_cast<u64>(p1);
    const auto s2 = static_cast<u64>(p1 >> 64);
    u64 borrow = 0;
    const u64 t0 = un[j] - s0;
    borrow = un[j] < s0 ? 1 : 0;
    const u64 t1a = un[j + 1] - s1;
    const u64 b1 = un[j + 1] < s1 ? 1 : 0;
    const u64 t1 = t1a - borrow;
    borrow = b1 | (t1a < borrow ? 1 : 0);
    const u64 t2a = un[j + 2] - s2;
    const u64 b2 = un[j + 2] < s2 ? 1 : 0;
    const u64 t2 = t2a - borrow;
    borrow = b2 | (t2a < borrow ? 1 : 0);
    un[j] = t0;
    un[j + 1] = t1;
    un[j + 2] = t2;
    u64 digit = qh;
    if (borrow != 0) {
      --digit;
      const u128 a0 = u128{un[j]} + v0;
      un[j] = static_cast<u64>(a0);
      const u128 a1 = u128{un[j + 1]} + v1 + static_cast<u64>(a0 >> 64);
      un[j + 1] = static_cast<u64>(a1);
      un[j + 2] += static_cast<u64>(a1 >> 64);
    }
    q[j] = digit;
  }
  const u128 rest = ((u128{un[1]} << 64) | un[0]) >> shift;
  return {(u128{q[1]} << 64) | q[0], rest};
}

constexpr DecimalNumber make(u128 mantissa, std::uint32_t scale, bool negative) {
  return DecimalNumber::from_parts_unchecked(mantissa, scale, negative && mantissa != 0);
}

// Rounds the exact magnitude x at `scale` half to even, dropping at least
// min_drop digits and then as few as make it fit 96 bits.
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
// costs a store-forwarding stall that outweighs the whole computation.
[[gnu::noinline]] DecimalOpResult reduce_limbs(u64 w0, u64 w1, u64 w2, std::uint32_t scale,
                                               std::uint32_t min_drop, bool negative) {
  Wide x;
  x.w[0] = w0;
  x.w[1] = w1;
  x.w[2] = w2;
  const unsigned bits = x.bits();
  std::uint32_t drop = bits > 97 ? ((bits - 97) * 1232U) >> 12 : 0;
  if (drop < min_drop) {
    drop = min_drop;
  }
  while (drop < fit_limits.size() && x >= fit_limits[drop]) {
    ++drop;
  }
  if (drop > scale) {
    return DecimalError::Overflow;
  }
  bool up = false;
  if (drop > 0) {
    const unsigned low = drop > 19 ? drop - 19 : 0;
    const bool sticky = low > 0 && divmod_pow10(x.w, low) != 0;
    const u64 divisor = pow10_u64(drop - low);
    const u64 rest = divmod_pow10(x.w, drop - low);
    const u64 half = divisor / 2;
    up = rest > half || (rest == half && (sticky || (x.w[0] & 1) != 0));
  }
  const u128 q = x.low() + (up ? 1 : 0);
  if (q == mantissa_limit) {
    // The exact value was at least 2^96 - 1/2, so one digit fewer rounds up to 2^96 / 10.
    if (drop == scale) {
      return DecimalError::Overflow;
    }
    return make(raised_limit_tenth, scale - drop - 1, negative);
  }
  return make(q, scale - drop, negative);
}

// Every exact intermediate is below 2^192, so its top limb is zero.
inline DecimalOpResult reduce_to_fit(const Wide& x, std::uint32_t scale, std::uint32_t min_drop,
                                     bool negative) {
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
  std::uint32_t drop = ((bits - 97) * 1232U) >> 12;
  while (exact >= fit_limits[drop]) {
    ++drop;
  }
  if (drop > raise) {
    // small itself passed 10^raise and carried the sum over.
    return reduce_to_fit(exact, scale, 0, negative);
  }
  u128 rest;
  const u128 small_quotient = divmod_pow10(small, drop, rest);
  const u128 kept = big * pow10[raise - drop];
  u128 q;
  if (same_sign) {
    q = kept + small_quotient;
  } else {
    q = kept - small_quotient - (rest != 0 ? 1 : 0);
    rest = rest != 0 ? pow10[drop] - rest : 0;
  }
  const u128 half = pow10[drop] / 2;
  if (rest > half || (rest == half && (q & 1) != 0)) {
    ++q;
  }
  if (q == mantissa_limit) {
    // The exact value was at least 2^96 - 1/2, so one digit fewer rounds up to 2^96 / 10.
    if (drop == scale) {
      return DecimalError::Overflow;
    }
    return make(raised_limit_tenth, scale - drop - 1, negative);
  }
  return make(q, scale - drop, negative);
}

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
      if (x <= u128_max - y) {
        const u128 sum = x + y;
        if (sum < mantissa_limit) {
          return make(sum, scale, a_negative);
        }
        return reduce_to_fit(sum, scale, a_negative);
      }
    } else {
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

[[gnu::noinline]] DecimalOpResult add_general(DecimalNumber a, DecimalNumber b, bool subtract) {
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

// Two non-zero operands below 2^64 whose scales differ by at most 19 digits
// and whose exact sum fits: the common case, kept free of the wide path.
inline DecimalOpResult add_signed(DecimalNumber a, DecimalNumber b, bool subtract) {
  const u128 x0 = a.mantissa();
  const u128 y0 = b.mantissa();
  const std::uint32_t sa = a.scale();
  const std::uint32_t sb = b.scale();
  const std::uint32_t scale = sa > sb ? sa : sb;
  if (((x0 | y0) >> 64) == 0 && x0 != 0 && y0 != 0 && scale - sa <= 19 && scale - sb <= 19) {
    const u128 x = u128{static_cast<u64>(x0)} * pow10_u64(scale - sa);
    const u128 y = u128{static_cast<u64>(y0)} * pow10_u64(scale - sb);
    const bool a_negative = a.is_negative();
    const bool b_negative = b.is_negative() != subtract;
    if (a_negative == b_negative) {
      const u128 sum = x + y;
      if (sum < mantissa_limit) {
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

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of v right to left ending at end; returns the new start.
char* write_u64_backwards(u64 v, char* end) {
  while (v >= 100) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = digit_pairs[pair];
    end[1] = digit_pairs[pair + 1];
  }
  if (v >= 10) {
    const auto pair = static_cast<std::size_t>(v) * 2;
    end -= 2;
    end[0] = digit_pairs[pair];
    end[1] = digit_pairs[pair + 1];
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The digits of a mantissa into a 29-character buffer; returns the count.
std::size_t mantissa_digits(u128 m, char (&buffer)[29]) {
  char* const end = buffer + sizeof buffer;
  char* start;
  if ((m >> 64) == 0) {
    start = write_u64_backwards(static_cast<u64>(m), end);
  } else {
    u64 low;
    const u64 high =
        div_step(static_cast<u64>(m >> 64), static_cast<u64>(m), pow10_divisors[19], low);
    char* const mid = end - 19;
    start = write_u64_backwards(low, end);
    while (start > mid) {
      *--start = '0';
    }
    start = write_u64_backwards(high, mid);
  }
  const auto count = static_cast<std::size_t>(end - start);
  for (std::size_t i = 0; i < count; ++i) {
    buffer[i] = start[i];
  }
  return count;
}

[[gnu::noinline]] DecimalOpResult mul_general(DecimalNumber a, DecimalNumber b) {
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

namespace {

// Up to 19 characters hold at most 19 digits, which fit 64 bits, and at
// most 18 fraction digits, so nothing is rounded: the common literal needs
// one pass with no checks of range.
constexpr std::size_t short_literal_chars = 19;

std::optional<DecimalNumber> parse_short_literal(std::string_view text) noexcept {
  u64 mantissa = 0;
  std::size_t point = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && point == std::string_view::npos) {
      point = i;
    } else if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (point == std::string_view::npos) {
    return text.empty() ? std::nullopt
                        : std::optional{DecimalNumber::from_parts_unchecked(mantissa, 0, false)};
  }
  if (text.size() == 1) {
    return std::nullopt;
  }
  const auto scale = static_cast<std::uint32_t>(text.size() - point - 1);
  return DecimalNumber::from_parts_unchecked(mantissa, scale, false);
}

}  // namespace

std::optional<DecimalNumber> decimal_parse(std::string_view text) noexcept {
  if (text.size() <= short_literal_chars) {
    return parse_short_literal(text);
  }
  constexpr u128 max_tenth = DecimalNumber::max_mantissa / 10;
  constexpr unsigned max_last_digit = static_cast<unsigned>(DecimalNumber::max_mantissa % 10);
  u64 small = 0;
  u128 m = 0;
  unsigned taken = 0;  // significant digits held in `small`
  bool wide = false;
  std::uint32_t scale = 0;
  bool point = false;
  bool any_digit = false;
  bool cut = false;
  for (const char c : text) {
    if (c == '.') {
      if (point) {
        return std::nullopt;
      }
      point = true;
      continue;
    }
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    any_digit = true;
    if (cut) {
      continue;
    }
    const auto d = static_cast<unsigned>(c - '0');
    if (point && scale == DecimalNumber::max_scale) {
      cut = true;
    } else if (!wide && taken < 19) {
      small = small * 10 + d;
      if (small != 0) {
        ++taken;
      }
    } else {
      if (!wide) {
        m = small;
        wide = true;
      }
      if (m < max_tenth || (m == max_tenth && d <= max_last_digit)) {
        m = m * 10 + d;
      } else if (!point) {
        return std::nullopt;
      } else {
        cut = true;
      }
    }
    if (cut) {
      if (d >= 5) {
        if (!wide) {
          m = small;
          wide = true;
        }
        ++m;
        if (m == mantissa_limit) {
          if (scale == 0) {
            return std::nullopt;
          }
          m = raised_limit_tenth;
          --scale;
        }
      }
      continue;
    }
    if (point) {
      ++scale;
    }
  }
  if (!any_digit) {
    return std::nullopt;
  }
  if (!wide) {
    m = small;
  }
  return DecimalNumber::from_parts_unchecked(m, scale, false);
}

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
  const int room = static_cast<int>(bit_length(y)) + 95 - static_cast<int>(bit_length(x));
  int extra = room > 0 ? (room * 1232) >> 12 : 0;
  Wide numerator = Wide::from(x);
  if (extra >= extra_cap) {
    extra = extra_cap;
    numerator.mul_pow10(static_cast<unsigned>(extra));
  } else {
    numerator.mul_pow10(static_cast<unsigned>(extra));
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
  if (scale < 0) {
    return DecimalError::Overflow;
  }
  const auto [quotient, remainder] = div_wide(numerator, y);
  u128 q = quotient;
  const u128 twice = remainder << 1;
  if (twice > y || (twice == y && (q & 1) != 0)) {
    ++q;
  }
  auto result_scale = static_cast<std::uint32_t>(scale);
  if (q == mantissa_limit) {
    if (result_scale == 0) {
      return DecimalError::Overflow;
    }
    q = raised_limit_tenth;
    --result_scale;
  }
  return strip_zeros(q, result_scale, negative);
}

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
  return a.is_negative() ? 0 <=> magnitude : magnitude;
}

DecimalNumber decimal_round_to_places(DecimalNumber value, std::uint32_t places,
                                      RoundingStrategy strategy) noexcept {
  const std::uint32_t scale = value.scale();
  if (places >= scale) {
    return value;
  }
  const bool negative = value.is_negative();
  if (value.is_zero()) {
    return DecimalNumber::from_parts_unchecked(0, places, negative);
  }
  const std::uint32_t drop = scale - places;
  const u128 m = value.mantissa();
  u128 q;
  u128 r;
  if ((m >> 64) == 0 && drop <= 19) {
    const auto small = static_cast<u64>(m);
    const u64 p = pow10_u64(drop);
    q = small / p;
    r = small % p;
  } else {
    q = divmod_pow10(m, drop, r);
  }
  bool up = false;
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
  return make(q + (up ? 1 : 0), places, negative);
}

DecimalNumber decimal_normalize(DecimalNumber value) noexcept {
  return strip_zeros(value.mantissa(), value.scale(), value.is_negative());
}

std::size_t decimal_fmt_to(DecimalNumber value, char* out) noexcept {
  char digits[29];
  const std::size_t count = mantissa_digits(value.mantissa(), digits);
  const std::size_t scale = value.scale();
  char* p = out;
  if (value.is_negative()) {
    *p++ = '-';
  }
  if (scale == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      *p++ = digits[i];
    }
  } else if (count > scale) {
    const std::size_t whole = count - scale;
    for (std::size_t i = 0; i < whole; ++i) {
      *p++ = digits[i];
    }
    *p++ = '.';
    for (std::size_t i = whole; i < count; ++i) {
      *p++ = digits[i];
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (std::size_t i = count; i < scale; ++i) {
      *p++ = '0';
    }
    for (std::size_t i = 0; i < count; ++i) {
      *p++ = digits[i];
    }
  }
  return static_cast<std::size_t>(p - out);
}

std::string decimal_fmt(DecimalNumber value) {
  char buffer[decimal_fmt_max_chars];
  return std::string(buffer, decimal_fmt_to(value, buffer));
}

std::optional<DecimalNumber> decimal_from_double(double value) noexcept {
  const auto bits = std::bit_cast<u64>(value);
  const bool negative = (bits >> 63) != 0;
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  const u64 fraction = bits & ((u64{1} << 52) - 1);
  if (biased == 0x7ff) {
    return std::nullopt;
  }
  u64 significand = biased == 0 ? fraction : fraction | (u64{1} << 52);
  const int k = biased == 0 ? 1074 : 1075 - biased;
  if (significand == 0) {
    return DecimalNumber::from_parts_unchecked(0, 0, negative);
  }
  if (k <= 0) {
    // An integer: exact when it fits 96 bits.
    if (static_cast<int>(bit_length(significand)) - k > 96) {
      return std::nullopt;
    }
    return DecimalNumber::from_parts_unchecked(u128{significand} << -k, 0, negative);
  }
  // value = m * 5^k * 10^-k: work off the factors of five one at a time.
  constexpr u128 five_limit = DecimalNumber::max_mantissa / 5;
  u128 m = significand;
  int digits = k;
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

std::ostream& operator<<(std::ostream& out, const DecimalNumber& value) {
  char buffer[decimal_fmt_max_chars];
  return out.write(buffer, static_cast<std::streamsize>(decimal_fmt_to(value, buffer)));
}

std::ostream& operator<<(std::ostream& out, DecimalError error) {
  return out << (error == DecimalError::Overflow ? "Overflow" : "DivisionByZero");
}

std::ostream& operator<<(std::ostream& out, const DecimalOpResult& result) {
  if (result) {
    return out << *result << " (scale " << result->scale() << ")";
  }
  return out << result.error();
}

}  // namespace quillsum::notebook
