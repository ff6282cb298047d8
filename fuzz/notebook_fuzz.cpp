// The notebook run over arbitrary document bytes: it must give one line per
// piece between line feeds, each with its source, and a reply that parses
// whenever the document is valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <variant>

#include "notebook/notebook.h"
#include "notebook/unicode.h"
#include "reply_writer.h"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Walks the document line feed by line feed in step with evaluation.lines. find returns npos on
// the last line, and the min clamps it to the document's end.
void run(std::string_view document, std::optional<std::uint32_t> active_line) {
  auto evaluation = quillsum::notebook::evaluate_notebook(document, active_line, std::nullopt);
  std::size_t start = 0;
  for (const auto& line : evaluation.lines) {
    const std::size_t end = std::min(document.find('\n', start), document.size());
    check(line.source == document.substr(start, end - start));
    check(line.line_number == line.id + 1);
    namespace kind = quillsum::notebook::line_kind;
    const bool assignment = std::holds_alternative<kind::Assignment>(line.kind);
    if (line.result_text) {
      check(assignment || std::holds_alternative<kind::Expression>(line.kind));
    }
    check(!assignment || line.result_text.has_value());
    check(line.message.has_value() == std::holds_alternative<kind::Error>(line.kind));
    start = end + 1;
  }
  // After the last line, start sits one past the end. For example, "a\nb" ends with start 4 = size
  // + 1.
  check(document.empty() ? evaluation.lines.empty() : start == document.size() + 1);

  const std::string reply = quillsum::write_notebook_evaluation(std::move(evaluation));
  // A reply that is not JSON is allowed only when the document is not valid UTF-8.
  if (!nlohmann::json::accept(reply)) {
    check(quillsum::notebook::to_valid_utf8(document) != document);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  run(document, std::nullopt);
  // Gives an active line of 0 to 6, which may lie past the document's last line.
  run(document, static_cast<std::uint32_t>(size % 7));
  return 0;
}
