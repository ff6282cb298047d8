#include "dialog_plugin.h"

#include <zenvel/plugins.h>

#include <utility>

#include "dialog_page_js.h"
#include "gtk/dialog.h"
#include "plugins/service_args.h"

namespace zenvel::dialog {
namespace {

using nlohmann::json;
Error wrong_type(const Invoke& call, std::string_view key, std::string_view expected) {
  return {
      invalid_argument_text(call.command, key, "invalid type: expected " + std::string(expected))};
}

Result<bool> flag(const Invoke& call, const json& args, std::string_view key) {
  const auto* value = plugins::member(args, key);
  if (!value || value->is_null())
    return false;
  if (!value->is_boolean())
    return wrong_type(call, key, "a boolean");
  return value->get<bool>();
}

Result<std::vector<FileFilter>> filters(const Invoke& call, const json& args) {
  std::vector<FileFilter> result;
  const auto* value = plugins::member(args, "filters");
  if (!value || value->is_null())
    return result;
  if (!value->is_array())
    return wrong_type(call, "filters", "a list of filters");
  for (const auto& entry : *value) {
    const auto* name = plugins::member(entry, "name");
    const auto* extensions = plugins::member(entry, "extensions");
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
  const auto* args = std::get_if<json>(&call.body);
  if (!args)
    return Error{bytes_payload_text(call.command, "options")};
  const auto* options = plugins::member(*args, "options");
  if (!options || options->is_null()) {
    static const json empty = json::object();
    return &empty;
  }
  if (!options->is_object())
    return wrong_type(call, "options", "an object");
  return options;
}

template <class T>
const Error* failure(const Result<T>& parsed) {
  return parsed ? nullptr : &parsed.error();
}

class DialogPlugin final : public Plugin {
 public:
  explicit DialogPlugin(PresenterFactory factory) : factory_(std::move(factory)) {}

  [[nodiscard]] std::string_view name() const override { return "dialog"; }

  Result<void> setup(AppHandle& app) override {
    default_title_ = app.config().product_name;
    presenter_ = factory_(app);
    if (!presenter_)
      return Error{"the dialog service has no dialogs on this system"};
    return {};
  }

  bool handle(Invoke& call) override {
    if (call.command == "open") {
      open(call);
    } else if (call.command == "save") {
      save(call);
    } else if (call.command == "message") {
      message(call, "OK", std::nullopt);
    } else if (call.command == "ask") {
      message(call, "Yes", "No");
    } else if (call.command == "confirm") {
      message(call, "OK", "Cancel");
    } else {
      return false;
    }
    return true;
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

  Result<ChooserArgs> chooser_args(const Invoke& call, const json& args) const {
    auto title = title_of(call, args);
    auto chosen_filters = filters(call, args);
    auto default_path = plugins::optional_text(call, args, "defaultPath");
    for (const Error* failed : {failure(title), failure(chosen_filters), failure(default_path)}) {
      if (failed)
        return *failed;
    }
    if (default_path.value()) {
      if (auto checked = plugins::without_nul(call, "defaultPath", *default_path.value()); !checked)
        return checked.error();
    }
    return ChooserArgs{std::move(title).value(), std::move(chosen_filters).value(),
                       std::move(default_path).value()};
  }

  Result<std::string> title_of(const Invoke& call, const json& args) const {
    auto title = plugins::optional_text(call, args, "title");
    if (!title)
      return title.error();
    return title.value().value_or(default_title_);
  }

  void open(Invoke& call) {
    auto options = options_of(call);
    if (auto* error = failure(options))
      return plugins::reject(call.responder, error->message);
    const json& args = *options.value();
    OpenRequest request;
    auto chooser = chooser_args(call, args);
    auto multiple = flag(call, args, "multiple");
    auto directory = flag(call, args, "directory");
    for (const Error* failed : {failure(chooser), failure(multiple), failure(directory)}) {
      if (failed)
        return plugins::reject(call.responder, failed->message);
    }
    request.title = std::move(chooser.value().title);
    request.filters = std::move(chooser.value().filters);
    request.default_path = std::move(chooser.value().default_path);
    request.multiple = multiple.value();
    request.directory = directory.value();
    const bool many = request.multiple;
    presenter_->open(
        call.caller, std::move(request),
        [responder = std::move(call.responder), many](std::vector<std::string> paths) mutable {
          if (paths.empty())
            return responder.resolve("null");
          if (many)
            return responder.resolve(plugins::reply_text(json(paths)));
          responder.resolve(plugins::reply_text(json(paths.front())));
        });
  }

  void save(Invoke& call) {
    auto options = options_of(call);
    if (auto* error = failure(options))
      return plugins::reject(call.responder, error->message);
    const json& args = *options.value();
    auto chooser = chooser_args(call, args);
    if (auto* error = failure(chooser))
      return plugins::reject(call.responder, error->message);
    SaveRequest request{std::move(chooser.value().title), std::move(chooser.value().filters),
                        std::move(chooser.value().default_path)};
    presenter_->save(
        call.caller, std::move(request),
        [responder = std::move(call.responder)](std::optional<std::string> path) mutable {
          responder.resolve(path ? plugins::reply_text(json(*path)) : "null");
        });
  }

  void message(Invoke& call, std::string ok_label, std::optional<std::string> cancel_label) {
    auto text = plugins::text_argument(call, "message");
    if (auto* error = failure(text))
      return plugins::reject(call.responder, error->message);
    const json& args = std::get<json>(call.body);
    MessageRequest request;
    request.message = std::move(text).value();
    auto title = title_of(call, args);
    if (!title)
      return plugins::reject(call.responder, title.error().message);
    request.title = std::move(title).value();

    auto kind = plugins::optional_text(call, args, "kind");
    auto ok = plugins::optional_text(call, args, "okLabel");
    auto cancel = plugins::optional_text(call, args, "cancelLabel");
    for (const Error* failed : {failure(kind), failure(ok), failure(cancel)}) {
      if (failed)
        return plugins::reject(call.responder, failed->message);
    }
    if (const auto& name = kind.value()) {
      if (*name == "info") {
        request.kind = MessageKind::info;
      } else if (*name == "warning") {
        request.kind = MessageKind::warning;
      } else if (*name == "error") {
        request.kind = MessageKind::error;
      } else {
        return plugins::reject(call.responder,
                               invalid_argument_text(call.command, "kind",
                                                     "unknown variant `" + *name +
                                                         "`, expected info, warning or error"));
      }
    }
    request.ok_label = ok.value().value_or(std::move(ok_label));
    const bool question = cancel_label.has_value();
    if (question)
      request.cancel_label = cancel.value().value_or(std::move(*cancel_label));
    presenter_->message(call.caller, std::move(request),
                        [responder = std::move(call.responder), question](bool confirmed) mutable {
                          responder.resolve(question ? (confirmed ? "true" : "false") : "null");
                        });
  }

  PresenterFactory factory_;
  std::unique_ptr<Presenter> presenter_;
  std::string default_title_;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin(PresenterFactory factory) {
  return std::make_unique<DialogPlugin>(std::move(factory));
}

}  // namespace zenvel::dialog

namespace zenvel::plugins {

std::unique_ptr<Plugin> dialog() {
  return dialog::make_dialog_plugin(gtk::make_dialog_presenter);
}

}  // namespace zenvel::plugins
