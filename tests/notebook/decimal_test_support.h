#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "notebook/decimal.h"

namespace quillsum::notebook::testing {

// A decimal from text as the tests write it: an optional "-" (which sets the
// sign flag, so "-0" is the negative zero) and a literal for decimal_parse.
inline DecimalNumber dec(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) {
    text.remove_prefix(1);
  }
  const std::optional<DecimalNumber> parsed = decimal_parse(text);
  if (!parsed) {
    ADD_FAILURE() << "test literal does not parse: " << text;
    return DecimalNumber{};
  }
  return negative ? decimal_negate(*parsed) : *parsed;
}

// decimal_fmt's text identifies sign flag, digits and scale, so it serves
// as the expected form of a result; errors are written by name.
inline std::string describe(const DecimalOpResult& result) {
  if (result) {
    return decimal_fmt(*result);
  }
  return result.error() == DecimalError::Overflow ? "Overflow" : "DivisionByZero";
}

}  // namespace quillsum::notebook::testing
