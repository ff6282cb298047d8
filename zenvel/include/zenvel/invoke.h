#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zenvel {

// The arguments of one call as the page sent them: a parsed JSON value, or the
// raw bytes of a byte-array payload.
using InvokeBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// What a call is answered with: a success body as JSON text, or an error value
// (usually a JSON string) that becomes the failure of the page's call.
struct InvokeOk {
  std::string json;
};
struct InvokeErr {
  nlohmann::json error;
};
using InvokeAnswer = std::variant<InvokeOk, InvokeErr>;

// Takes exactly one answer. A responder dropped unanswered answers nothing;
// the host's dispatch decides what the page then sees.
class InvokeResponder {
 public:
  using Sink = std::function<void(InvokeAnswer)>;

  InvokeResponder() = default;
  explicit InvokeResponder(Sink sink) : sink_(std::move(sink)) {}

  void resolve(std::string json_text) { answer(InvokeOk{std::move(json_text)}); }
  void reject(nlohmann::json error) { answer(InvokeErr{std::move(error)}); }
  void reject(std::string_view message) { answer(InvokeErr{nlohmann::json(std::string(message))}); }
  // A std::string would otherwise convert equally well to a JSON value and to a view.
  void reject(const std::string& message) { reject(std::string_view(message)); }

  [[nodiscard]] bool answered() const { return !sink_; }

 private:
  void answer(InvokeAnswer value) {
    if (!sink_)
      return;
    auto sink = std::exchange(sink_, nullptr);
    sink(std::move(value));
  }

  Sink sink_;
};

// Who made the call; the access check has already used it when a handler sees it.
struct InvokeCaller {
  std::string window_label;
  std::string webview_label;
};

// One call from a page, as the host hands it to a command handler.
struct Invoke {
  std::string command;
  InvokeBody body;
  InvokeResponder responder;
  InvokeCaller caller;
};

// The program's command handler: true once it has answered the call, false
// (having answered nothing) for a command it does not take.
using InvokeHandler = std::function<bool(Invoke&)>;

// The host's standard wording for a bad command argument.
inline std::string invalid_argument_text(std::string_view command, std::string_view key,
                                         std::string_view description) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(description);
  return text;
}

inline std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string description = "command ";
  description.append(command).append(" missing required key ").append(key);
  return invalid_argument_text(command, key, description);
}

inline std::string bytes_payload_text(std::string_view command, std::string_view key) {
  std::string description = "expected a value for key ";
  description.append(key).append(" but the IPC call used a bytes payload");
  return invalid_argument_text(command, key, description);
}

inline std::string command_not_found_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

}  // namespace zenvel
