#include "command_bridge.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

#include "lib.h"
#include "page_reply_writer.h"
#include "reply_writer.h"
#include "request_reader.h"

namespace quillsum {
namespace {

// Evaluates line by line while the sizer says the reply stays within the
// bound; the run ends at the first line that carries it past.
template <typename Sizer, typename Beyond>
std::optional<notebook::NotebookEvaluation> evaluate_within(const EvaluateRequest& request,
                                                            Sizer& sizer, Beyond beyond) {
  bool too_large = false;
  auto evaluation = notebook::evaluate_notebook(
      request.document, request.active_line_index, request.result_format,
      [&](const notebook::LineResult& line, std::size_t lines_to_come) {
        sizer.add(line);
        too_large = beyond(sizer, lines_to_come);
        return !too_large;
      });
  if (too_large) {
    return std::nullopt;
  }
  return evaluation;
}

}  // namespace

bool handle_invoke(zenvel::Invoke& call, std::size_t reply_limit, std::size_t page_reply_limit) {
  if (call.command != evaluate_notebook_command) {
    return false;
  }
  auto decoded = decode_evaluate_request(call.body);
  if (!decoded) {
    call.responder.reject(nlohmann::json(std::move(decoded).error()));
    return true;
  }
  const auto& request = *decoded;
  if (request.compact_reply) {
    PageReplySizer sizer;
    auto evaluation = evaluate_within(request, sizer, [&](const PageReplySizer& s, std::size_t) {
      return s.size() > page_reply_limit;
    });
    if (!evaluation) {
      call.responder.reject(nlohmann::json(page_reply_too_large_text(page_reply_limit)));
      return true;
    }
    // The answer leaves first; a large notebook's line results take a while to release.
    call.responder.resolve(write_page_reply(*evaluation, sizer.size()));
    return true;
  }
  // Measured line by line: the run ends as soon as the lines still to come
  // are sure to carry the reply past the bound.
  ReplySizer sizer;
  auto evaluation = evaluate_within(request, sizer, [&](const ReplySizer& s, std::size_t to_come) {
    return s.least_size_with(to_come) > reply_limit;
  });
  if (!evaluation) {
    call.responder.reject(nlohmann::json(reply_too_large_text(reply_limit)));
    return true;
  }
  call.responder.resolve(write_notebook_evaluation(std::move(*evaluation), sizer.size()));
  return true;
}

bool handle_invoke(zenvel::Invoke& call) {
  return handle_invoke(call, max_reply_bytes, max_page_reply_bytes);
}

}  // namespace quillsum
