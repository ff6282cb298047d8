#include "transport.h"

#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "main_loop.h"

namespace zenvel::gtk {
namespace {

// Owns the finishing step of one call; whoever answers first (or the last owner
// going away unanswered) moves it to the main loop.
class ReplySlot {
 public:
  ReplySlot(std::string command, std::function<void(std::string)> finish)
      : command_(std::move(command)), finish_(std::move(finish)) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot() {
    if (finish_)
      answer(InvokeErr{nlohmann::json("Command " + command_ + " ended without an answer")});
  }

  void answer(const InvokeAnswer& value) {
    auto finish = std::move(finish_);
    finish_ = nullptr;
    if (!finish)
      return;
    auto text = answer_text(value);
    if (on_main_thread()) {
      finish(std::move(text));
      return;
    }
    auto shared = std::make_shared<std::function<void(std::string)>>(std::move(finish));
    post_to_main_loop([shared, text = std::move(text)]() mutable { (*shared)(std::move(text)); });
  }

 private:
  std::string command_;
  std::function<void(std::string)> finish_;
};

}  // namespace

std::string answer_text(const InvokeAnswer& answer) {
  if (const auto* ok = std::get_if<InvokeOk>(&answer)) {
    std::string text;
    text.reserve(ok->json.size() + 8);
    text.append("{\"ok\":")
        .append(ok->json.empty() ? std::string_view("null") : std::string_view(ok->json));
    text.push_back('}');
    return text;
  }
  const auto& err = std::get<InvokeErr>(answer).error;
  std::string text = "{\"err\":";
  text.append(err.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).push_back('}');
  return text;
}

InvokeResponder main_loop_responder(std::string command, std::function<void(std::string)> finish) {
  auto slot = std::make_shared<ReplySlot>(std::move(command), std::move(finish));
  return InvokeResponder([slot](InvokeAnswer value) { slot->answer(value); });
}

}  // namespace zenvel::gtk
