/*
 * Checks tokenize_line against tables of code, each row holding the expected print_tokens text,
 * which is either the token list ending in "<end>" or the first error alone. Every table runs
 * through one parameterised test that compares text, so success and failure rows look alike.
 * Further tests tie the lexer to the unit table and the name character table, show that input
 * length has no limit, pin the byte where a number stops, and check that the written scale is kept
 * and how token_text renders tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notebook/lexer.h"
#include "notebook/name_characters.h"
#include "notebook/value.h"
#include "syntax_print.h"

namespace quillsum::notebook {
namespace {

using testing::print_tokens;

// One table row: the line of code and the exact text print_tokens must give for it.
struct LexCase {
  std::string code;
  std::string tokens;  // print_tokens form, or the error
};

// Lets gtest name a failing row by its quoted code instead of dumping the struct's bytes.
void PrintTo(const LexCase& c, std::ostream* out) {
  *out << '"' << c.code << '"';
}

class TokenizeTable : public ::testing::TestWithParam<LexCase> {};

// Every instantiation below feeds its rows here, so adding a row needs no new test body.
TEST_P(TokenizeTable, GivesTokensOrTheFirstFailure) {
  EXPECT_EQ(print_tokens(tokenize_line(GetParam().code)), GetParam().tokens);
}

// Several kinds of space, U+00A0, U+2003, U+205F and U+3000 among them, only separate tokens. A
// leading minus stays its own token, so "-5" is two tokens. Any other character outside names,
// numbers and the operator set stops lexing with UnexpectedChar naming it, non-ASCII digits
// included. Broken UTF-8, whether a cut-off sequence or a stray 0xFF byte, is reported as U+FFFD.
const LexCase kinds_cases[] = {
    LexCase{"", "<end>"},
    LexCase{" \t\u00A0\u3000", "<end>"},
    LexCase{"+-*/%=()", "+ - * / % = ( ) <end>"},
    LexCase{"x_1 + _", "id:x_1 + id:_ <end>"},
    LexCase{"-5", "- 5 <end>"},
    LexCase{"1\u00A0+\u00A02", "1 + 2 <end>"},
    LexCase{"1\u2003+\u205F2\u3000", "1 + 2 <end>"},
    LexCase{"café", "UnexpectedChar(é)"},
    LexCase{"2^3", "UnexpectedChar(^)"},
    LexCase{"1 + !", "UnexpectedChar(!)"},
    LexCase{"3 × 4", "UnexpectedChar(×)"},
    LexCase{"5¢", "UnexpectedChar(¢)"},
    LexCase{"\u0663", "UnexpectedChar(\u0663)"},
    LexCase{"1 + \uFF11", "UnexpectedChar(\uFF11)"},
    LexCase{"#", "UnexpectedChar(#)"},
    LexCase{"1 \xE2\x82", "UnexpectedChar(\uFFFD)"},
    LexCase{"x\xFF", "UnexpectedChar(\uFFFD)"},
};
INSTANTIATE_TEST_SUITE_P(Kinds, TokenizeTable, ::testing::ValuesIn(kinds_cases));

// Either '.' or ',' is the decimal mark, and a number takes at most one, so "1,000,000" lexes as
// 1.000 then 0.000. A mark with no digits before it reads as "0.", and a mark with digits on
// neither side fails as InvalidNumber(.), even when it was a comma. Leading zeros go, trailing
// fraction zeros stay, and 'e' starts a name, not an exponent. One past the largest integer shown
// fails with the comma normalised to '.'. The 29-digit fraction keeps 28 digits, and the dropped 5
// rounds the last 8 up to 9.
const LexCase numbers_cases[] = {
    LexCase{"1.", "1 <end>"},
    LexCase{"1.50", "1.50 <end>"},
    LexCase{"007", "7 <end>"},
    LexCase{".5", "0.5 <end>"},
    LexCase{",5", "0.5 <end>"},
    LexCase{"1,5", "1.5 <end>"},
    LexCase{"1,000", "1.000 <end>"},
    LexCase{"5,000.5", "5.000 0.5 <end>"},
    LexCase{"1.2.3", "1.2 0.3 <end>"},
    LexCase{"1,000,000", "1.000 0.000 <end>"},
    LexCase{"1..", "InvalidNumber(.)"},
    LexCase{".", "InvalidNumber(.)"},
    LexCase{",", "InvalidNumber(.)"},
    LexCase{"1 + .", "InvalidNumber(.)"},
    LexCase{".kg", "InvalidNumber(.)"},
    LexCase{"1e5", "1 id:e5 <end>"},
    LexCase{"79228162514264337593543950335", "79228162514264337593543950335 <end>"},
    LexCase{"79228162514264337593543950336", "InvalidNumber(79228162514264337593543950336)"},
    LexCase{"79228162514264337593543950336,5", "InvalidNumber(79228162514264337593543950336.5)"},
    LexCase{"0.12345678901234567890123456785", "0.1234567890123456789012345679 <end>"},
};
INSTANTIATE_TEST_SUITE_P(Numbers, TokenizeTable, ::testing::ValuesIn(numbers_cases));

