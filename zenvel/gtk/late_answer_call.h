#pragma once

// The page's call for an answer that came after its message's handler had
// returned.

#include <zenvel/invoke.h>

#include <string>

#include "message_reply.h"

namespace zenvel::gtk {

// The late answer the page asks for with body {"id": <number>}, taken out of
// answers, or an error answer.
[[nodiscard]] std::string take_late_answer(LateAnswers& answers, const InvokeBody& body);

}  // namespace zenvel::gtk
