/*
 * Calls handle_invoke the way the host does, and a responder collects the answer into an Outcome.
 * The tests check which command names are taken, how evaluate_notebook's arguments decode and
 * which bad argument is named first. They also cover read_result_format's faults and their order,
 * exact enum name lookup, and the separate size bounds on the full reply and on the page's compact
 * reply. The last test checks ReplySizer against write_notebook_evaluation line by line.
 */
#include "command_bridge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lib.h"
#include "page_reply_writer.h"
#include "reply_writer.h"
#include "request_reader.h"

namespace quillsum {
namespace {

using nlohmann::json;
using notebook::DecimalSeparator;
using notebook::NotebookResultFormat;
using notebook::RoundingMode;
using notebook::ThousandSeparator;

// Stays at handled false with neither reply nor error when the command is not taken; otherwise the
// responder fills exactly one of reply and error.
struct Outcome {
  bool handled = false;
  std::optional<std::string> reply;
  std::optional<json> error;
};

// The limits default to the real bounds, and the bound tests pass smaller ones to reach the
// failures without huge documents.
Outcome invoke(std::string command, zenvel::InvokeBody body,
               std::size_t reply_limit = max_reply_bytes,
               std::size_t page_reply_limit = max_page_reply_bytes) {
  Outcome outcome;
  // The empty braces leave the responder slot for the next statement to fill; the caller is the
  // main window, as the host would send.
  zenvel::Invoke call{std::move(command), std::move(body), {}, {"main", "main"}};
  call.responder = zenvel::InvokeResponder([&outcome](zenvel::InvokeAnswer answer) {
    if (auto* ok = std::get_if<zenvel::InvokeOk>(&answer)) {
      outcome.reply = std::move(ok->json);
    } else {
      outcome.error = std::move(std::get<zenvel::InvokeErr>(answer).error);
    }
  });
  // The outcome is read right after this returns, so every test expects the answer to have arrived
  // before then.
  outcome.handled = handle_invoke(call, reply_limit, page_reply_limit);
  return outcome;
}

// json::parse throws on malformed text, so each argument text in these tests must itself be valid
// JSON.
Outcome invoke_text(std::string_view arguments) {
  return invoke("evaluate_notebook", json::parse(arguments));
}

// The start of every argument error, with the argument name in backticks.
std::string error_prefix(std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `evaluate_notebook`: ";
}

// A case change, a trailing space, an empty name and a plugin-style name are all turned down
// without any answer, so another handler may take them.
TEST(HandleInvoke, TakesOnlyEvaluateNotebookByItsExactName) {
  for (const char* name :
       {"Evaluate_notebook", "evaluate_notebook ", "evaluate_Notebook", "", "plugin:fs|read"}) {
    SCOPED_TRACE(name);
    const auto outcome = invoke(name, json{{"document", "1"}});
    EXPECT_FALSE(outcome.handled);
    EXPECT_FALSE(outcome.reply.has_value());
    EXPECT_FALSE(outcome.error.has_value());
  }
}

// No text gives no lines, not one empty line.
TEST(HandleInvoke, EmptyDocumentGivesNoLines) {
  EXPECT_EQ(invoke_text(R"({"document": ""})").reply, R"({"lines":[]})");
}

// Under the default format 10/3 shows two fraction digits, 3.33, while 1+1 shows 2 with no
// trailing zeros.
TEST(HandleInvoke, DocumentAloneEvaluatesUnderTheDefaults) {
  const auto outcome = invoke_text(R"({"document": "1+1\n10/3"})");
  ASSERT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.reply,
            R"({"lines":[{"id":0,"lineNumber":1,"source":"1+1","kind":{"type":"expression"},)"
            R"("resultText":"2","message":null,"availableVariables":[]},)"
            R"({"id":1,"lineNumber":2,"source":"10/3","kind":{"type":"expression"},)"
            R"("resultText":"3.33","message":null,"availableVariables":[]}]})");
}

// An argument text and what the call gives: a reply whose first line shows
// `first_result`, or an error naming `key` whose description holds `description`.
struct DecodingCase {
  const char* arguments;
  std::optional<std::string> first_result;
  // Left null in a replies() case, where first_result is set instead.
  const char* key = nullptr;
  const char* description = nullptr;
};

std::ostream& operator<<(std::ostream& out, const DecodingCase& c) {
  return out << c.arguments;
}

DecodingCase replies(const char* arguments, std::string first_result) {
  return {arguments, std::move(first_result)};
}
DecodingCase fails(const char* arguments, const char* key, const char* description) {
  return {arguments, std::nullopt, key, description};
}

class Decoding : public testing::TestWithParam<DecodingCase> {};

// evaluate_notebook is always handled, even when its arguments fail; the fault comes back as an
// error answer.
TEST_P(Decoding, RepliesOrNamesTheFirstBadArgument) {
  const auto& c = GetParam();
  const auto outcome = invoke_text(c.arguments);
  ASSERT_TRUE(outcome.handled);
  if (c.first_result) {
    // The streamed text is built only when the assertion fails, to show the unexpected error.
    ASSERT_TRUE(outcome.reply.has_value()) << outcome.error->dump();
    const auto reply = json::parse(*outcome.reply);
    EXPECT_EQ(reply["lines"][0]["resultText"], *c.first_result);
    return;
  }
  ASSERT_TRUE(outcome.error.has_value()) << *outcome.reply;
  ASSERT_TRUE(outcome.error->is_string());
  const auto& text = outcome.error->get_ref<const std::string&>();
  // The prefix proves the right argument is named, and the fragment proves why; the whole text is
  // not compared so that wording outside the fragment can change.
  EXPECT_TRUE(text.starts_with(error_prefix(c.key))) << text;
  EXPECT_NE(text.find(c.description), std::string::npos) << text;
}

// The document's only line, 1 +, shows whether it counts as being typed, and
// 1234.5678 shows the format.
INSTANTIATE_TEST_SUITE_P(
    ArgumentTexts, Decoding,
    testing::Values(
        replies(R"({"document": "1234.5678", "activeLineIndex": null, "resultFormat": null})",
                "1234.57"),
        replies(R"({"document": "1234.5678", "activeLineIndex": 4294967295})", "1234.57"),
        replies(R"({"document": "1234.5678", "activeLineIndex": 0, "extra": [1, {}]})", "1234.57"),
        replies(
            R"({"document": "1234.5678", "resultFormat": {"roundingMode": "down", "thousandSeparator": "comma"}})",
            "1,234.56"),
        replies(R"({"document": "1234.5678", "resultFormat": [3, "up", "space", "comma"]})",
                "1 234,568"),
        fails(R"({"document": "1", "activeLineIndex": -1})", "activeLineIndex",
              "invalid value: integer `-1`"),
        fails(R"({"document": "1", "activeLineIndex": 4294967296})", "activeLineIndex",
              "invalid value"),
        fails(R"({"document": "1", "activeLineIndex": 3.0})", "activeLineIndex",
              "invalid type: floating point"),
        fails(R"({"document": "1", "activeLineIndex": 3e0})", "activeLineIndex", "invalid type"),
        fails(R"({"document": "1", "activeLineIndex": "3"})", "activeLineIndex",
              "invalid type: string \"3\""),
        fails(R"({"document": "1", "activeLineIndex": true})", "activeLineIndex",
              "unsigned 32-bit integer"),
        fails(R"({"document": "1", "activeLineIndex": [0]})", "activeLineIndex",
              "invalid type: sequence"),
        fails(R"({"document": "1", "activeLineIndex": {}})", "activeLineIndex",
              "invalid type: map"),
        fails(R"({"activeLineIndex": -1})", "document", "missing required key document"),
        fails(R"({"Document": "1"})", "document", "missing required key document"),
        fails(R"([])", "document", "missing required key document"),
        fails(R"("1 + 1")", "document", "missing required key document"),
        fails(R"(null)", "document", "missing required key document"),
        fails(R"({"document": null})", "document", "invalid type: null, expected a string"),
        fails(R"({"document": 12, "activeLineIndex": -1})", "document", "expected a string"),
        fails(R"({"document": ["1"]})", "document", "expected a string"),
        fails(R"({"document": "1", "activeLineIndex": -1, "resultFormat": true})",
              "activeLineIndex", "invalid value"),
        fails(R"({"document": "1", "resultFormat": true})", "resultFormat",
              "struct NotebookResultFormat"),
        fails(R"({"document": "1", "resultFormat": 2})", "resultFormat",
              "struct NotebookResultFormat"),
        fails(R"({"document": "1", "resultFormat": [2, "up", "none", "period", 0]})",
              "resultFormat", "invalid length 5, expected fewer elements"),
        fails(R"({"document": "1", "resultFormat": {"roundingMode": "HalfEven"}})", "resultFormat",
              "`halfEven`, `halfUp`, `halfDown`, `down`, `up`, `floor`, `ceiling`")));

// A byte body fails even when its bytes spell a JSON object.
TEST(Decoding, BytesPayloadNamesTheDocument) {
  const auto outcome = invoke("evaluate_notebook", std::vector<std::uint8_t>{'{', '}'});
  ASSERT_TRUE(outcome.handled);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(*outcome.error, zenvel::bytes_payload_text("evaluate_notebook", "document"));
}

// "1 +" is incomplete: without an active line both lines show as errors, and with index 0 only the
// line being typed shows as an expression.
TEST(Decoding, ActiveLineIndexDecidesTheLineBeingTyped) {
  const auto reply = [](const char* arguments) {
    return json::parse(*invoke_text(arguments).reply);
  };
  EXPECT_EQ(reply(R"({"document": "1 +\n1 +"})")["lines"][0]["kind"]["type"], "error");
  EXPECT_EQ(reply(R"({"document": "1 +\n1 +", "activeLineIndex": 0})")["lines"][0]["kind"]["type"],
            "expression");
  EXPECT_EQ(reply(R"({"document": "1 +\n1 +", "activeLineIndex": 0})")["lines"][1]["kind"]["type"],
            "error");
}

// A format text and what read_result_format gives: the format (absent for
// null), or a fault whose description holds `fault`.
struct FormatCase {
  // JSON text handed to read_result_format; it must parse.
  const char* text;
  std::optional<NotebookResultFormat> format;
  const char* fault = nullptr;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
  return out << c.text;
}

// Arguments follow the aggregate order of NotebookResultFormat: digits, rounding mode, thousands
// separator, decimal separator.
NotebookResultFormat format_of(std::uint32_t digits, RoundingMode mode, ThousandSeparator thousands,
                               DecimalSeparator decimals) {
  return {digits, mode, thousands, decimals};
}

// By the cases below, the defaults are 2 digits, HalfEven, no thousands separator and a period.
const NotebookResultFormat defaults{};

class FormatReading : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatReading, ReadsFieldsOrReportsTheFirstFault) {
  const auto& c = GetParam();
  const auto result = read_result_format(json::parse(c.text));
  if (c.fault == nullptr) {
    ASSERT_TRUE(result.ok()) << result.error().description;
    // Compares optionals, so the null case checks for an absent format and {} checks for the
    // defaults.
    EXPECT_EQ(*result, c.format);
    return;
  }
  ASSERT_FALSE(result.ok());
  const auto& description = result.error().description;
  EXPECT_NE(description.find(c.fault), std::string::npos) << description;
}