// A suffix attaches only when it touches the number, directly or after one mark as in "5.kg".
// Whether it becomes a unit depends on its letters, case included: 5b and 10mod attach, 5KG and 2x
// do not. Once attached, it runs on through the name characters that follow (5lb_x€9). A currency
// sign may also come first, but only directly before digits or '.'. Having both a prefix and a
// suffix is InvalidNumber naming the prefix. A spaced, doubled or lone prefix sign is
// UnexpectedChar.
const LexCase units_and_currencies_cases[] = {
    LexCase{"5kg", "5[kg] <end>"},
    LexCase{"5 kg", "5 id:kg <end>"},
    LexCase{"5.kg", "5[kg] <end>"},
    LexCase{"5km2", "5[km2] <end>"},
    LexCase{"5KG", "5 id:KG <end>"},
    LexCase{"5b", "5[b] <end>"},
    LexCase{"5lb_x€9", "5[lb_x€9] <end>"},
    LexCase{"2x", "2 id:x <end>"},
    LexCase{"10mod 3", "10[mod] 3 <end>"},
    LexCase{"10 mod 3", "10 id:mod 3 <end>"},
    LexCase{"5kg+2", "5[kg] + 2 <end>"},
    LexCase{"12€", "12[€] <end>"},
    LexCase{"€12", "12[€] <end>"},
    LexCase{"£1.5", "1.5[£] <end>"},
    LexCase{"¥7", "7[¥] <end>"},
    LexCase{"5$", "5[$] <end>"},
    LexCase{"5$$", "5[$$] <end>"},
    LexCase{"$5", "5[$] <end>"},
    LexCase{"$.5", "0.5[$] <end>"},
    LexCase{"$5 kg", "5[$] id:kg <end>"},
    LexCase{"12 €", "UnexpectedChar(€)"},
    LexCase{"$ 5", "UnexpectedChar($)"},
    LexCase{"$,5", "UnexpectedChar($)"},
    LexCase{"$x", "UnexpectedChar($)"},
    LexCase{"$$5", "UnexpectedChar($)"},
    LexCase{"$", "UnexpectedChar($)"},
    LexCase{"€", "UnexpectedChar(€)"},
    LexCase{"$.", "InvalidNumber(.)"},
    LexCase{"$5kg", "InvalidNumber($)"},
    LexCase{"€5€", "InvalidNumber(€)"},
    LexCase{"$79228162514264337593543950336", "InvalidNumber(79228162514264337593543950336)"},
};
INSTANTIATE_TEST_SUITE_P(UnitsAndCurrencies, TokenizeTable,
                         ::testing::ValuesIn(units_and_currencies_cases));

// The lexer takes its unit letters and currency signs from the unit table:
// every unit there is read as a suffix, and a currency as a prefix too.
TEST(Tokenize, ReadsEveryUnitOfTheTable) {
  // For a currency, both placements must print the same token, because the sign becomes the
  // number's unit whichever side it was written on.
  for (const UnitInfo& info : unit_table) {
    const std::string name(info.name);
    SCOPED_TRACE(name);
    EXPECT_EQ(print_tokens(tokenize_line("5" + name)), "5[" + name + "] <end>");
    if (info.unit.category == UnitCategory::Currency) {
      EXPECT_EQ(print_tokens(tokenize_line(name + "5")), "5[" + name + "] <end>");
    }
  }
}

