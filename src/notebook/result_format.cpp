#include "notebook/result_format.h"

namespace quillsum::notebook {

void append_decimal_text(std::string& text, DecimalNumber value,
                         const NotebookResultFormat& format) {
  const DecimalNumber rounded = decimal_round_to_places(value, format.maximum_fraction_digits,
                                                        rounding_strategy(format.rounding_mode));
  const bool negative = rounded.is_negative();
  const DecimalNumber magnitude = decimal_normalize(
      DecimalNumber::from_parts_unchecked(rounded.mantissa(), rounded.scale(), false));
  char digits[decimal_fmt_max_chars];
  const std::string_view s(digits, decimal_fmt_to(magnitude, digits));

  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  if (fraction.size() > format.maximum_fraction_digits) {
    fraction = fraction.substr(0, format.maximum_fraction_digits);
  }
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.remove_suffix(1);
  }

  const char group = format.thousand_separator == ThousandSeparator::Comma ? ',' : ' ';
  const bool grouped = format.thousand_separator != ThousandSeparator::None;
  text.reserve(text.size() + 1 + whole.size() + whole.size() / 3 + 1 + fraction.size());
  if (negative) {
    text.push_back('-');
  }
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const std::size_t after = whole.size() - i;
    if (grouped && i > 0 && after % 3 == 0) {
      text.push_back(group);
    }
    text.push_back(whole[i]);
  }
  if (!fraction.empty()) {
    text.push_back(format.decimal_separator == DecimalSeparator::Comma ? ',' : '.');
    text.append(fraction);
  }
}

std::string format_decimal(DecimalNumber value, const NotebookResultFormat& format) {
  std::string text;
  append_decimal_text(text, value, format);
  return text;
}

bool append_value_text(std::string& text, const Value& value, const NotebookResultFormat& format) {
  switch (value.kind) {
    case ValueKind::Number:
      append_decimal_text(text, value.amount, format);
      return true;
    case ValueKind::Percent: {
      const DecimalOpResult figure =
          decimal_try_mul(value.amount, DecimalNumber::from_integer(100));
      if (!figure) {
        return false;
      }
      append_decimal_text(text, *figure, format);
      text.push_back('%');
      return true;
    }
    case ValueKind::Quantity:
      break;
  }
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
  return true;
}

std::optional<std::string> format_value(const Value& value, const NotebookResultFormat& format) {
  std::string text;
  if (!append_value_text(text, value, format)) {
    return std::nullopt;
  }
  return text;
}

}  // namespace quillsum::notebook
