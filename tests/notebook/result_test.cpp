/*
 * Checks Result<T, E>. A plain value becomes the held value unless it is wrapped by failure(), and
 * a source that converts to both types counts as the value. The held value or error can be moved
 * out, and Result<void, E> starts ok. DecimalOpResult is checked the same way with DecimalNumber
 * and DecimalError.
 */
#include "notebook/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "notebook/decimal.h"

namespace quillsum::notebook {
namespace {

// With T and E both std::string, only the failure() tag makes an error, and equality also compares
// that tag, so "kept" as a value differs from "kept" as a failure.
TEST(Result, AValueOfTheErrorsTypeNeedsTheFailureTagToBeAnError) {
  const Result<std::string, std::string> value = std::string("kept");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "kept");
  EXPECT_EQ(value->size(), 4U);

  const Result<std::string, std::string> failed = failure(std::string("bad"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "bad");
  using Text = Result<std::string, std::string>;
  EXPECT_NE(value, Text(failure(std::string("kept"))));
}

TEST(Result, TakesWhatConvertsToTheValueAsTheValue) {
  // A text converts to both: it is the value.
  const Result<std::string, std::string> text = "12";
  EXPECT_TRUE(text.ok());
  // Only the error accepts a C string here.
  const Result<int, std::string> failed = "no number";
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no number");
}

TEST(Result, MovesAValueOrAnErrorOut) {
  Result<std::unique_ptr<int>, std::string> owned = std::make_unique<int>(7);
  const std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 7);

  // Here only the error type accepts a unique_ptr, so it becomes the error; error() on an rvalue
  // hands ownership out.
  Result<int, std::unique_ptr<int>> failed = std::make_unique<int>(3);
  EXPECT_EQ(*std::move(failed).error(), 3);
}

TEST(Result, AStepWithoutAValueIsOkUntilGivenAnError) {
  const Result<void, std::string> done{};
  EXPECT_TRUE(done.ok());
  const Result<void, std::string> failed = std::string("stopped");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "stopped");
}

TEST(Result, ADecimalResultKeepsItsErrorInTheNumbersSpareByte) {
  const DecimalOpResult value = DecimalNumber::from_integer(-5);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, DecimalNumber::from_integer(-5));
  EXPECT_TRUE(value->is_negative());
  for (const DecimalError error : {DecimalError::Overflow, DecimalError::DivisionByZero}) {
    // A bare DecimalError converts to a failed result, which equals one built through failure().
    const DecimalOpResult failed = error;
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), error);
    EXPECT_EQ(DecimalOpResult(failure(error)), failed);
  }
}

}  // namespace
}  // namespace quillsum::notebook
