// handle_invoke over arbitrary argument text: every call is answered, a reply
// parses and holds one line per document line, a failure names an argument,
// and the page's reply holds what the full reply holds.
#include <zenvel/invoke.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib.h"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::optional<zenvel::InvokeAnswer> answer_of(zenvel::Invoke& call) {
  std::optional<zenvel::InvokeAnswer> answer;
  call.responder =
      zenvel::InvokeResponder([&answer](zenvel::InvokeAnswer value) { answer = std::move(value); });
  check(quillsum::handle_invoke(call));
  return answer;
}

// The page's reply, its changes applied line by line, holds the full reply's lines.
void check_same_as_full(const nlohmann::json& page, nlohmann::json arguments) {
  arguments.erase("compactReply");
  zenvel::Invoke call;
  call.command = "evaluate_notebook";
  call.body = std::move(arguments);
  const auto answer = answer_of(call);
  check(answer.has_value());
  const auto* ok = std::get_if<zenvel::InvokeOk>(&*answer);
  if (ok == nullptr) {
    return;  // past the full reply's bound
  }
  auto full = nlohmann::json::parse(ok->json)["lines"];
  const auto& lines = page["lines"];
  const auto& names = page["variableNames"];
  const auto& changes = page["variableChanges"];
  check(lines.size() == full.size());
  std::set<std::int64_t> held;
  std::size_t at = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (at < changes.size() && changes[at] == i) {
      const auto count = changes[at + 1].get<std::size_t>();
      for (std::size_t k = 0; k < count; ++k) {
        const auto rank = changes[at + 2 + k].get<std::int64_t>();
        check(rank >= 0 ? held.insert(rank).second : held.erase(-1 - rank) == 1);
      }
      at += 2 + count;
    }
    auto list = nlohmann::json::array();
    for (const auto rank : held) {
      list.push_back(names[static_cast<std::size_t>(rank)]);
    }
    check(full[i]["availableVariables"] == list);
    full[i].erase("availableVariables");
    check(full[i] == lines[i]);
  }
  check(at == changes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zenvel::Invoke call;
  call.command = "evaluate_notebook";
  nlohmann::json arguments = nlohmann::json::parse(text, nullptr, false);
  if (arguments.is_discarded()) {
    call.body = std::vector<std::uint8_t>(data, data + size);
  } else {
    call.body = std::move(arguments);
  }
  const auto answer = answer_of(call);
  check(answer.has_value());
  if (const auto* ok = std::get_if<zenvel::InvokeOk>(&*answer)) {
    const auto reply = nlohmann::json::parse(ok->json, nullptr, false);
    const auto& body = std::get<nlohmann::json>(call.body);
    const auto compact = body.find("compactReply");
    if (compact != body.end() && *compact == true) {
      check(reply.is_object() && reply.size() == 3 && reply.contains("variableChanges"));
      check_same_as_full(reply, body);
    } else {
      check(reply.is_object() && reply.size() == 1 && reply.contains("lines"));
    }
    const auto& document = body["document"].get_ref<const std::string&>();
    const std::size_t expected =
        document.empty()
            ? 0
            : static_cast<std::size_t>(std::count(document.begin(), document.end(), '\n')) + 1;
    check(reply["lines"].size() == expected);
  } else {
    const auto& error = std::get<zenvel::InvokeErr>(*answer).error;
    check(error.is_string() && error.get_ref<const std::string&>().starts_with("invalid args `"));
  }
  return 0;
}