// Duplicate keys keep the last value, so roundingMode "up" then "ceiling" reads Ceiling. With
// several bad fields, the first key in bytewise order is reported: maximumFractionDigits comes
// before roundingMode, and roundingMode before thousandSeparator.
INSTANTIATE_TEST_SUITE_P(
    FormatTexts, FormatReading,
    testing::Values(
        FormatCase{"null", std::nullopt}, FormatCase{"{}", defaults}, FormatCase{"[]", defaults},
        FormatCase{
            R"({"roundingMode": "up"})",
            format_of(2, RoundingMode::Up, ThousandSeparator::None, DecimalSeparator::Period)},
        FormatCase{"[4]", format_of(4, RoundingMode::HalfEven, ThousandSeparator::None,
                                    DecimalSeparator::Period)},
        FormatCase{
            R"([0, "floor", "space", "comma"])",
            format_of(0, RoundingMode::Floor, ThousandSeparator::Space, DecimalSeparator::Comma)},
        FormatCase{R"({"maximumFractionDigits": 100})",
                   format_of(100, RoundingMode::HalfEven, ThousandSeparator::None,
                             DecimalSeparator::Period)},
        FormatCase{R"({"maximumFractionDigits": 4294967295})",
                   format_of(4294967295u, RoundingMode::HalfEven, ThousandSeparator::None,
                             DecimalSeparator::Period)},
        FormatCase{R"({"thousandSeparator": "comma", "decimalSeparator": "comma"})",
                   format_of(2, RoundingMode::HalfEven, ThousandSeparator::Comma,
                             DecimalSeparator::Comma)},
        FormatCase{
            R"({"roundingMode": {"halfUp": null}})",
            format_of(2, RoundingMode::HalfUp, ThousandSeparator::None, DecimalSeparator::Period)},
        FormatCase{
            R"({"ROUNDINGMODE": 7, "other": [1, 2], "decimalSeparator": "comma"})",
            format_of(2, RoundingMode::HalfEven, ThousandSeparator::None, DecimalSeparator::Comma)},
        FormatCase{
            R"({"roundingMode": "up", "roundingMode": "ceiling"})",
            format_of(2, RoundingMode::Ceiling, ThousandSeparator::None, DecimalSeparator::Period)},
        FormatCase{R"({"maximumFractionDigits": 2.0})", std::nullopt,
                   "invalid type: floating point `2.0`"},
        FormatCase{R"({"maximumFractionDigits": "2"})", std::nullopt, "invalid type: string \"2\""},
        FormatCase{R"({"maximumFractionDigits": -1})", std::nullopt, "invalid value: integer `-1`"},
        FormatCase{R"({"maximumFractionDigits": null})", std::nullopt, "invalid type: null"},
        FormatCase{R"([null])", std::nullopt, "invalid type: null"},
        FormatCase{R"({"roundingMode": "HalfUp"})", std::nullopt, "unknown variant `HalfUp`"},
        FormatCase{R"({"roundingMode": "half_up"})", std::nullopt, "unknown variant `half_up`"},
        FormatCase{R"({"roundingMode": " halfUp"})", std::nullopt, "unknown variant ` halfUp`"},
        FormatCase{R"({"thousandSeparator": "dot"})", std::nullopt,
                   "expected one of `none`, `comma`, `space`"},
        FormatCase{R"({"decimalSeparator": "dot"})", std::nullopt,
                   "expected one of `period`, `comma`"},
        FormatCase{R"({"roundingMode": {}})", std::nullopt, "map with a single key"},
        FormatCase{R"({"roundingMode": {"up": null, "down": null}})", std::nullopt,
                   "map with a single key"},
        FormatCase{R"({"roundingMode": {"up": 1}})", std::nullopt, "invalid type: integer `1`"},
        FormatCase{R"({"roundingMode": {"sideways": null}})", std::nullopt,
                   "unknown variant `sideways`"},
        FormatCase{R"({"roundingMode": 3})", std::nullopt, "expected string or map"},
        FormatCase{R"({"roundingMode": null})", std::nullopt,
                   "invalid type: null, expected string or map"},
        FormatCase{R"([2, "up", "none", "period", "extra"])", std::nullopt, "invalid length 5"},
        // The fault of an element inside wins over the length.
        FormatCase{R"([2, 5, "none", "period", "extra"])", std::nullopt,
                   "invalid type: integer `5`"},
        FormatCase{R"("period")", std::nullopt, "expected struct NotebookResultFormat"},
        // Two bad fields: the key first in bytewise order is reported.
        FormatCase{R"({"maximumFractionDigits": -1, "decimalSeparator": "dot"})", std::nullopt,
                   "`period`, `comma`"},
        FormatCase{R"({"roundingMode": "x", "maximumFractionDigits": "y"})", std::nullopt,
                   "string \"y\""},
        FormatCase{R"({"thousandSeparator": "x", "roundingMode": "y"})", std::nullopt,
                   "unknown variant `y`"}));

