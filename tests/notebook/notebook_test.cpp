/*
 * End-to-end tests of evaluate_document and evaluate_notebook. The document is split on line
 * feeds, each line is classified as empty, comment, expression, assignment or error, and variables
 * carry down to later lines. A parameterised table covers splitting, carriage returns, comments,
 * assignment order and which failures stay hidden on the line being typed. Separate tests check
 * the kept source text, the ordering and sharing of available_variables, result formatting, an
 * overflow confined to one line, and the watch callback that sees each line and can end the run.
 */
#include "notebook/notebook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "line_expectations.h"
#include "notebook/evaluator.h"

namespace quillsum::notebook {
namespace {

using namespace run_test;

class NotebookRunCases : public testing::TestWithParam<Case> {};

TEST_P(NotebookRunCases, GivesTheExpectedLines) {
  expect_lines(GetParam());
}

// N line feeds give N+1 lines, and "" gives none. With active_line absent, a last line without a
// final feed counts as being typed. Its failures for input that is merely incomplete (missing
// operand, unit, percent or bracket) are hidden. Failures that more typing cannot mend, such as an
// unexpected token or character, an invalid number or division by 0, are shown. An active_line at
// or past the line count acts as absent. A failed or hidden assignment defines nothing, so later
// uses fail with the name as message.
INSTANTIATE_TEST_SUITE_P(
    LinesAndOutcomes, NotebookRunCases,
    testing::Values(
        Case{"EmptyDocument", "", std::nullopt, {}},
        Case{"OneLineFeed", "\n", std::nullopt, {empty(), empty()}},
        Case{"AssignmentThenUse", "x = 5\nx * 2", std::nullopt, {assigned("x", "5"), value("10")}},
        Case{"ReassignmentReadsEarlierValue",
             "x = 1\nx = x + 1\nx",
             std::nullopt,
             {assigned("x", "1"), assigned("x", "2"), value("2")}},
        Case{"SelfReferenceBeforeAssignment", "x = x + 1\n", std::nullopt, {error("x"), empty()}},
        Case{"FailedAssignmentAssignsNothing",
             "y = foo\ny\n",
             std::nullopt,
             {error("foo"), error("y"), empty()}},
        Case{"CommentAndEmptyLines",
             "# heading\n\n1 + 1 // two\n   \n// end",
             std::nullopt,
             {comment(), empty(), value("2"), empty(), comment()}},
        Case{"CarriageReturnsAreTrimmedFromCode",
             "1 + 1\r\n2\r\n3",
             std::nullopt,
             {value("2"), value("2"), value("3")}},
        Case{"UnfinishedLastLineIsHidden", "5\n1 +", std::nullopt, {value("5"), hidden()}},
        Case{"FinalLineFeedEndsTheTyping",
             "5\n1 +\n",
             std::nullopt,
             {value("5"), error("Expected an expression"), empty()}},
        Case{"ActiveLineIsTheOneBeingTyped",
             "1 +\n1 +",
             0u,
             {hidden(), error("Expected an expression")}},
        Case{"ActiveLineEqualToCountActsAsAbsent",
             "1 +\n1 +",
             2u,
             {error("Expected an expression"), hidden()}},
        Case{"ActiveLineBeyondCountActsAsAbsent",
             "1 +\n1 +\n",
             7u,
             {error("Expected an expression"), error("Expected an expression"), empty()}},
        Case{"ActiveLineTypedDespiteFinalLineFeed", "1 +\n", 0u, {hidden(), empty()}},
        Case{"HiddenAssignmentIsAnExpressionAndAssignsNothing",
             "total = subt\ntotal",
             0u,
             {hidden(), error("total")}},
        Case{"TypedAssignmentWithoutExpression", "x =", std::nullopt, {hidden()}},
        Case{"TypedAsWithoutPercent", "5 as", std::nullopt, {hidden()}},
        Case{"TypedInWithoutUnit", "2kg in", std::nullopt, {hidden()}},
        Case{"TypedOpenBracket", "(1 + 2", std::nullopt, {hidden()}},
        Case{"TypedRealUnexpectedTokenIsShown", "5 6", std::nullopt, {error("6")}},
        Case{"TypedUnexpectedCharIsShown", "5 & 6", std::nullopt, {error("&")}},
        Case{"TypedInvalidNumberIsShown",
             "79228162514264337593543950336",
             std::nullopt,
             {error("79228162514264337593543950336")}},
        Case{"TypedOtherEvaluationErrorIsShown", "1/0", std::nullopt, {error("Division by 0")}},
        Case{"ErrorLineLeavesTheRunGoing",
             "2kg * 3kg\n4",
             std::nullopt,
             {error("kg\xc2\xb2 not supported"), value("4")}},
        Case{"UnitsCurrenciesAndPercentages",
             "price = $12.50\nprice * 3\n5kg in g\n20% of 50\n100 + 10%\n12\xe2\x82\xac",
             std::nullopt,
             {assigned("price", "$12.5"), value("$37.5"), value("5000g"), value("10"), value("110"),
              value("12 \xe2\x82\xac")}}));

TEST(NotebookRun, SourceIsTheWholeLineWithCommentAndCarriageReturn) {
  // Passing {} as the format gives the default NotebookResultFormat.
  const auto lines = evaluate_document("  x = 1 # one\r\n\t2\n", std::nullopt, {});
  ASSERT_EQ(lines.size(), 3u);
  // source keeps leading whitespace, the trailing comment and the '\r'. Only the '\n' split
  // removes anything.
  EXPECT_EQ(lines[0].source, "  x = 1 # one\r");
  EXPECT_EQ(lines[1].source, "\t2");
  // The trailing line feed yields a final line whose source is empty.
  EXPECT_EQ(lines[2].source, "");
}

// Each line lists only the names assigned on lines above it, never its own. Names sort by byte
// value, so "B" (0x42) comes before "_x" (0x5F), which comes before "a" (0x61).
TEST(NotebookRun, AvailableVariablesAreTheNamesAssignedAboveInByteOrder) {
  const auto lines =
      evaluate_document("b = 1\na = 2\nB = 3\nfoo\n_x = 4\na = 5\n1\n", std::nullopt, {});
  using V = std::vector<std::string>;
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].available_variables.to_vector(), V{});
  EXPECT_EQ(lines[1].available_variables.to_vector(), V{"b"});
  EXPECT_EQ(lines[2].available_variables.to_vector(), (V{"a", "b"}));
  // A failing line lists the names all the same and adds none.
  EXPECT_EQ(lines[3].available_variables.to_vector(), (V{"B", "a", "b"}));
  EXPECT_EQ(lines[4].available_variables.to_vector(), (V{"B", "a", "b"}));
  EXPECT_EQ(lines[5].available_variables.to_vector(), (V{"B", "_x", "a", "b"}));
  // Assigning a again lists it once.
  EXPECT_EQ(lines[7].available_variables.to_vector(), (V{"B", "_x", "a", "b"}));
}

