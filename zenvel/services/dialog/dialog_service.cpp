/*
 * Turns the page's dialog calls into requests to a Presenter from the windowing backend, and
 * answers each call when the user closes the dialog. Each handler first reads and checks all its
 * arguments. Any error returns before the Reply is moved, so TableService answers the call with
 * that error and no dialog opens. Once the arguments are valid, the Reply moves into the
 * presenter's callback, which later answers with the chosen paths, the chosen path, a boolean or
 * null. Handlers use the presenter built at setup.
 */
#include "dialog_service.h"

#include <span>
#include <utility>

#include "dialog_page_js.h"
#include "services/command_table.h"
#include "services/service_args.h"

namespace zenvel::dialog {
namespace {

using nlohmann::json;
// The argument error text for a key of the wrong JSON type, e.g. "invalid type: expected a
// boolean".
Error wrong_type(const Invoke& call, std::string_view key, std::string_view expected) {
  return {
      invalid_argument_text(call.command, key, "invalid type: expected " + std::string(expected))};
}

// An absent or null key reads as false; anything but a boolean is refused.
Result<bool> flag(const Invoke& call, const json& args, std::string_view key) {
  const auto* value = services::member(args, key);
  if (!value || value->is_null())
    return false;
  if (!value->is_boolean())
    return wrong_type(call, key, "a boolean");
  return value->get<bool>();
}

// Each entry needs a string name and a list of string extensions, e.g.
// {"name":"Images","extensions":["png","jpg"]}; one bad entry refuses the whole list.
Result<std::vector<FileFilter>> filters(const Invoke& call, const json& args) {
  std::vector<FileFilter> result;
  const auto* value = services::member(args, "filters");
  if (!value || value->is_null())
    return result;
  if (!value->is_array())
    return wrong_type(call, "filters", "a list of filters");
  for (const auto& entry : *value) {
    const auto* name = services::member(entry, "name");
    const auto* extensions = services::member(entry, "extensions");
    if (!name || !name->is_string() || !extensions || !extensions->is_array()) {
      return wrong_type(call, "filters", "filters with a name and a list of extensions");
    }
    FileFilter filter{name->get<std::string>(), {}};
    for (const auto& extension : *extensions) {
      if (!extension.is_string())
        return wrong_type(call, "filters", "extensions as texts");
      filter.extensions.push_back(extension.get<std::string>());
    }
    result.push_back(std::move(filter));
  }
  return result;
}

// The dialog options: the object under "options" for the file choosers.
Result<const json*> options_of(const Invoke& call) {
  const json& args = *ZENVEL_TRY(services::json_arguments(call, "options"));
  const auto* options = services::member(args, "options");
  // A missing or null options object reads as a static empty object, so the returned pointer stays
  // valid after the call.
  if (!options || options->is_null()) {
    static const json empty = json::object();
    return &empty;
  }
  if (!options->is_object())
    return wrong_type(call, "options", "an object");
  return options;
}

class DialogService final : public services::TableService<DialogService> {
 public:
  explicit DialogService(PresenterFactory factory) : factory_(std::move(factory)) {}

  [[nodiscard]] std::string_view name() const override { return "dialog"; }

  // A null presenter from the factory fails set-up.
  Result<void> setup(AppHandle& app) override {
    default_title_ = app.config().product_name;
    presenter_ = factory_(app);
    if (!presenter_)
      return Error{"the dialog service has no dialogs on this system"};
    return {};
  }

  static std::span<const services::Command<DialogService>> commands() {
    static constexpr services::Command<DialogService> table[] = {
        {"open", &DialogService::open},       {"save", &DialogService::save},
        {"message", &DialogService::message}, {"ask", &DialogService::ask},
        {"confirm", &DialogService::confirm},
    };
    return table;
  }

  [[nodiscard]] std::optional<std::string> page_script() const override {
    return std::string(page_js);
  }

 private:
  // What the open and the save chooser both take from the page.
  struct ChooserArgs {
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<std::string> default_path;
  };

  // Reads title, filters and defaultPath in that order, so the first bad one is the error
  // reported; a default path containing a NUL character is refused.
  Result<ChooserArgs> chooser_args(const Invoke& call, const json& args) const {
    auto title = ZENVEL_TRY(title_of(call, args));
    auto chosen_filters = ZENVEL_TRY(filters(call, args));
    auto default_path = ZENVEL_TRY(services::optional_text(call, args, "defaultPath"));
    if (default_path) {
      ZENVEL_TRY(services::without_nul(call, "defaultPath", *default_path));
    }
    return ChooserArgs{std::move(title), std::move(chosen_filters), std::move(default_path)};
  }

  // With no title the dialog uses the product name taken at setup.
  Result<std::string> title_of(const Invoke& call, const json& args) const {
    auto title = ZENVEL_TRY(services::optional_text(call, args, "title"));
    return title.value_or(default_title_);
  }

