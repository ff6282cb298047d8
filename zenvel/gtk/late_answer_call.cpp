/*
 * Takes the late answer kept under the body's numeric id, or builds an error answer text.
 */
#include "late_answer_call.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "transport.h"

namespace zenvel::gtk {

std::string take_late_answer(LateAnswers& answers, const InvokeBody& body) {
  std::optional<std::string> text;
  if (const auto* args = std::get_if<nlohmann::json>(&body); args && args->is_object()) {
    const auto id = args->find("id");
    // A missing, negative or fractional id skips the lookup and gets the error answer.
    if (id != args->end() && id->is_number_unsigned()) {
      text = answers.take(id->get<std::uint64_t>());
    }
  }
  if (text) {
    return std::move(*text);
  }
  return answer_text(InvokeErr{nlohmann::json("no answer is kept under that number")});
}

}  // namespace zenvel::gtk
