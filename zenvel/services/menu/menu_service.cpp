#include "menu_service.h"

#include <zenvel/builtins.h>

#include <span>
#include <utility>

#include "menu_gtk.h"
#include "plugins/service_args.h"

namespace zenvel::gtk::menu {
namespace {

using nlohmann::json;

// True when target is node or below it: adding node to target would make a loop.
bool holds(const Node& node, const Node& target) {
  if (&node == &target)
    return true;
  for (const auto& child : node.children) {
    if (holds(*child, target))
      return true;
  }
  return false;
}

Error bad_argument(const Invoke& call, std::string_view key, std::string_view description) {
  return {invalid_argument_text(call.command, key, description)};
}

Result<ResourceId> rid_argument(const Invoke& call, const json& args,
                                std::string_view key = "rid") {
  const auto* value = plugins::member(args, key);
  if (!value)
    return Error{missing_key_text(call.command, key)};
  const auto number = plugins::unsigned_value(*value);
  if (!number || *number > UINT32_MAX)
    return bad_argument(call, key, "invalid type: expected a resource id");
  return static_cast<ResourceId>(*number);
}

class MenuService final : public Plugin {
 public:
  explicit MenuService(PresenterFactory factory) : factory_(std::move(factory)) {}

  [[nodiscard]] std::string_view name() const override { return "menu"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    presenter_ = factory_(app);
    if (!presenter_)
      return Error{"the menu service has no menus on this system"};
    return {};
  }

  bool handle(Invoke& call) override {
    const auto* args = std::get_if<json>(&call.body);
    if (!args) {
      plugins::reject(call.responder, bytes_payload_text(call.command, "rid"));
      return true;
    }
    for (const auto& [name, handler] : commands()) {
      if (name == call.command) {
        (this->*handler)(call, *args);
        return true;
      }
    }
    return false;
  }

 private:
  using Handler = void (MenuService::*)(Invoke&, const json&);
  struct Command {
    std::string_view name;
    Handler handler;
  };

  // Every command of the service; a name not here is no command of it.
  static std::span<const Command> commands() {
    static constexpr Command table[] = {
        {"new", &MenuService::answer<&MenuService::create>},
        {"append", &MenuService::answer<&MenuService::add>},
        {"prepend", &MenuService::answer<&MenuService::add>},
        {"insert", &MenuService::answer<&MenuService::add>},
        {"remove", &MenuService::answer<&MenuService::remove>},
        {"remove_at", &MenuService::answer<&MenuService::remove>},
        {"popup", &MenuService::popup},
        {"set_as_app_menu", &MenuService::answer<&MenuService::set_menu_bar>},
        {"set_as_window_menu", &MenuService::answer<&MenuService::set_menu_bar>},
        {"text", &MenuService::answer<&MenuService::text>},
        {"set_text", &MenuService::answer<&MenuService::set_text>},
        {"is_enabled", &MenuService::answer<&MenuService::is_enabled>},
        {"set_enabled", &MenuService::answer<&MenuService::set_enabled>},
        {"set_accelerator", &MenuService::answer<&MenuService::set_accelerator>},
    };
    return table;
  }

  // A command whose answer is its outcome.
  template <Result<json> (MenuService::*run)(const Invoke&, const json&)>
  void answer(Invoke& call, const json& args) {
    auto outcome = (this->*run)(call, args);
    if (!outcome) {
      plugins::reject(call.responder, outcome.error().message);
    } else {
      call.responder.resolve(plugins::reply_text(outcome.value()));
    }
  }

 private:
  Result<std::shared_ptr<Node>> node(const Invoke& call, const json& args,
                                     std::string_view key = "rid") {
    auto rid = rid_argument(call, args, key);
    if (!rid)
      return rid.error();
    auto found = app_->resources().get<Node>(rid.value());
    if (!found)
      return Error{"no menu or menu item with id " + std::to_string(rid.value())};
    return found;
  }

  std::string fresh_id() { return "zenvel-menu-item-" + std::to_string(++made_ids_); }

  // One item of an items list: an existing resource {"rid"} or a new node {"kind", "options",
  // "handler"}.
  Result<std::shared_ptr<Node>> item_from(const Invoke& call, const json& description) {
    if (!description.is_object())
      return bad_argument(call, "items", "invalid type: expected menu items");
    if (description.contains("rid")) {
      auto found = node(call, description);
      if (!found)
        return found.error();
      auto& item = found.value();
      if (item->kind == Kind::menu)
        return bad_argument(call, "items", "a menu cannot be an item of another");
      return item;
    }
    return build(call, description);
  }

  Result<std::vector<std::shared_ptr<Node>>> items_from(const Invoke& call, const json* list) {
    std::vector<std::shared_ptr<Node>> items;
    if (!list || list->is_null())
      return items;
    if (!list->is_array())
      return bad_argument(call, "items", "invalid type: expected a list of menu items");
    for (const auto& description : *list) {
      auto item = item_from(call, description);
      if (!item)
        return item.error();
      items.push_back(std::move(item).value());
    }
    return items;
  }

