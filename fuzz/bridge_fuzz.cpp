// handle_invoke over arbitrary argument text: every call is answered, a reply
// parses and holds one line per document line, a failure names an argument.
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

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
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
  std::optional<zenvel::InvokeAnswer> answer;
  call.responder =
      zenvel::InvokeResponder([&answer](zenvel::InvokeAnswer value) { answer = std::move(value); });

  check(quillsum::handle_invoke(call));
  check(answer.has_value());
  if (const auto* ok = std::get_if<zenvel::InvokeOk>(&*answer)) {
    const auto reply = nlohmann::json::parse(ok->json, nullptr, false);
    check(reply.is_object() && reply.size() == 1 && reply.contains("lines"));
    const auto& body = std::get<nlohmann::json>(call.body);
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
