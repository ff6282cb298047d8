#pragma once

// The one shape of a host service: a table of command name and handler, and
// the adapter that turns a handler's Result into the call's answer.

#include <zenvel/access.h>
#include <zenvel/invoke.h>
#include <zenvel/plugin.h>
#include <zenvel/result.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zenvel::services {

// A JSON value as reply text; bytes that are not UTF-8 become U+FFFD.
inline std::string reply_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A reply body a service wrote as JSON text itself, where building a JSON value
// first would copy a large body once more (a file's bytes).
struct JsonText {
  std::string text;
};

// Answers one call with a command's result: the value (as JSON) as the reply
// body; nothing (Result<void>) is null, a JsonText the body as it stands. The
// error value is the error's message, or {"kind", "message"} for an error that
// names its kind, so that the page can act on the kind, never on the words.
// Answers once; move it to whoever finishes the work, on any thread.
class Reply {
 public:
  explicit Reply(InvokeResponder responder) : responder_(std::move(responder)) {}

  template <class T>
  void operator()(const Result<T>& result) {
    if (!result) {
      return reject(result.error());
    }
    if constexpr (std::is_void_v<T>) {
      responder_.resolve("null");
    } else {
      responder_.resolve(reply_text(nlohmann::json(result.value())));
    }
  }
  // Moved in, not copied: such a body is a large one.
  void operator()(Result<JsonText>&& result) {
    if (!result) {
      return reject(result.error());
    }
    responder_.resolve(std::move(std::move(result).value().text));
  }
  void operator()(const nlohmann::json& value) { responder_.resolve(reply_text(value)); }

  // True once answered, or once moved from.
  [[nodiscard]] bool answered() const { return responder_.answered(); }

 private:
  void reject(const Error& error) {
    if (!error.kind) {
      return responder_.reject(std::string_view(error.message));
    }
    responder_.reject(
        nlohmann::json{{"kind", error_kind_name(*error.kind)}, {"message", error.message}});
  }

  InvokeResponder responder_;
};

// One row of a service's table. A handler answered at once returns the reply
// body; one answered later (a dialog, work on the pool) takes the reply and
// answers it when done, and returns an Error only for a call it refused
// before taking it.
template <class Service>
struct Command {
  using Now = Result<nlohmann::json> (Service::*)(const Invoke& call);
  using Later = Result<void> (Service::*)(const Invoke& call, Reply& reply);

  constexpr Command(std::string_view command, Now handler) : name(command), now(handler) {}
  constexpr Command(std::string_view command, Later handler) : name(command), later(handler) {}

  std::string_view name;
  Now now = nullptr;
  Later later = nullptr;
};

// A service that answers from its table, `static std::span<const Command<Service>>
// commands()`: a name not in it is no command of the service, and the call fails
// with the host's not-found text for its whole key.
template <class Service>
class TableService : public Plugin {
 public:
  void handle(Invoke& call) final {
    auto& self = static_cast<Service&>(*this);
    Reply reply(std::move(call.responder));
    for (const auto& command : Service::commands()) {
      if (command.name != call.command) {
        continue;
      }
      if (command.now) {
        return reply((self.*command.now)(call));
      }
      if (auto started = (self.*command.later)(call, reply); !started && !reply.answered()) {
        reply(started);
      }
      return;
    }
    reply(Result<void>(Error{command_not_found_text(plugin_command_key(name(), call.command))}));
  }
};

}  // namespace zenvel::services
