/*
 * Converts decimal numbers to and from ASCII text. Parsing makes one unchecked pass for texts of
 * at most short_literal_chars characters; longer texts take a checked pass that builds the
 * mantissa in 64 bits, moves to 128 bits when needed, and rounds away digits that do not fit.
 * Formatting writes the mantissa's digits right to left into a 29-character buffer and moves them
 * to its front. It then places the sign, the point and any leading zeros by the scale. decimal_fmt
 * and the number's stream operator both go through decimal_fmt_to on a stack buffer.
 */
#include <ostream>

#include "notebook/decimal.h"
#include "notebook/wide_integer.h"

// Reading and writing the decimal type's text: decimal_parse, decimal_fmt and
// the test output.

namespace quillsum::notebook {

namespace {

using namespace wide_integer;

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of v right to left ending at end; returns the new start.
char* write_u64_backwards(u64 v, char* end) {
  while (v >= 100) {
    // Each pass writes two digits at once: the remainder below 100, doubled, indexes its pair of
    // characters in digit_pairs.
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = digit_pairs[pair];
    end[1] = digit_pairs[pair + 1];
  }
  // A value below 10, 0 included, writes one digit, so a zero mantissa still yields "0".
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
  // A mantissa that fits 64 bits is written directly. A wider one is split by div_step into high
  // and low parts, and the low part is padded with zeros to exactly max_pow10_u64 characters, so
  // inner zeros survive before the high digits go in front.
  if ((m >> 64) == 0) {
    start = write_u64_backwards(static_cast<u64>(m), end);
  } else {
    u64 low;
    const u64 high = div_step(static_cast<u64>(m >> 64), static_cast<u64>(m),
                              pow10_divisors[max_pow10_u64], low);
    char* const mid = end - max_pow10_u64;
    start = write_u64_backwards(low, end);
    while (start > mid) {
      *--start = '0';
    }
    start = write_u64_backwards(high, mid);
  }
  const auto count = static_cast<std::size_t>(end - start);
  // Moves the digits from the buffer's end to its front, so callers read them from index 0.
  for (std::size_t i = 0; i < count; ++i) {
    buffer[i] = start[i];
  }
  return count;
}

// Up to 19 characters hold at most 19 digits, which fit 64 bits, and at
// most 18 fraction digits, so nothing is rounded: the common literal needs
// one pass with no checks of range.
constexpr std::size_t short_literal_chars = 19;

std::optional<DecimalNumber> parse_short_literal(std::string_view text) noexcept {
  u64 mantissa = 0;
  std::size_t point = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A second "." fails the digit test below and rejects the text.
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
  // A point was found, so a one-character text is "." alone; ".5" and "5." pass.
  if (text.size() == 1) {
    return std::nullopt;
  }
  // "12.345" gives mantissa 12345 and point 2, so scale 6 - 2 - 1 = 3.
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
    } else if (!wide && taken < max_pow10_u64) {
      small = small * 10 + d;
      if (small != 0) {
        ++taken;
      }
    } else {
      if (!wide) {
        m = small;
        wide = true;
      }
      // max_tenth is max_mantissa / 10 rounded down, so below it m * 10 + 9 still fits; at it,
      // only digits up to max_mantissa's last digit do.
      if (m < max_tenth || (m == max_tenth && d <= max_last_digit)) {
        m = m * 10 + d;
      } else if (!point) {
        return std::nullopt;
      } else {
        cut = true;
      }
    }
    // Only the first dropped digit decides: 5 or more adds one to the mantissa, and the check at
    // the loop's top skips every later digit, so a dropped "4999" rounds down. A false from
    // carry_past_limit makes the parse absent.
    if (cut) {
      if (d >= 5) {
        if (!wide) {
          m = small;
          wide = true;
        }
        ++m;
        if (!carry_past_limit(m, scale)) {
          return std::nullopt;
        }
      }
      continue;
    }
    // The scale counts only the fraction digits that were kept.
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
    // Mantissa 12345 at scale 2 puts "123" before the point and "45" after it.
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
    // Zeros fill the gap between the digit count and the scale: mantissa 5 at scale 3 writes "0.",
    // then "00", then "5".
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
  // The buffer is sized to the longest text decimal_fmt_to writes.
  char buffer[decimal_fmt_max_chars];
  return std::string(buffer, decimal_fmt_to(value, buffer));
}

std::ostream& operator<<(std::ostream& out, const DecimalNumber& value) {
  char buffer[decimal_fmt_max_chars];
  return out.write(buffer, static_cast<std::streamsize>(decimal_fmt_to(value, buffer)));
}

std::ostream& operator<<(std::ostream& out, DecimalError error) {
  // Any error other than Overflow prints as "DivisionByZero".
  return out << (error == DecimalError::Overflow ? "Overflow" : "DivisionByZero");
}

std::ostream& operator<<(std::ostream& out, const DecimalOpResult& result) {
  if (result) {
    return out << *result << " (scale " << result->scale() << ")";
  }
  // A failed result prints only its error's name.
  return out << result.error();
}

}  // namespace quillsum::notebook
