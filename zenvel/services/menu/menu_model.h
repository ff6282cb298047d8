#pragma once

// The menus the page builds, as the host holds them: a tree of nodes kept in
// the resource table, independent of the widgets that show it. A node can be
// shown in several places at once (a menu bar and a pop-up); every widget made
// for it registers a view and is refreshed when the node changes.

#include <zenvel/invoke.h>
#include <zenvel/resources.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvel::menu {

enum class Kind { menu, submenu, item, predefined };

enum class Predefined { separator, cut, copy, paste, select_all, undo, redo, quit };

// A key with modifiers. `key` is one lower-case character for a printable key,
// else the toolkit's key name ("F5", "Return", "space", "Up", ...).
struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// "CmdOrCtrl+Shift+S" and the like: modifiers (CmdOrCtrl, CommandOrControl,
// Ctrl, Control, Cmd, Command, Super, Meta, Alt, Option, Shift; any case)
// joined by "+" before one key. CmdOrCtrl is Ctrl here.
std::optional<Accelerator> parse_accelerator(std::string_view text);

std::optional<Predefined> parse_predefined(std::string_view name);

// The standard text of a predefined item and the key shown beside it. The key
// is a label only: the page's editor takes these keys itself.
std::string_view predefined_text(Predefined item);
std::optional<Accelerator> predefined_shortcut(Predefined item);

class NodeView {
 public:
  virtual ~NodeView() = default;
  virtual void refresh() = 0;
};

class Node final : public Resource {
 public:
  Kind kind = Kind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<Accelerator> accelerator;  // items: taken when the page leaves the key alone
  Predefined predefined = Predefined::separator;
  std::optional<std::uint64_t> handler;  // the page callback an item's action goes to
  InvokeCaller owner;                    // the page that made the node
  std::vector<std::shared_ptr<Node>> children;

  [[nodiscard]] bool is_container() const { return kind == Kind::menu || kind == Kind::submenu; }

  void add_view(const std::shared_ptr<NodeView>& view) { views_.push_back(view); }
  // Tells every live widget of this node to show it anew.
  void changed();

 private:
  std::vector<std::weak_ptr<NodeView>> views_;
};

}  // namespace zenvel::menu