// Lookup is exact and case-sensitive, and a failure lists every name in the table's order.
TEST(EnumerationNames, MatchExactlyInDeclaredOrder) {
  EXPECT_EQ(rounding_mode_from_name("ceiling"), ReadResult<RoundingMode>{RoundingMode::Ceiling});
  EXPECT_EQ(thousand_separator_from_name("space"),
            ReadResult<ThousandSeparator>{ThousandSeparator::Space});
  EXPECT_EQ(decimal_separator_from_name("comma"),
            ReadResult<DecimalSeparator>{DecimalSeparator::Comma});
  EXPECT_EQ(decimal_separator_from_name("Comma").error().description,
            "unknown variant `Comma`, expected one of `period`, `comma`");
}

// A bound of the exact reply length answers in full; one byte less answers
// the failure that names the cause, having stopped the run at the line that
// passed it.
TEST(ReplyBound, AnswersInFullUpToTheBoundAndFailsPastIt) {
  // Each pair adds one variable, and every later line lists all variables above it, so the reply
  // grows much faster than the document.
  std::string document;
  for (int i = 0; i < 200; ++i) {
    document += "name_" + std::to_string(i) + " = " + std::to_string(i) + "\n1 + 1\n";
  }
  const auto full = invoke("evaluate_notebook", json{{"document", document}});
  ASSERT_TRUE(full.reply);
  // The exact byte length of the full reply, used as the tightest bound that still passes.
  const std::size_t size = full.reply->size();

  const auto call = [&](std::size_t limit) {
    return invoke("evaluate_notebook", json{{"document", document}}, limit);
  };
  // At the exact size, one byte more and the real bound, the reply is the same text.
  for (const std::size_t limit : {size, size + 1, max_reply_bytes}) {
    SCOPED_TRACE(limit);
    const auto under = call(limit);
    ASSERT_TRUE(under.reply);
    EXPECT_EQ(*under.reply, *full.reply);
  }
  // One byte short, half the size and a bound of 20 all give the same failure text, which names
  // the bound passed.
  for (const std::size_t limit : {size - 1, size / 2, std::size_t{20}}) {
    SCOPED_TRACE(limit);
    const auto over = call(limit);
    EXPECT_TRUE(over.handled);
    EXPECT_FALSE(over.reply);
    ASSERT_TRUE(over.error);
    EXPECT_EQ(*over.error, json(reply_too_large_text(limit)));
  }
  const auto text = reply_too_large_text(max_reply_bytes);
  EXPECT_NE(text.find("more than 256 MiB"), std::string::npos) << text;
  EXPECT_NE(text.find("every line lists all the variables assigned above it"), std::string::npos)
      << text;
}