// The lexer reads names by the name character table, which the page's rule
// for a name is generated from: every ASCII character the table lets start a
// name makes one, and every one it lets continue a name stays inside it.
TEST(Tokenize, ReadsNamesByTheNameCharacterTable) {
  // Every ASCII code point except 0 is tried alone and between two q's. It counts as starting a
  // name only if, alone, it lexes to exactly one name token. It counts as continuing one only if
  // "q c q" stays a single name. Each outcome must agree with the table functions.
  for (char32_t c = 1; c < 0x80; ++c) {
    const std::string alone(1, static_cast<char>(c));
    SCOPED_TRACE(alone);
    const bool one_name = print_tokens(tokenize_line(alone)) == "id:" + alone + " <end>";
    EXPECT_EQ(one_name, starts_name(c));
    const std::string inside = "q" + alone + "q";
    const bool continued = print_tokens(tokenize_line(inside)) == "id:" + inside + " <end>";
    EXPECT_EQ(continued, continues_name(c));
  }
}

// Both the 20000-byte name and the 20000-byte unit after "5" must come through whole, as one token
// each.
TEST(Tokenize, HasNoLimitOnLength) {
  const std::string name(20000, 'q');
  EXPECT_EQ(print_tokens(tokenize_line(name + " + 5" + std::string(20000, 'm'))),
            "id:" + name + " + 5[" + std::string(20000, 'm') + "] <end>");
}

// stops_before is a byte offset, so multi-byte characters count by their UTF-8 length.
struct NumberEndCase {
  std::string code;
  std::string token;         // print form of the first token
  std::size_t stops_before;  // byte offset of the first character the number does not take
};

// A number takes exactly the bytes before stops_before: the code after them
// reads as the tokens that follow the number.
TEST(TokenizeNumber, EndsBeforeTheFirstCharacterItDoesNotTake) {
  // For example, in "5kg€ 1" the unit takes k, g and the three bytes of €: 1 + 2 + 3 = 6, so " 1"
  // is what remains.
  const NumberEndCase cases[] = {
      {"12+", "12", 2},          {"1.2.3", "1.2", 3},     {"1,5x", "1.5", 3},
      {"5.kg+1", "5[kg]", 4},    {"5kg€ 1", "5[kg€]", 6}, {"7 kg", "7", 1},
      {"10mod 3", "10[mod]", 5},
  };
  for (const NumberEndCase& c : cases) {
    SCOPED_TRACE(c.code);
    // Tokens are slices of their code, so each code outlives its tokens.
    const std::string after = c.code.substr(c.stops_before);
    const TokenizeResult whole = tokenize_line(c.code);
    const TokenizeResult rest = tokenize_line(after);
    ASSERT_TRUE(whole.ok());
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(testing::print_token(whole->front()), c.token);
    // The tokens after the first must match those of the tail lexed on its own. Together with the
    // first token's text, this pins the number's end at stops_before.
    EXPECT_EQ(std::vector<Token>(whole->begin() + 1, whole->end()), *rest);
  }
  // Unlike "5.kg", a comma with no digit before it cannot carry a unit and fails as a lone mark,
  // still shown as ".".
  const TokenizeResult result = tokenize_line(",kg");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(testing::print_error(result.error()), "InvalidNumber(.)");
}

TEST(TokenizeNumber, KeepsTheScaleAsWritten) {
  const TokenizeResult result = tokenize_line("1.50");
  ASSERT_TRUE(result.ok());
  const auto& number = std::get<token::Number>(result->front());
  // The amount must equal the value built from 150 and scale 2, that is 1.50 with both fraction
  // digits as written, not reduced to 1.5.
  EXPECT_EQ(number.amount, *DecimalNumber::from_parts(150, 2, false));
}

TEST(TokenText, WritesTheNormalisedNumberAndItsUnitAfterIt) {
  // token_text drops leading zeros and trailing fraction zeros ("0.000" gives "0"), writes ',' as
  // '.', and puts a prefix currency after the number ("$10" gives "10$"). Operators and names come
  // out as written.
  const std::pair<std::string, std::string> cases[] = {
      {"007", "7"},     {"1.50", "1.5"}, {".5", "0.5"},  {"0.000", "0"},
      {"10kg", "10kg"}, {"$10", "10$"},  {"12€", "12€"}, {"1,50€", "1.5€"},
      {"mod", "mod"},   {"+", "+"},      {"%", "%"},     {")", ")"},
  };
  for (const auto& [code, text] : cases) {
    const TokenizeResult tokens = tokenize_line(code);
    ASSERT_TRUE(tokens.ok()) << code;
    EXPECT_EQ(token_text(tokens->front()), text) << code;
  }
  // End has the fixed text that parse errors show when input runs out.
  EXPECT_EQ(token_text(token::End{}), "end of input");
}

}  // namespace
}  // namespace quillsum::notebook
