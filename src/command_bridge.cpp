#include "command_bridge.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

#include "lib.h"
#include "reply_writer.h"
#include "request_reader.h"

namespace quillsum {

bool handle_invoke(zenvel::Invoke& call, std::size_t reply_limit) {
  if (call.command != evaluate_notebook_command) {
    return false;
  }
  auto decoded = decode_evaluate_request(call.body);
  if (!decoded) {
    call.responder.reject(nlohmann::json(std::move(decoded).error()));
    return true;
  }
  auto& request = *decoded;
  // Measured line by line: the run ends as soon as the lines still to come
  // are sure to carry the reply past the bound.
  ReplySizer sizer;
  bool too_large = false;
  auto evaluation = notebook::evaluate_notebook(
      request.document, request.active_line_index, request.result_format,
      [&](const notebook::LineResult& line, std::size_t lines_to_come) {
        sizer.add(line);
        too_large = sizer.least_size_with(lines_to_come) > reply_limit;
        return !too_large;
      });
  if (too_large) {
    call.responder.reject(nlohmann::json(reply_too_large_text(reply_limit)));
    return true;
  }
  call.responder.resolve(write_notebook_evaluation(std::move(evaluation), sizer.size()));
  return true;
}

bool handle_invoke(zenvel::Invoke& call) {
  return handle_invoke(call, max_reply_bytes);
}

}  // namespace quillsum