  // A new node from {"kind", "options", "handler"}, with its nested items.
  Result<std::shared_ptr<Node>> build(const Invoke& call, const json& description) {
    const auto* kind = plugins::member(description, "kind");
    const json empty = json::object();
    const auto* found_options = plugins::member(description, "options");
    const json& options = found_options && found_options->is_object() ? *found_options : empty;
    if (!kind || !kind->is_string())
      return Error{missing_key_text(call.command, "kind")};

    auto result = std::make_shared<Node>();
    result->owner = call.caller;
    const auto& kind_name = kind->get_ref<const std::string&>();
    if (kind_name == "Menu") {
      result->kind = Kind::menu;
    } else if (kind_name == "Submenu") {
      result->kind = Kind::submenu;
    } else if (kind_name == "MenuItem") {
      result->kind = Kind::item;
    } else if (kind_name == "Predefined") {
      result->kind = Kind::predefined;
    } else {
      return bad_argument(call, "kind", "unknown menu item kind `" + kind_name + "`");
    }

    auto id = plugins::optional_text(call, options, "id");
    auto text = plugins::optional_text(call, options, "text");
    auto accelerator = plugins::optional_text(call, options, "accelerator");
    for (auto* parsed : {&id, &text, &accelerator}) {
      if (!*parsed)
        return parsed->error();
    }
    result->id = id.value().value_or(fresh_id());
    result->text = text.value().value_or("");
    if (const auto* enabled = plugins::member(options, "enabled"); enabled && !enabled->is_null()) {
      if (!enabled->is_boolean())
        return bad_argument(call, "enabled", "invalid type: expected a boolean");
      result->enabled = enabled->get<bool>();
    }

    if (result->kind == Kind::predefined) {
      const auto* item = plugins::member(options, "item");
      const auto which =
          item && item->is_string() ? parse_predefined(item->get<std::string>()) : std::nullopt;
      if (!which)
        return bad_argument(call, "item", "unknown predefined menu item");
      result->predefined = *which;
      if (!text.value())
        result->text = std::string(predefined_text(*which));
    }
    if (const auto& written = accelerator.value()) {
      if (result->kind != Kind::item)
        return bad_argument(call, "accelerator", "only menu items have accelerators");
      result->accelerator = parse_accelerator(*written);
      if (!result->accelerator)
        return bad_argument(call, "accelerator", "invalid accelerator `" + *written + "`");
    }
    if (const auto* handler = plugins::member(description, "handler");
        handler && !handler->is_null()) {
      result->handler = plugins::unsigned_value(*handler);
      if (!result->handler)
        return bad_argument(call, "handler", "invalid type: expected a callback id");
    }
    if (result->is_container()) {
      auto children = items_from(call, plugins::member(options, "items"));
      if (!children)
        return children.error();
      result->children = std::move(children).value();
    }
    return result;
  }

  Result<json> create(const Invoke& call, const json& args) {
    auto made = build(call, args);
    if (!made)
      return made.error();
    auto& result = made.value();
    const auto rid = app_->resources().add(result);
    return json::array({rid, result->id});
  }

  Result<json> add(const Invoke& call, const json& args) {
    auto target = node(call, args);
    if (!target)
      return target.error();
    auto& container = target.value();
    if (!container->is_container())
      return Error{"only menus and submenus have items"};
    auto items = items_from(call, plugins::member(args, "items"));
    if (!items)
      return items.error();
    auto& added = items.value();
    for (const auto& item : added) {
      if (holds(*item, *container))
        return Error{"a submenu cannot hold itself"};
    }

    auto& children = container->children;
    std::size_t at = children.size();
    if (call.command == "prepend") {
      at = 0;
    } else if (call.command == "insert") {
      const auto* position = plugins::member(args, "position");
      const auto number = position ? plugins::unsigned_value(*position) : std::nullopt;
      if (!number)
        return bad_argument(call, "position", "invalid type: expected a position");
      at = std::min<std::size_t>(*number, children.size());
    }
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    container->changed();
    return json(nullptr);
  }

  Result<json> remove(const Invoke& call, const json& args) {
    auto target = node(call, args);
    if (!target)
      return target.error();
    auto& container = target.value();
    if (!container->is_container())
      return Error{"only menus and submenus have items"};
    auto& children = container->children;
    if (call.command == "remove_at") {
      const auto* position = plugins::member(args, "position");
      const auto number = position ? plugins::unsigned_value(*position) : std::nullopt;
      if (!number)
        return bad_argument(call, "position", "invalid type: expected a position");
      const auto at = *number;
      if (at >= children.size())
        return json(nullptr);
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      const auto* item = plugins::member(args, "item");
      if (!item)
        return Error{missing_key_text(call.command, "item")};
      auto removed = node(call, *item);
      if (!removed)
        return removed.error();
      std::erase(children, removed.value());
    }
    container->changed();
    return json(nullptr);
  }