TEST(NotebookRun, FailedAndHiddenAssignmentsAreNeverListed) {
  // "y = foo" fails, and "z = 1 +" is not the last line, so its error is shown rather than hidden.
  // "q = bar" is last with no feed, so it is being typed. Only w is ever assigned.
  const auto lines = evaluate_document("y = foo\nz = 1 +\nw = 2\ny\nq = bar", std::nullopt, {});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4].available_variables.to_vector(), std::vector<std::string>{"w"});
  EXPECT_EQ(describe(lines[4].kind), "expression");  // q = bar is being typed
}

// Under the default format, shown with two fraction digits, 1234.5678 gives 1234.57, 2.345 gives
// 2.34 and -0.001 gives 0 with its sign gone.
TEST(NotebookRun, AbsentFormatIsTheDefaultFormat) {
  const std::string document = "1234.5678\n2.345\n-0.001";
  const auto evaluation = evaluate_notebook(document, std::nullopt, std::nullopt);
  ASSERT_EQ(evaluation.lines.size(), 3u);
  EXPECT_EQ(evaluation.lines[0].result_text, "1234.57");
  EXPECT_EQ(evaluation.lines[1].result_text, "2.34");
  EXPECT_EQ(evaluation.lines[2].result_text, "0");

  // Now three digits, rounding Up, a space every thousand and a comma mark: 1234.5678 gives "1
  // 234,568", and -0.001 keeps both its digits and its sign.
  NotebookResultFormat format;
  format.maximum_fraction_digits = 3;
  format.rounding_mode = RoundingMode::Up;
  format.thousand_separator = ThousandSeparator::Space;
  format.decimal_separator = DecimalSeparator::Comma;
  const auto formatted = evaluate_notebook(document, std::nullopt, format);
  EXPECT_EQ(formatted.lines[0].result_text, "1 234,568");
  EXPECT_EQ(formatted.lines[1].result_text, "2,345");
  EXPECT_EQ(formatted.lines[2].result_text, "-0,001");
}

TEST(NotebookRun, PercentageTooLargeToShowFailsOnlyItsLine) {
  // 79228162514264337593543950335 as a percentage of 1 is a fraction whose
  // figure times 100 has no DecimalNumber.
  const auto lines =
      evaluate_document("79228162514264337593543950335 as % of 1\nprev\n2", std::nullopt, {});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(describe(lines[0].kind), "error");
  // The message is the same text eval_error_display gives for Overflow.
  EXPECT_EQ(lines[0].message, eval_error_display(EvalError{eval_error::Overflow{}}));
  // The failing line gave no value: prev is still undefined.
  EXPECT_EQ(lines[1].message, "prev");
  EXPECT_EQ(lines[2].result_text, "2");
}

TEST(NotebookRun, ManyLinesShareTheirNameListUntilANewName) {
  std::string document;
  for (int i = 0; i < 50; ++i) {
    document += "v" + std::to_string(i % 5) + " = " + std::to_string(i) + "\n";
  }
  const auto lines = evaluate_document(document, std::nullopt, {});
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_TRUE(lines[10].available_variables.shares_with(lines[50].available_variables));
  EXPECT_EQ(lines[50].available_variables.to_vector(),
            (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4"}));
  EXPECT_EQ(lines[49].result_text, "49");
}

TEST(NotebookRun, AWatchSeesEveryLineInOrderAndEndsTheRunWhereItSaysSo) {
  const std::string document = "a = 1\nb = 2\nc = 3\nd = 4";
  const auto whole = evaluate_document(document, std::nullopt, {});
  std::vector<std::uint64_t> seen;
  std::vector<std::size_t> to_come;
  // The watch gets each finished line and the number of lines still to come. Returning true lets
  // the run go on.
  const auto watched = evaluate_document(document, std::nullopt, {},
                                         [&](const LineResult& line, std::size_t lines_to_come) {
                                           seen.push_back(line.id);
                                           to_come.push_back(lines_to_come);
                                           return true;
                                         });
  // A watch that always returns true must not change any result.
  EXPECT_EQ(watched, whole);
  EXPECT_THAT(seen, testing::ElementsAre(0u, 1u, 2u, 3u));
  EXPECT_THAT(to_come, testing::ElementsAre(3u, 2u, 1u, 0u));
  const auto ended = evaluate_document(
      document, std::nullopt, {}, [](const LineResult& line, std::size_t) { return line.id < 1; });
  EXPECT_EQ(ended, std::vector<LineResult>(whole.begin(), whole.begin() + 2));
}

}  // namespace
}  // namespace quillsum::notebook
