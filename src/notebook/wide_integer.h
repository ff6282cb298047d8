#pragma once

// The unsigned integer arithmetic under the decimal type: powers of ten,
// division by them through reciprocals, and exact intermediates of up to 256
// bits. Everything is inline: the decimal steps are short, and a call into
// another file on their common path would cost more than the step.

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>

#include "notebook/decimal.h"

namespace quillsum::notebook::wide_integer {

using u64 = std::uint64_t;

inline constexpr unsigned mantissa_bits = DecimalNumber::mantissa_bits;
inline constexpr u128 mantissa_limit = u128{1} << mantissa_bits;
inline constexpr u128 u128_max = ~u128{0};
// The most digits d with 10^d within 64 bits.
inline constexpr unsigned max_pow10_u64 = 19;
// What a mantissa that rounded up to 2^96 becomes with one digit fewer: 2^96 / 10, rounded up.
inline constexpr u128 raised_limit_tenth = mantissa_limit / 10 + 1;

// A mantissa that rounded up to 2^96 takes one digit fewer: the exact value
// was at least 2^96 - 1/2, so one digit fewer rounds up to 2^96 / 10. False
// when the scale has no digit left to give (an overflow).
constexpr bool carry_past_limit(u128& mantissa, std::uint32_t& scale) noexcept {
  if (mantissa != mantissa_limit) {
    return true;
  }
  if (scale == 0) {
    return false;
  }
  mantissa = raised_limit_tenth;
  --scale;
  return true;
}

constexpr std::array<u128, 39> make_pow10() {
  std::array<u128, 39> table{};
  u128 value = 1;
  for (auto& entry : table) {
    entry = value;
    value *= 10;
  }
  return table;
}
inline constexpr std::array<u128, 39> pow10 = make_pow10();

// The largest x with x * 10^d still inside 128 bits.
constexpr std::array<u128, 39> make_mul_limits() {
  std::array<u128, 39> table{};
  for (std::size_t d = 0; d < table.size(); ++d) {
    table[d] = u128_max / pow10[d];
  }
  return table;
}
inline constexpr std::array<u128, 39> mul_limits = make_mul_limits();

constexpr u64 pow10_u64(unsigned digits) {
  return static_cast<u64>(pow10[digits]);
}

// The most decimal digits that `bits` bits surely hold, floor(bits * log10 2),
// with log10 2 taken as 1232 / 4096 (0.30078, just below 0.30103) so that
// the count never overshoots: a caller that must drop or add digits starts
// from it and steps up one digit at a time.
constexpr unsigned decimal_digits_in_bits(unsigned bits) noexcept {
  return (bits * 1232U) >> 12;
}
static_assert([] {
  for (unsigned bits = 1; bits < 128; ++bits) {
    if (pow10[decimal_digits_in_bits(bits)] > (u128{1} << bits)) {
      return false;
    }
  }
  return true;
}());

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

// Division by 10^k (k = 1 to max_pow10_u64) through a precomputed reciprocal of the
// normalised divisor, which is several times faster than the divide
// instruction on these machines.
struct Pow10Divisor {
  u64 normalized = 0;
  u64 reciprocal = 0;
  unsigned shift = 0;
};

constexpr std::array<Pow10Divisor, max_pow10_u64 + 1> make_pow10_divisors() {
  std::array<Pow10Divisor, max_pow10_u64 + 1> table{};
  for (unsigned k = 1; k < table.size(); ++k) {
    const auto d = static_cast<u64>(pow10[k]);
    const auto shift = static_cast<unsigned>(std::countl_zero(d));
    const u64 normalized = d << shift;
    table[k] = {normalized, static_cast<u64>(u128_max / normalized), shift};
  }
  return table;
}
inline constexpr std::array<Pow10Divisor, max_pow10_u64 + 1> pow10_divisors = make_pow10_divisors();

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

// Divides the little-endian limbs in place by 10^k (1 <= k <= max_pow10_u64); returns the
// remainder.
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
  if (k <= max_pow10_u64) {
    remainder = divmod_pow10(w, k);
  } else {
    const unsigned low_digits = k - max_pow10_u64;
    const u64 low = divmod_pow10(w, low_digits);
    const u64 high = divmod_pow10(w, max_pow10_u64);
    remainder = u128{high} * pow10_u64(low_digits) + low;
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
    while (digits > max_pow10_u64) {
      mul_u64(pow10_u64(max_pow10_u64));
      digits -= max_pow10_u64;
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
inline Wide mul_wide(u128 a, u128 b) {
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
inline QuotientRemainder div_wide(const Wide& n, u128 d) {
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

}  // namespace quillsum::notebook::wide_integer
