// Reads JSON Lines {"cmd": ..., "args": ...} on standard input and answers each
// through the real command handler, one line per call on standard output:
// {"ok": <reply>}, {"error": <error value>} or {"handled": false}.
// {"cmd": ..., "bytes": "<text>"} sends the text's bytes as a byte payload.
#include <zenvel/invoke.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib.h"

namespace {

using nlohmann::json;

std::optional<zenvel::Invoke> read_call(const std::string& line, std::string& problem) {
  json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    problem = "not a JSON object";
    return std::nullopt;
  }
  const auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) {
    problem = "no \"cmd\" text";
    return std::nullopt;
  }
  zenvel::Invoke call;
  call.command = cmd->get<std::string>();
  call.caller = {"main", "main"};
  if (const auto bytes = request.find("bytes"); bytes != request.end()) {
    if (!bytes->is_string()) {
      problem = "\"bytes\" is not a text";
      return std::nullopt;
    }
    const auto& text = bytes->get_ref<const std::string&>();
    call.body = std::vector<std::uint8_t>(text.begin(), text.end());
  } else if (const auto args = request.find("args"); args != request.end()) {
    call.body = std::move(*args);
  } else {
    call.body = json{};
  }
  return call;
}

void write_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  int status = 0;
  std::string line;
  std::uint64_t line_number = 0;
  while (std::getline(std::cin, line)) {
    ++line_number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      continue;
    }
    std::string problem;
    auto call = read_call(line, problem);
    if (!call) {
      std::fprintf(stderr, "quillsum-invoke: line %llu: %s\n",
                   static_cast<unsigned long long>(line_number), problem.c_str());
      status = 1;
      continue;
    }
    std::optional<zenvel::InvokeAnswer> answer;
    call->responder = zenvel::InvokeResponder(
        [&answer](zenvel::InvokeAnswer value) { answer = std::move(value); });
    if (!quillsum::handle_invoke(*call)) {
      write_line(R"({"handled":false})");
      continue;
    }
    if (!answer) {
      std::fprintf(stderr, "quillsum-invoke: line %llu: handled but not answered\n",
                   static_cast<unsigned long long>(line_number));
      status = 1;
      continue;
    }
    if (const auto* ok = std::get_if<zenvel::InvokeOk>(&*answer)) {
      write_line("{\"ok\":" + ok->json + "}");
    } else {
      write_line("{\"error\":" + std::get<zenvel::InvokeErr>(*answer).error.dump() + "}");
    }
  }
  std::fflush(stdout);
  return status;
}
