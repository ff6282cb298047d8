/*
 * Turns decimal numbers and tagged values into result text under a user format.
 * append_decimal_text rounds first, then splits the rounded magnitude into whole and fraction
 * digit strings. A mantissa that fits 64 bits goes through a local digit loop; a wider one goes
 * through decimal_fmt_to on the normalized magnitude. The sign, grouped whole digits, decimal
 * separator and fraction are then built in a fixed stack array and appended to the string in one
 * call. append_value_text chooses the layout by kind and unit, and format_decimal and format_value
 * wrap the append functions around a fresh string.
 */
#include "notebook/result_format.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quillsum::notebook {

namespace {

// The digits of a rounded magnitude: at least one whole digit, and the
// fraction without trailing zeros.
struct DigitTexts {
  std::string_view whole;
  std::string_view fraction;
};

// Room for either path's digits: 29 whole digits or "0" and 28 fraction digits.
using DigitBuffer = std::array<char, decimal_fmt_max_chars + 2>;

// A mantissa below 2^64, the common case, takes divisions by the constant 10.
DigitTexts small_magnitude_digits(std::uint64_t mantissa, std::uint32_t scale,
                                  DigitBuffer& buffer) noexcept {
  // Trailing fraction zeros are dropped by shrinking mantissa and scale together, so 1500 at scale
  // 2 becomes 15 at scale 0. Zeros in the whole part stay, because the loop stops once scale
  // reaches 0.
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  char* const end = buffer.data() + buffer.size();
  char* p = end;
  // Digits are written backward from the end of the buffer, and the do-while writes at least one,
  // so a zero mantissa gives "0".
  do {
    *--p = static_cast<char>('0' + mantissa % 10);
    mantissa /= 10;
  } while (mantissa != 0);
  // Pads on the left to scale+1 digits so there is always a whole digit: mantissa 5 at scale 3
  // becomes "0005", which splits into whole "0" and fraction "005".
  while (static_cast<std::size_t>(end - p) < std::size_t{scale} + 1) {
    *--p = '0';
  }
  const auto count = static_cast<std::size_t>(end - p);
  return {std::string_view(p, count - scale), std::string_view(end - scale, scale)};
}

// With no point in the text, the whole text is the whole digits and the fraction is empty.
DigitTexts wide_magnitude_digits(DecimalNumber magnitude, DigitBuffer& buffer) noexcept {
  const std::string_view s(buffer.data(),
                           decimal_fmt_to(decimal_normalize(magnitude), buffer.data()));
  const std::size_t point = s.find('.');
  return {s.substr(0, point),
          point == std::string_view::npos ? std::string_view{} : s.substr(point + 1)};
}

}  // namespace

void append_decimal_text(std::string& text, DecimalNumber value,
                         const NotebookResultFormat& format) {
  const DecimalNumber rounded = decimal_round_to_places(value, format.maximum_fraction_digits,
                                                        rounding_strategy(format.rounding_mode));
  const bool negative = rounded.is_negative();
  DigitBuffer digits;
  // The wide path is handed a non-negative copy of the rounded value, so its text has no sign. The
  // sign is written separately below.
  const DigitTexts parts =
      (rounded.mantissa() >> 64) == 0
          ? small_magnitude_digits(static_cast<std::uint64_t>(rounded.mantissa()), rounded.scale(),
                                   digits)
          : wide_magnitude_digits(
                DecimalNumber::from_parts_unchecked(rounded.mantissa(), rounded.scale(), false),
                digits);

  // Sign, 29 digits with 9 separators, the point and 28 digits at most.
  std::array<char, 1 + 29 + 9 + 1 + 28> out;
  char* p = out.data();
  if (negative) {
    *p++ = '-';
  }
  // Any grouping other than Comma uses a space; `grouped` decides whether a separator is written
  // at all.
  const char group = format.thousand_separator == ThousandSeparator::Comma ? ',' : ' ';
  const bool grouped = format.thousand_separator != ThousandSeparator::None;
  const std::string_view whole = parts.whole;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A separator goes before digit i when the count of digits from i to the end is a multiple of
    // three. For "1234567" (size 7) that happens at i=1 (6 left) and i=4 (3 left), giving
    // 1,234,567.
    if (grouped && i > 0 && (whole.size() - i) % 3 == 0) {
      *p++ = group;
    }
    *p++ = whole[i];
  }
  // The separator appears only with a fraction left after trimming, so 12.00 prints as "12".
  if (!parts.fraction.empty()) {
    *p++ = format.decimal_separator == DecimalSeparator::Comma ? ',' : '.';
    p = std::copy(parts.fraction.begin(), parts.fraction.end(), p);
  }
  text.append(out.data(), static_cast<std::size_t>(p - out.data()));
}

std::string format_decimal(DecimalNumber value, const NotebookResultFormat& format) {
  std::string text;
  append_decimal_text(text, value, format);
  return text;
}

Result<void, DecimalError> append_value_text(std::string& text, const Value& value,
                                             const NotebookResultFormat& format) {
  switch (value.kind) {
    case ValueKind::Number:
      append_decimal_text(text, value.amount, format);
      return {};
    case ValueKind::Percent: {
      // The stored fraction times 100 is the figure, so 0.5 prints as "50%". On overflow,
      // QUILLSUM_TRY returns before anything is appended, leaving text unchanged.
      const DecimalNumber figure =
          QUILLSUM_TRY(decimal_try_mul(value.amount, DecimalNumber::from_integer(100)));
      append_decimal_text(text, figure, format);
      text.push_back('%');
      return {};
    }
    case ValueKind::Quantity:
      break;
  }
  // Non-currency units follow the amount directly ("5kg"). The euro follows after a space ("5 €").
  // Other currencies come before the amount, so a negative dollar amount reads "$-5".
  const std::string_view name = unit_name(value.unit);
  if (value.unit.category != UnitCategory::Currency) {
    append_decimal_text(text, value.amount, format);
    text.append(name);
  } else if (value.unit == units::euro) {
    append_decimal_text(text, value.amount, format);
    text.push_back(' ');
    text.append(name);
  } else {
    text.append(name);
    append_decimal_text(text, value.amount, format);
  }
  return {};
}

Result<std::string, DecimalError> format_value(const Value& value,
                                               const NotebookResultFormat& format) {
  std::string text;
  QUILLSUM_TRY(append_value_text(text, value, format));
  return text;
}

}  // namespace quillsum::notebook