  Result<void> open(const Invoke& call, services::Reply& reply) {
    const json& args = *ZENVEL_TRY(options_of(call));
    auto chooser = ZENVEL_TRY(chooser_args(call, args));
    OpenRequest request;
    // Both flags come from the options object, not from the top level of the arguments.
    request.multiple = ZENVEL_TRY(flag(call, args, "multiple"));
    request.directory = ZENVEL_TRY(flag(call, args, "directory"));
    request.title = std::move(chooser.title);
    request.filters = std::move(chooser.filters);
    request.default_path = std::move(chooser.default_path);
    // Saved before request is moved into the presenter, so the callback can pick the answer's
    // shape.
    const bool many = request.multiple;
    presenter_->open(call.caller, std::move(request),
                     [reply = std::move(reply), many](std::vector<std::string> paths) mutable {
                       // Cancel answers null; otherwise a list with multiple, else the first path
                       // alone, e.g. ["/a","/b"] versus "/a".
                       if (paths.empty()) {
                         return reply(json(nullptr));
                       }
                       reply(many ? json(paths) : json(paths.front()));
                     });
    return {};
  }

  Result<void> save(const Invoke& call, services::Reply& reply) {
    const json& args = *ZENVEL_TRY(options_of(call));
    auto chooser = ZENVEL_TRY(chooser_args(call, args));
    SaveRequest request{std::move(chooser.title), std::move(chooser.filters),
                        std::move(chooser.default_path)};
    presenter_->save(call.caller, std::move(request),
                     [reply = std::move(reply)](std::optional<std::string> path) mutable {
                       // The chosen path as text, or null when cancelled.
                       reply(path ? json(*path) : json(nullptr));
                     });
    return {};
  }

  // message has only an OK button and answers null; ask and confirm are questions that answer true
  // or false.
  Result<void> message(const Invoke& call, services::Reply& reply) {
    return show_message(call, reply, "OK", std::nullopt);
  }
  Result<void> ask(const Invoke& call, services::Reply& reply) {
    return show_message(call, reply, "Yes", "No");
  }
  Result<void> confirm(const Invoke& call, services::Reply& reply) {
    return show_message(call, reply, "OK", "Cancel");
  }

  static Result<MessageKind> message_kind(const Invoke& call, const std::string& name) {
    if (name == "info") {
      return MessageKind::info;
    }
    if (name == "warning") {
      return MessageKind::warning;
    }
    if (name == "error") {
      return MessageKind::error;
    }
    // Any other name, e.g. "notice", is refused with the accepted names.
    return Error{invalid_argument_text(
        call.command, "kind", "unknown variant `" + name + "`, expected info, warning or error")};
  }

  // A message dialog with these default button labels; a question when it has a cancel button.
  Result<void> show_message(const Invoke& call, services::Reply& reply, std::string ok_label,
                            std::optional<std::string> cancel_label) {
    MessageRequest request;
    request.message = ZENVEL_TRY(services::text_argument(call, "message"));
    // The remaining options sit at the top level of the arguments, unlike the choosers' "options"
    // object.
    const json& args = std::get<json>(call.body);
    request.title = ZENVEL_TRY(title_of(call, args));
    auto kind = ZENVEL_TRY(services::optional_text(call, args, "kind"));
    auto ok = ZENVEL_TRY(services::optional_text(call, args, "okLabel"));
    auto cancel = ZENVEL_TRY(services::optional_text(call, args, "cancelLabel"));
    if (kind) {
      request.kind = ZENVEL_TRY(message_kind(call, *kind));
    }
    request.destructive = ZENVEL_TRY(flag(call, args, "destructive"));
    request.unprompted = ZENVEL_TRY(flag(call, args, "unprompted"));
    // The page's labels win over the defaults, e.g. ask with okLabel "Delete" shows Delete and No.
    request.ok_label = ok.value_or(std::move(ok_label));
    const bool question = cancel_label.has_value();
    // A cancelLabel from the page is used only for a question; message stays a one-button dialog.
    if (question) {
      request.cancel_label = cancel.value_or(std::move(*cancel_label));
    }
    // The reply moves into the callback here, so from this point TableService sees it as answered
    // and leaves it to the callback.
    presenter_->message(call.caller, std::move(request),
                        [reply = std::move(reply), question](bool confirmed) mutable {
                          reply(question ? json(confirmed) : json(nullptr));
                        });
    return {};
  }

  // Kept only to build the presenter in setup, where the app handle is available.
  PresenterFactory factory_;
  std::unique_ptr<Presenter> presenter_;
  std::string default_title_;
};

}  // namespace

// The returned service opens no dialog until setup has built its presenter.
std::unique_ptr<Plugin> make_dialog_service(PresenterFactory factory) {
  return std::make_unique<DialogService>(std::move(factory));
}

}  // namespace zenvel::dialog
