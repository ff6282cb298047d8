/*
 * Serves the page's "menu" commands: each command reads its JSON arguments, finds or builds menu
 * Nodes in the app's resource table, changes their tree or fields, then calls changed() on the
 * node it touched so its widgets refresh. setup must run before any command, since commands use
 * the stored app and presenter unchecked; it fails when the factory gives no presenter. build
 * turns a {"kind", "options", "handler"} description into a node, recursing through items_from for
 * a container's items, and add refuses loops through holds before inserting. Pop-ups and menu bars
 * are handed to the presenter.
 */
#include "menu_service.h"

#include <span>
#include <utility>

#include "services/command_table.h"
#include "services/service_args.h"

namespace zenvel::menu {
namespace {

using nlohmann::json;

// True when target is node or below it: adding node to target would make a loop.
bool holds(const Node& node, const Node& target) {
  // Nodes are compared by address, and the search goes depth-first through every child, so a node
  // shared by several containers is found along any of its paths.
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

// Commands are dispatched by name through the table that commands returns; with_args wraps those
// that only need the parsed JSON arguments.
class MenuService final : public services::TableService<MenuService> {
 public:
  explicit MenuService(PresenterFactory factory) : factory_(std::move(factory)) {}

  [[nodiscard]] std::string_view name() const override { return "menu"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    // The factory decides whether menus exist on this system; an empty presenter fails setup so
    // that no command can run without one.
    presenter_ = factory_(app);
    if (!presenter_)
      return Error{"the menu service has no menus on this system"};
    return {};
  }

  // Every command of the service; a name not here is no command of it.
  static std::span<const services::Command<MenuService>> commands() {
    // popup is the only command that takes the reply itself, since its answer is sent only after
    // the menu has closed.
    static constexpr services::Command<MenuService> table[] = {
        {"new", &MenuService::with_args<&MenuService::create>},
        {"append", &MenuService::with_args<&MenuService::append>},
        {"prepend", &MenuService::with_args<&MenuService::prepend>},
        {"insert", &MenuService::with_args<&MenuService::insert>},
        {"remove", &MenuService::with_args<&MenuService::remove>},
        {"remove_at", &MenuService::with_args<&MenuService::remove_at>},
        {"popup", &MenuService::popup},
        {"set_as_app_menu", &MenuService::with_args<&MenuService::set_as_app_menu>},
        {"set_as_window_menu", &MenuService::with_args<&MenuService::set_as_window_menu>},
        {"text", &MenuService::with_args<&MenuService::text>},
        {"set_text", &MenuService::with_args<&MenuService::set_text>},
        {"is_enabled", &MenuService::with_args<&MenuService::is_enabled>},
        {"set_enabled", &MenuService::with_args<&MenuService::set_enabled>},
        {"set_accelerator", &MenuService::with_args<&MenuService::set_accelerator>},
    };
    return table;
  }

 private:
  // A command of the JSON arguments every menu command takes.
  template <Result<json> (MenuService::*run)(const Invoke&, const json&)>
  Result<json> with_args(const Invoke& call) {
    // When the arguments cannot be parsed, the failure is returned before the command runs.
    return (this->*run)(call, *ZENVEL_TRY(services::json_arguments(call, "rid")));
  }

  // Reads a resource id under key ("rid" unless told otherwise) and fails with that id when the
  // table gives no Node for it.
  Result<std::shared_ptr<Node>> node(const Invoke& call, const json& args,
                                     std::string_view key = "rid") {
    const auto rid = ZENVEL_TRY(services::resource_id(call, args, key));
    auto found = app_->resources().get<Node>(rid);
    if (!found) {
      return Error{"no menu or menu item with id " + std::to_string(rid)};
    }
    return found;
  }

  // The counter is pre-incremented, so the first generated id is "zenvel-menu-item-1"; it counts
  // for this service instance only.
  std::string fresh_id() { return "zenvel-menu-item-" + std::to_string(++made_ids_); }

  // One item of an items list: an existing resource {"rid"} or a new node {"kind", "options",
  // "handler"}.
  Result<std::shared_ptr<Node>> item_from(const Invoke& call, const json& description) {
    // An object with "rid" reuses the existing node, so one node can sit in several containers; a
    // top-level menu is never nested.
    if (!description.is_object())
      return bad_argument(call, "items", "invalid type: expected menu items");
    if (description.contains("rid")) {
      auto item = ZENVEL_TRY(node(call, description));
      if (item->kind == Kind::menu)
        return bad_argument(call, "items", "a menu cannot be an item of another");
      return item;
    }
    return build(call, description);
  }

  Result<std::vector<std::shared_ptr<Node>>> items_from(const Invoke& call, const json* list) {
    std::vector<std::shared_ptr<Node>> items;
    // Absent or null items give an empty list; the first bad element fails the whole list, so
    // nothing from it is added.
    if (!list || list->is_null())
      return items;
    if (!list->is_array())
      return bad_argument(call, "items", "invalid type: expected a list of menu items");
    for (const auto& description : *list) {
      items.push_back(ZENVEL_TRY(item_from(call, description)));
    }
    return items;
  }

  // A new node from {"kind", "options", "handler"}, with its nested items.
  Result<std::shared_ptr<Node>> build(const Invoke& call, const json& description) {
    // An options member that is missing or not an object is read as an empty object rather than
    // refused; only a missing or non-string kind fails here.
    const auto* kind = services::member(description, "kind");
    const json empty = json::object();
    const auto* found_options = services::member(description, "options");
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

    // All three texts are read before any is checked; the first failure in the order id, text,
    // accelerator is returned.
    auto id = services::optional_text(call, options, "id");
    auto text = services::optional_text(call, options, "text");
    auto accelerator = services::optional_text(call, options, "accelerator");
    for (auto* parsed : {&id, &text, &accelerator}) {
      if (!*parsed)
        return parsed->error();
    }
    // value_or evaluates fresh_id() even when an id is given, so every built node advances the
    // counter.
    result->id = id.value().value_or(fresh_id());
    result->text = text.value().value_or("");
    if (const auto* enabled = services::member(options, "enabled");
        enabled && !enabled->is_null()) {
      if (!enabled->is_boolean())
        return bad_argument(call, "enabled", "invalid type: expected a boolean");
      result->enabled = enabled->get<bool>();
    }

    // The predefined text fills in only when no text was given: {"kind": "Predefined", "options":
    // {"item": "SelectAll"}} gets "Select All".
    if (result->kind == Kind::predefined) {
      const auto* item = services::member(options, "item");
      const auto which =
          item && item->is_string() ? parse_predefined(item->get<std::string>()) : std::nullopt;
      if (!which)
        return bad_argument(call, "item", "unknown predefined menu item");
      result->predefined = *which;
      if (!text.value())
        result->text = std::string(predefined_text(*which));
    }
    // Only plain items take an accelerator; a predefined item shows its shortcut from
    // predefined_shortcut instead.
    if (const auto& written = accelerator.value()) {
      if (result->kind != Kind::item)
        return bad_argument(call, "accelerator", "only menu items have accelerators");
      result->accelerator = parse_accelerator(*written);
      if (!result->accelerator)
        return bad_argument(call, "accelerator", "invalid accelerator `" + *written + "`");
    }
    if (const auto* handler = services::member(description, "handler");
        handler && !handler->is_null()) {
      result->handler = services::unsigned_value(*handler);
      if (!result->handler)
        return bad_argument(call, "handler", "invalid type: expected a callback id");
    }
    // Items are read only for menus and submenus; any items given to another kind are ignored.
    if (result->is_container()) {
      result->children = ZENVEL_TRY(items_from(call, services::member(options, "items")));
    }
    return result;
  }

  // The whole tree is built before anything is added to the table, so a failing description adds
  // nothing. Only the top node gets a resource id; nested new nodes are held just by their parent.
  Result<json> create(const Invoke& call, const json& args) {
    auto result = ZENVEL_TRY(build(call, args));
    const auto rid = app_->resources().add(result);
    return json::array({rid, result->id});
  }

  Result<json> append(const Invoke& call, const json& args) {
    return add(call, args, [](const Invoke&, const json&, std::size_t size) -> Result<std::size_t> {
      return size;
    });
  }

  Result<json> prepend(const Invoke& call, const json& args) {
    return add(call, args, [](const Invoke&, const json&, std::size_t) -> Result<std::size_t> {
      return std::size_t{0};
    });
  }

  // The position is clamped to the current size: inserting at 10 into 3 children appends at 3.
  Result<json> insert(const Invoke& call, const json& args) {
    return add(
        call, args,
        [](const Invoke& at_call, const json& at_args, std::size_t size) -> Result<std::size_t> {
          return std::min(ZENVEL_TRY(position(at_call, at_args)), size);
        });
  }

  // The position argument of insert and remove_at.
  static Result<std::size_t> position(const Invoke& call, const json& args) {
    // A missing position, or one that unsigned_value refuses, is reported as a bad position.
    const auto* position = services::member(args, "position");
    const auto number = position ? services::unsigned_value(*position) : std::nullopt;
    if (!number) {
      return bad_argument(call, "position", "invalid type: expected a position");
    }
    return static_cast<std::size_t>(*number);
  }

  // The named container, which must be a menu or a submenu.
  Result<std::shared_ptr<Node>> container(const Invoke& call, const json& args) {
    auto target = ZENVEL_TRY(node(call, args));
    if (!target->is_container()) {
      return Error{"only menus and submenus have items"};
    }
    return target;
  }

  // The items of the call added to its container, where place puts them among
  // the container's children.
  template <class Place>
  Result<json> add(const Invoke& call, const json& args, Place place) {
    // The container is found and the items built before the position is read, so a bad position
    // discards items already built. The loop check refuses an item whose subtree holds the target:
    // when A holds B, appending A to B makes holds(A, B) true.
    auto target = ZENVEL_TRY(container(call, args));
    auto added = ZENVEL_TRY(items_from(call, services::member(args, "items")));
    for (const auto& item : added) {
      if (holds(*item, *target)) {
        return Error{"a submenu cannot hold itself"};
      }
    }
    auto& children = target->children;
    const std::size_t at = ZENVEL_TRY(place(call, args, children.size()));
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    // Only the container's views refresh; the added items' own views are not told.
    target->changed();
    return json(nullptr);
  }

  Result<json> remove(const Invoke& call, const json& args) {
    auto target = ZENVEL_TRY(container(call, args));
    const auto* item = services::member(args, "item");
    if (!item) {
      return Error{missing_key_text(call.command, "item")};
    }
    auto removed = ZENVEL_TRY(node(call, *item));
    // std::erase removes every occurrence of that node; naming a node that is not a child is no
    // error, and the views still refresh.
    std::erase(target->children, removed);
    target->changed();
    return json(nullptr);
  }

  Result<json> remove_at(const Invoke& call, const json& args) {
    auto target = ZENVEL_TRY(container(call, args));
    const auto at = ZENVEL_TRY(position(call, args));
    auto& children = target->children;
    // A position past the end is ignored: null is returned and nothing refreshes.
    if (at >= children.size()) {
      return json(nullptr);
    }
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
    target->changed();
    return json(nullptr);
  }

  // The reply moves into the presenter's done callback, so this command's answer is sent when the
  // menu closes; returning success here leaves the reply pending. The window defaults to the
  // caller's own.
  Result<void> popup(const Invoke& call, services::Reply& reply) {
    const json& args = *ZENVEL_TRY(services::json_arguments(call, "rid"));
    auto menu = ZENVEL_TRY(node(call, args));
    if (!menu->is_container()) {
      return Error{"only menus and submenus can pop up"};
    }
    auto window = ZENVEL_TRY(services::optional_text(call, args, "window"));
    std::optional<Point> at;
    if (const auto* position = services::member(args, "at"); position && !position->is_null()) {
      const auto* x = services::member(*position, "x");
      const auto* y = services::member(*position, "y");
      if (!x || !y || !x->is_number() || !y->is_number()) {
        return bad_argument(call, "at", "expected a position {x, y}");
      }
      at = Point{x->get<double>(), y->get<double>()};
    }
    presenter_->popup(menu, window.value_or(call.caller.window_label), at,
                      [reply = std::move(reply)](Result<void> shown) mutable { reply(shown); });
    return {};
  }

  // The named menu as the menu bar of the window label_of gives, or of every
  // window when it gives none.
  template <class LabelOf>
  Result<json> set_menu_bar(const Invoke& call, const json& args, LabelOf label_of) {
    // The menu kind is checked before label_of runs, so a bad window argument is not reported for
    // a non-menu.
    auto menu = ZENVEL_TRY(node(call, args));
    if (menu->kind != Kind::menu) {
      return Error{"only a menu can be a menu bar"};
    }
    const auto label = ZENVEL_TRY(label_of());
    ZENVEL_TRY(presenter_->set_menu_bar(menu, label));
    return json(nullptr);
  }

  Result<json> set_as_app_menu(const Invoke& call, const json& args) {
    // No label means the menu bar of every window.
    return set_menu_bar(call, args, []() -> Result<std::optional<std::string>> {
      return std::optional<std::string>();
    });
  }

  Result<json> set_as_window_menu(const Invoke& call, const json& args) {
    // Without a window argument the caller's window gets the menu bar.
    return set_menu_bar(call, args, [&]() -> Result<std::optional<std::string>> {
      auto window = ZENVEL_TRY(services::optional_text(call, args, "window"));
      return std::optional<std::string>(window.value_or(call.caller.window_label));
    });
  }

  // The item the call names, read by read.
  template <class Read>
  Result<json> on_item(const Invoke& call, const json& args, Read read) {
    return read(*ZENVEL_TRY(node(call, args)));
  }

  // The item the call names, changed by change: null once changed, else change's failure.
  template <class Change>
  Result<json> change_item(const Invoke& call, const json& args, Change change) {
    // changed() runs only when change succeeds, so a refused change refreshes nothing.
    return on_item(call, args, [&](Node& item) -> Result<json> {
      ZENVEL_TRY(change(item));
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
      // A call without a "text" is refused as a missing key.
      auto text = ZENVEL_TRY(services::optional_text(call, args, "text"));
      if (!text) {
        return Error{missing_key_text(call.command, "text")};
      }
      item.text = std::move(*text);
      return {};
    });
  }

  Result<json> set_enabled(const Invoke& call, const json& args) {
    return change_item(call, args, [&](Node& item) -> Result<void> {
      const auto* enabled = services::member(args, "enabled");
      if (!enabled || !enabled->is_boolean())
        return bad_argument(call, "enabled", "invalid type: expected a boolean");
      item.enabled = enabled->get<bool>();
      return {};
    });
  }

  Result<json> set_accelerator(const Invoke& call, const json& args) {
    return change_item(call, args, [&](Node& item) -> Result<void> {
      // Checked before the argument is read, so only plain items get as far as parsing; a call
      // without accelerator text clears the item's accelerator.
      if (item.kind != Kind::item)
        return Error{"only menu items have accelerators"};
      const auto accelerator = ZENVEL_TRY(services::optional_text(call, args, "accelerator"));
      if (const auto& written = accelerator) {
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

}  // namespace zenvel::menu
