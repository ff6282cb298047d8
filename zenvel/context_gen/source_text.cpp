#include "source_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zenvel::context_gen {

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // An escaped question mark can never begin a trigraph such as ??/ with the next bytes.
    if (c == '"' || c == '\\' || c == '?') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte >= 0x20 && byte < 0x7f) {
      out.push_back(c);
    } else {
      // Three octal digits always end the escape, whatever follows.
      out.push_back('\\');
      out.push_back(static_cast<char>('0' + ((byte >> 6) & 7)));
      out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
      out.push_back(static_cast<char>('0' + (byte & 7)));
    }
  }
  out.push_back('"');
  return out;
}

namespace {

std::string json_expression(const nlohmann::ordered_json& value, int depth) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::null:
      return "nlohmann::json()";
    case Type::boolean:
      return value.get<bool>() ? "nlohmann::json(true)" : "nlohmann::json(false)";
    case Type::string:
      return "nlohmann::json(std::string(" + cpp_string(value.get<std::string>()) + "))";
    case Type::number_integer:
      return "nlohmann::json(std::int64_t{" + std::to_string(value.get<std::int64_t>()) + "})";
    case Type::number_unsigned:
      return "nlohmann::json(std::uint64_t{" + std::to_string(value.get<std::uint64_t>()) + "u})";
    case Type::number_float:
      return "nlohmann::json(" + cpp_double(value.get<double>()) + ")";
    case Type::array: {
      std::string out = "nlohmann::json::array({";
      bool first = true;
      for (const auto& item : value) {
        out += (first ? "" : ", ") + json_expression(item, depth + 1);
        first = false;
      }
      return out + "})";
    }
    case Type::object: {
      // Built key by key: an initializer list of pairs could be read as an array.
      std::string name = "object_" + std::to_string(depth);
      std::string out = "[] { nlohmann::json " + name + " = nlohmann::json::object(); ";
      for (const auto& [key, item] : value.items()) {
        out += name + "[" + cpp_string(key) + "] = " + json_expression(item, depth + 1) + "; ";
      }
      return out + "return " + name + "; }()";
    }
    default:
      return "nlohmann::json()";
  }
}

}  // namespace

std::string cpp_json(const nlohmann::ordered_json& value) {
  return json_expression(value, 0);
}

std::string cpp_bytes(std::span<const std::uint8_t> bytes) {
  // String literals compile far faster than brace lists of integers.
  std::string out;
  constexpr std::size_t per_line = 64;
  for (std::size_t at = 0; at < bytes.size(); at += per_line) {
    auto line = bytes.subspan(at, std::min(per_line, bytes.size() - at));
    out += cpp_string(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
    out += "\n";
  }
  if (out.empty())
    out = "\"\"";
  return out;
}

std::string cpp_double(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc{} ? end : buffer);
  if (text.find_first_of(".eEn") == std::string::npos)
    text += ".0";
  return text;
}

}  // namespace zenvel::context_gen
