// handle_invoke over arbitrary argument text: every call is answered, a reply
// parses and holds one line per document line, a failure names an argument,
// and the page's reply holds what the page reads of the full reply.
#include <zenvel/invoke.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib.h"
#include "page_reply_lines.h"

namespace {

// Aborts so that the fuzzer records a failure. Unlike assert, it stays active whatever the build
// flags.
void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The responder stores whatever answer comes back, and handle_invoke must claim the
// evaluate_notebook command. An empty result means the call was never answered.
std::optional<zenvel::InvokeAnswer> answer_of(zenvel::Invoke& call) {
  std::optional<zenvel::InvokeAnswer> answer;
  call.responder =
      zenvel::InvokeResponder([&answer](zenvel::InvokeAnswer value) { answer = std::move(value); });
  check(quillsum::handle_invoke(call));
  return answer;
}

// The page's reply, read back, holds what the page reads of the full reply's lines.
void check_same_as_full(const nlohmann::json& page, nlohmann::json arguments) {
  // The same arguments are run again without compactReply, giving the full reply whose lines the
  // page reply is compared with line by line.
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
  const auto full = nlohmann::json::parse(ok->json)["lines"];
  const auto lines = quillsum::testing::page_reply_lines(page);
  check(lines.has_value() && lines->size() == full.size());
  for (std::size_t i = 0; i < full.size(); ++i) {
    check((*lines)[i] == quillsum::testing::page_view_of_full_line(full[i]));
  }
}

// An empty document counts zero lines. Otherwise the count is line feeds plus one, so "a\n" counts
// 2.
std::size_t line_count(const nlohmann::json& body) {
  const auto& document = body["document"].get_ref<const std::string&>();
  return document.empty()
             ? 0
             : static_cast<std::size_t>(std::count(document.begin(), document.end(), '\n')) + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zenvel::Invoke call;
  call.command = "evaluate_notebook";
  // Text that is not JSON is passed on as raw bytes, so decoding is exercised on both body forms.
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
    // Compared with JSON true, so 1 or "true" does not select the page reply.
    if (compact != body.end() && *compact == true) {
      check(reply.is_object() && reply.contains("lineKinds"));
      check(reply["lineKinds"].get_ref<const std::string&>().size() == line_count(body));
      check_same_as_full(reply, body);
    } else {
      check(reply.is_object() && reply.size() == 1 && reply.contains("lines"));
      check(reply["lines"].size() == line_count(body));
    }
  } else {
    const auto& error = std::get<zenvel::InvokeErr>(*answer).error;
    // A rejection must be a string beginning with "invalid args `".
    check(error.is_string() && error.get_ref<const std::string&>().starts_with("invalid args `"));
  }
  return 0;
}
