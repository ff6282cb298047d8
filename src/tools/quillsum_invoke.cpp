// Reads JSON Lines {"cmd": ..., "args": ...} on standard input and answers each
// through the real command handler, one line per call on standard output:
// {"ok": <reply>}, {"error": <error value>} or {"handled": false}.
// {"cmd": ..., "bytes": "<text>"} sends the text's bytes as a byte payload.
// Every line but a blank one gets exactly one answer, written out as soon as
// the call is answered, so that a program talking to it can pair them.
#include <zenvel/invoke.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocator_setting.h"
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
  std::fflush(stdout);
}

// The driver's own failure: an error line in the answer's place, and a note
// on standard error that names the input line.
void write_failure(std::uint64_t line_number, const std::string& problem) {
  std::fprintf(stderr, "quillsum-invoke: line %llu: %s\n",
               static_cast<unsigned long long>(line_number), problem.c_str());
  write_line("{\"error\":" + json(problem).dump() + "}");
}

}  // namespace

int main() {
  // The program's own setting, so that the figures measured here are its figures.
  quillsum::keep_freed_memory_between_calls();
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
      write_failure(line_number, problem);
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
      write_failure(line_number, "handled but not answered");
      status = 1;
      continue;
    }
    if (const auto* ok = std::get_if<zenvel::InvokeOk>(&*answer)) {
      write_line("{\"ok\":" + ok->json + "}");
    } else {
      write_line("{\"error\":" + std::get<zenvel::InvokeErr>(*answer).error.dump() + "}");
    }
  }
  return status;
}
