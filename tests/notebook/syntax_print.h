/*
 * Turns lexer tokens, parsed expressions, statements and parse errors into short strings for test
 * failure messages. print_tokens and print_parse take a lexer or parser Result and print either
 * its error or what was built. They delegate to print_token, print_error, print_expr and
 * print_statement, and print_expr recurses through child expressions.
 */
#pragma once

// Compact text forms of tokens, trees and parse errors, so that a failing
// table row shows what was built.

#include <string>
#include <variant>
#include <vector>

#include "notebook/parser.h"
#include "notebook/unicode.h"

namespace quillsum::notebook::testing {

// Numbers keep their scale (1.50 stays 1.50); a unit follows in brackets.
inline std::string print_token(const Token& token) {
  // Numbers, numbers with units and identifiers get marked forms, End prints as <end>, and every
  // other token falls back to token_text.
  if (const auto* t = std::get_if<token::Number>(&token)) {
    return decimal_fmt(t->amount);
  }
  if (const auto* t = std::get_if<token::NumberWithUnit>(&token)) {
    return decimal_fmt(t->amount) + "[" + std::string(t->unit) + "]";
  }
  if (const auto* t = std::get_if<token::Ident>(&token)) {
    return "id:" + std::string(t->name);
  }
  if (std::holds_alternative<token::End>(token)) {
    return "<end>";
  }
  return token_text(token);
}

inline std::string print_error(const ParseError& error) {
  struct Print {
    std::string operator()(parse_error::ExpectedExpression) const { return "ExpectedExpression"; }
    std::string operator()(const parse_error::UnexpectedToken& e) const {
      return "UnexpectedToken(" + e.text + ")";
    }
    // append_utf8 encodes the offending character into the text rather than appending a raw char.
    std::string operator()(parse_error::UnexpectedChar e) const {
      std::string text = "UnexpectedChar(";
      append_utf8(text, e.character);
      return text + ")";
    }
    std::string operator()(const parse_error::InvalidNumber& e) const {
      return "InvalidNumber(" + e.text + ")";
    }
    std::string operator()(parse_error::MissingCloseParen) const { return "MissingCloseParen"; }
  };
  return std::visit(Print{}, error);
}

// Tokens are joined by single spaces, including the closing End token; a lexer failure prints only
// its error.
inline std::string print_tokens(const TokenizeResult& result) {
  if (!result) {
    return print_error(result.error());
  }
  std::string text;
  for (const Token& token : *result) {
    if (!text.empty()) {
      text += ' ';
    }
    text += print_token(token);
  }
  return text;
}

// Every enumerator has a case; "?" is returned only for a value outside them, such as one cast
// from an integer.
inline const char* infix_name(InfixOp op) {
  switch (op) {
    case InfixOp::Add:
      return "+";
    case InfixOp::Subtract:
      return "-";
    case InfixOp::Multiply:
      return "*";
    case InfixOp::Divide:
      return "/";
    case InfixOp::Modulo:
      return "mod";
    case InfixOp::PercentOf:
      return "%of";
    case InfixOp::Convert:
      return "in";
  }
  return "?";
}

// Prefix form: (+ 1 2), (neg x), (% 5), sqrt(16), 5[kg].
inline std::string print_expr(const Expr& e) {
  struct Print {
    std::string operator()(const expr::Number& n) const { return decimal_fmt(n.amount); }
    std::string operator()(const expr::QuantityLiteral& q) const {
      return decimal_fmt(q.amount) + "[" + std::string(q.unit) + "]";
    }
    std::string operator()(const expr::Name& n) const { return std::string(n.name); }
    std::string operator()(const expr::Call& c) const {
      return std::string(c.name) + "(" + print_expr(*c.arg) + ")";
    }
    std::string operator()(const expr::Negate& n) const {
      return "(neg " + print_expr(*n.operand) + ")";
    }
    std::string operator()(const expr::Percent& p) const {
      return "(% " + print_expr(*p.operand) + ")";
    }
    // Children are printed recursively, so nesting shows as nested parentheses: a Multiply whose
    // lhs is an Add of 1 and 2 and whose rhs is 3 prints (* (+ 1 2) 3).
    std::string operator()(const expr::Infix& i) const {
      return std::string("(") + infix_name(i.op) + " " + print_expr(*i.lhs) + " " +
             print_expr(*i.rhs) + ")";
    }
  };
  return std::visit(Print{}, e.node);
}

inline std::string print_statement(const Statement& statement) {
  if (const auto* a = std::get_if<statement::Assignment>(&statement)) {
    return std::string(a->name) + " = " + print_expr(a->expr);
  }
  // Any statement that is not an Assignment is taken as an Expression; std::get throws
  // bad_variant_access on any other alternative.
  return print_expr(std::get<statement::Expression>(statement).expr);
}

inline std::string print_parse(const ParseLineResult& result) {
  if (!result) {
    return print_error(result.error());
  }
  return print_statement(*result);
}

}  // namespace quillsum::notebook::testing
