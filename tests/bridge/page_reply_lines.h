#pragma once

// The page's reply read back into lines, for comparing it with the full reply:
// each line as the page reads it (its number, its kind's type, its texts and
// its list). Shared by the writer's tests and the bridge's fuzz target.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

namespace quillsum::testing {

// What the page reads of one line of the full reply.
inline nlohmann::json page_view_of_full_line(const nlohmann::json& line) {
  return {{"lineNumber", line.at("lineNumber")},
          {"type", line.at("kind").at("type")},
          {"resultText", line.at("resultText")},
          {"message", line.at("message")},
          {"availableVariables", line.at("availableVariables")}};
}

// Every line of the page's reply in the same form, or none when the reply is
// not what the writer promises (a bad code, texts left over or missing, a name
// added twice or taken away unheld, changes out of line order).
inline std::optional<nlohmann::json> page_reply_lines(const nlohmann::json& reply) {
  static const char* const types[] = {"empty", "comment", "expression", "assignment", "error"};
  if (!reply.is_object() || reply.size() != 4) {
    return std::nullopt;
  }
  const auto& kinds = reply.at("lineKinds").get_ref<const std::string&>();
  // The texts as one string, a line feed between each two, or as an array.
  const auto& written_texts = reply.at("lineTexts");
  nlohmann::json texts = written_texts;
  if (written_texts.is_string()) {
    const auto& joined = written_texts.get_ref<const std::string&>();
    texts = nlohmann::json::array();
    for (std::size_t start = 0;;) {
      const std::size_t end = joined.find('\n', start);
      texts.push_back(joined.substr(start, end - start));
      if (end == std::string::npos) {
        break;
      }
      start = end + 1;
    }
  }
  const auto& names = reply.at("variableNames");
  const auto& changes = reply.at("variableChanges");
  nlohmann::json lines = nlohmann::json::array();
  std::set<std::int64_t> held;
  std::size_t text_at = 0;
  std::size_t change_at = 0;
  const auto take = [&](bool present) -> std::optional<nlohmann::json> {
    if (!present) {
      return nlohmann::json(nullptr);
    }
    if (text_at >= texts.size() || !texts[text_at].is_string()) {
      return std::nullopt;
    }
    return texts[text_at++];
  };
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const int code = kinds[i] - '0';
    if (code < 0 || code >= 20) {
      return std::nullopt;
    }
    const auto result_text = take((code & 1) != 0);
    const auto message = take((code & 2) != 0);
    if (!result_text || !message) {
      return std::nullopt;
    }
    if (change_at < changes.size() && changes[change_at] == i) {
      const auto count = changes.at(change_at + 1).get<std::size_t>();
      if (count == 0) {
        return std::nullopt;
      }
      for (std::size_t k = 0; k < count; ++k) {
        const auto rank = changes.at(change_at + 2 + k).get<std::int64_t>();
        if (rank >= 0 ? !held.insert(rank).second : held.erase(-1 - rank) != 1) {
          return std::nullopt;
        }
      }
      change_at += 2 + count;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto rank : held) {
      list.push_back(names.at(static_cast<std::size_t>(rank)));
    }
    lines.push_back({{"lineNumber", i + 1},
                     {"type", types[code >> 2]},
                     {"resultText", *result_text},
                     {"message", *message},
                     {"availableVariables", std::move(list)}});
  }
  if (text_at != texts.size() || change_at != changes.size()) {
    return std::nullopt;
  }
  return lines;
}

}  // namespace quillsum::testing
