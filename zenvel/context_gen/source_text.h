#pragma once

// Pieces of C++ source text the generator writes.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace zenvel::context_gen {

// A string literal holding text exactly (octal escapes for everything unusual).
std::string cpp_string(std::string_view text);

// An expression that builds value as a nlohmann::json at run time.
std::string cpp_json(const nlohmann::ordered_json& value);

// Adjacent string literals, one per line, holding bytes exactly (the array
// they initialise has one NUL more than bytes).
std::string cpp_bytes(std::span<const std::uint8_t> bytes);

// A double literal that reads back to the same value ("1100.0").
std::string cpp_double(double value);

}  // namespace zenvel::context_gen