// The page's road has a bound of its own: the same document that passes the
// full reply's bound by far fits it, and past it the failure names no lists.
TEST(ReplyBound, PageReplyHasItsOwnBound) {
  // 2000 assignments: the full reply lists 0 + 1 + … + 1999 = 1,999,000 variable names across its
  // lines, far over 1 MiB, while the page reply lists the 2000 names once.
  std::string document;
  for (int i = 0; i < 2000; ++i) {
    document += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  }
  const auto call = [](json arguments, std::size_t limit, std::size_t page_limit) {
    return invoke("evaluate_notebook", std::move(arguments), limit, page_limit);
  };
  const json page_call = {{"document", document}, {"compactReply", true}};
  // 1 << 20 is 1,048,576 bytes, the bound for both roads in this call.
  const auto page = call(page_call, 1 << 20, 1 << 20);
  ASSERT_TRUE(page.reply);
  EXPECT_LT(page.reply->size(), std::size_t{1} << 20);
  EXPECT_EQ(json::parse(*page.reply)["variableNames"].size(), 2000u);

  const auto full = call({{"document", document}}, 1 << 20, 1 << 20);
  // The same document without compactReply passes the same 1 MiB bound and fails with the full
  // reply's text.
  EXPECT_EQ(full.error, json(reply_too_large_text(1 << 20)));

  // With the full bound left at its maximum, only the page bound of 10,000 bytes can fail, so the
  // page's own failure text appears.
  const auto over = call(page_call, max_reply_bytes, 10'000);
  EXPECT_FALSE(over.reply);
  EXPECT_EQ(over.error, json(page_reply_too_large_text(10'000)));
  EXPECT_EQ(page_reply_too_large_text(10'000).find("every line lists"), std::string::npos);
  EXPECT_NE(page_reply_too_large_text(max_page_reply_bytes).find("more than 32 MiB"),
            std::string::npos);

  // Only true asks for the page's reply; any other value is ignored like an unknown key.
  for (const json& other : {json(false), json(nullptr), json("true"), json(1)}) {
    // false, null, the string "true" and 1 each give the full reply, the same as leaving the key
    // out.
    const auto ignored = call({{"document", "a = 1\n2"}, {"compactReply", other}},
                              max_reply_bytes, max_page_reply_bytes);
    EXPECT_EQ(ignored.reply, invoke("evaluate_notebook", json{{"document", "a = 1\n2"}}).reply);
  }
}

TEST(ReplyBound, SizerAgreesWithTheWriterLineByLine) {
  const std::string document = "a = 1\nb = \"x\\\"\n\nc = 2kg # note\n1 +\nq\xc3\xa9 = 3\nsum";
  // Active index 4 is the "1 +" line, so it counts as being typed.
  const auto evaluation = notebook::evaluate_notebook(document, 4u, std::nullopt);
  const std::size_t whole = reply_size(evaluation);
  const std::size_t lines = evaluation.lines.size();
  ReplySizer sizer;
  // An empty sizer already counts the reply's frame, the size of an evaluation with no lines.
  EXPECT_EQ(sizer.size(), write_notebook_evaluation(notebook::NotebookEvaluation{}).size());
  // least_size_with(n) is a lower bound for a reply with n more lines, so checking a bound with it
  // never refuses a reply that would fit.
  EXPECT_LE(sizer.least_size_with(lines), whole);
  for (std::size_t count = 1; count <= lines; ++count) {
    sizer.add(evaluation.lines[count - 1]);
    // Never more than the reply will take, and exact once every line is in.
    EXPECT_LE(sizer.least_size_with(lines - count), whole) << count;
    // The first count lines, written alone, give the size the sizer should hold after count
    // additions.
    notebook::NotebookEvaluation head{
        {evaluation.lines.begin(), evaluation.lines.begin() + static_cast<std::ptrdiff_t>(count)}};
    EXPECT_EQ(sizer.size(), write_notebook_evaluation(std::move(head)).size()) << count;
  }
}

}  // namespace
}  // namespace quillsum