  void popup(Invoke& call, const json& args) {
    auto target = node(call, args);
    if (!target)
      return plugins::reject(call.responder, target.error().message);
    auto& menu = target.value();
    if (!menu->is_container())
      return plugins::reject(call.responder, "only menus and submenus can pop up");
    auto window = plugins::optional_text(call, args, "window");
    if (!window)
      return plugins::reject(call.responder, window.error().message);
    std::optional<Point> at;
    if (const auto* position = plugins::member(args, "at"); position && !position->is_null()) {
      const auto* x = plugins::member(*position, "x");
      const auto* y = plugins::member(*position, "y");
      if (!x || !y || !x->is_number() || !y->is_number()) {
        return plugins::reject(call.responder, invalid_argument_text(call.command, "at",
                                                                     "expected a position {x, y}"));
      }
      at = Point{x->get<double>(), y->get<double>()};
    }
    const auto label = window.value().value_or(call.caller.window_label);
    presenter_->popup(menu, label, at,
                      [responder = std::move(call.responder)](Result<void> shown) mutable {
                        if (!shown)
                          return plugins::reject(responder, shown.error().message);
                        responder.resolve("null");
                      });
  }

  Result<json> set_menu_bar(const Invoke& call, const json& args) {
    auto target = node(call, args);
    if (!target)
      return target.error();
    auto& menu = target.value();
    if (menu->kind != Kind::menu)
      return Error{"only a menu can be a menu bar"};
    std::optional<std::string> label;
    if (call.command == "set_as_window_menu") {
      auto window = plugins::optional_text(call, args, "window");
      if (!window)
        return window.error();
      label = window.value().value_or(call.caller.window_label);
    }
    if (auto set = presenter_->set_menu_bar(menu, label); !set)
      return set.error();
    return json(nullptr);
  }

  // The item the call names, read by read.
  template <class Read>
  Result<json> on_item(const Invoke& call, const json& args, Read read) {
    auto target = node(call, args);
    if (!target)
      return target.error();
    return read(*target.value());
  }

  // The item the call names, changed by change: null once changed, else change's failure.
  template <class Change>
  Result<json> change_item(const Invoke& call, const json& args, Change change) {
    return on_item(call, args, [&](Node& item) -> Result<json> {
      if (auto changed = change(item); !changed)
        return changed.error();
      item.changed();
      return json(nullptr);
    });
  }

  Result<json> text(const Invoke& call, const json& args) {
    return on_item(call, args, [](const Node& item) -> Result<json> { return json(item.text); });
  }

  Result<json> is_enabled(const Invoke& call, const json& args) {
    return on_item(call, args, [](const Node& item) -> Result<json> { return json(item.enabled); });
  }

  Result<json> set_text(const Invoke& call, const json& args) {
    return change_item(call, args, [&](Node& item) -> Result<void> {
      auto text = plugins::optional_text(call, args, "text");
      if (!text)
        return text.error();
      if (!text.value())
        return Error{missing_key_text(call.command, "text")};
      item.text = *text.value();
      return {};
    });
  }

  Result<json> set_enabled(const Invoke& call, const json& args) {
    return change_item(call, args, [&](Node& item) -> Result<void> {
      const auto* enabled = plugins::member(args, "enabled");
      if (!enabled || !enabled->is_boolean())
        return bad_argument(call, "enabled", "invalid type: expected a boolean");
      item.enabled = enabled->get<bool>();
      return {};
    });
  }

  Result<json> set_accelerator(const Invoke& call, const json& args) {
    return change_item(call, args, [&](Node& item) -> Result<void> {
      if (item.kind != Kind::item)
        return Error{"only menu items have accelerators"};
      auto accelerator = plugins::optional_text(call, args, "accelerator");
      if (!accelerator)
        return accelerator.error();
      if (const auto& written = accelerator.value()) {
        auto parsed = parse_accelerator(*written);
        if (!parsed)
          return bad_argument(call, "accelerator", "invalid accelerator `" + *written + "`");
        item.accelerator = std::move(parsed);
      } else {
        item.accelerator.reset();
      }
      return {};
    });
  }

  PresenterFactory factory_;
  std::unique_ptr<Presenter> presenter_;
  AppHandle* app_ = nullptr;
  std::uint64_t made_ids_ = 0;
};

}  // namespace

std::unique_ptr<Plugin> make_menu_service(PresenterFactory factory) {
  return std::make_unique<MenuService>(std::move(factory));
}

}  // namespace zenvel::gtk::menu

namespace zenvel::builtins {

std::unique_ptr<Plugin> menu() {
  return gtk::menu::make_menu_service(gtk::menu::make_gtk_presenter);
}

}  // namespace zenvel::builtins
