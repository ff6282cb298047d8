// quillsum-engine-names: writes the page's TypeScript module of the engine's
// names (built-in functions and constants, running names, units, currency
// signs) and the character classes of its names, read from the engine's own
// tables, so that the page never keeps a copy of its own.
//
//   quillsum-engine-names OUTPUT.ts

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/builtins.h"
#include "notebook/name_characters.h"
#include "notebook/running_names.h"
#include "notebook/value.h"

namespace {

using namespace quillsum::notebook;

// The body of a regular-expression character class: "A-Za-z_".
std::string class_body(std::span<const CharRange> ranges) {
  // Characters with a meaning inside a character class, and the slash that would end a regular
  // expression literal, get a backslash. A range whose ends are equal is written as one character,
  // so ranges A–Z and _–_ give "A-Z_".
  std::string body;
  const auto add = [&body](char c) {
    if (std::string_view{"\\]^-[/"}.find(c) != std::string_view::npos) {
      body += '\\';
    }
    body += c;
  };
  for (const CharRange& range : ranges) {
    add(range.first);
    if (range.last != range.first) {
      body += '-';
      add(range.last);
    }
  }
  return body;
}

// Written through the JSON library so that each name is quoted and escaped; a JSON array of
// strings is also a valid TypeScript array literal.
std::string list_literal(const std::vector<std::string_view>& names) {
  nlohmann::json list = nlohmann::json::array();
  for (std::string_view name : names) {
    list.push_back(name);
  }
  return list.dump();
}

std::string module_text() {
  std::vector<std::string_view> functions;
  for (const BuiltinFunction& function : builtin_functions) {
    functions.push_back(function.name);
  }
  std::vector<std::string_view> constants;
  for (const BuiltinConstant& constant : builtin_constants) {
    constants.push_back(constant.name);
  }
  std::vector<std::string_view> units;
  std::vector<std::string_view> currency_signs;
  // Each unit table entry goes to exactly one list: currencies to the signs, every other category
  // to the units.
  for (const UnitInfo& info : unit_table) {
    (info.unit.category == UnitCategory::Currency ? currency_signs : units).push_back(info.name);
  }
  // A JSON string literal is also a valid TypeScript string literal, so the same escaping serves
  // single values.
  const auto quoted = [](std::string_view text) { return nlohmann::json(text).dump(); };

  std::ostringstream out;
  out << "// Written by quillsum-engine-names from the engine's own tables at every build;\n"
      << "// not kept in git. The page reads it through engineNames.ts.\n"
      << "export const builtinFunctions: readonly string[] = " << list_literal(functions) << ";\n"
      << "export const builtinConstants: readonly string[] = " << list_literal(constants) << ";\n"
      << "export const runningNames = { prev: " << quoted(prev_name)
      << ", sum: " << quoted(sum_name) << ", average: " << quoted(average_name) << " } as const;\n"
      << "export const units: readonly string[] = " << list_literal(units) << ";\n"
      << "export const currencySigns: readonly string[] = " << list_literal(currency_signs) << ";\n"
      << "// A name starts with a character of the first class and goes on with either.\n"
      << "export const nameStartClass = " << quoted(class_body(name_start_ranges)) << ";\n"
      << "export const nameDigitClass = " << quoted(class_body(name_digit_ranges)) << ";\n";
  return out.str();
}

// Leaves an unchanged file alone, so that nothing that reads it rebuilds.
bool write_if_changed(const char* path, const std::string& content) {
  {
    // A missing or unreadable file fails the stream test and is written anew; only a byte-for-byte
    // equal file is left untouched.
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == content) {
      return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // True only when the file opened and every byte was written.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks a wrong argument count and 1 a failed write.
  if (argc != 2) {
    std::cerr << "usage: quillsum-engine-names OUTPUT.ts\n";
    return 2;
  }
  if (!write_if_changed(argv[1], module_text())) {
    std::cerr << "quillsum-engine-names: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
