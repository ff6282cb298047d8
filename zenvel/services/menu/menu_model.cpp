/*
 * Parses the accelerator notation into Accelerator values, maps predefined item names to their
 * enum value, standard text and shown shortcut, and refreshes the widgets registered on a Node.
 * parse_accelerator splits the text on "+", takes every part but the last as a modifier and hands
 * the last to parse_key. parse_key lowers a single printable character, accepts F1 to F24, or maps
 * a named key to the toolkit's name through kNamedKeys. Node::changed is what callers run after
 * changing a node, so that every widget still showing it is rebuilt.
 */
#include "menu_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zenvel::menu {
namespace {

// Each byte goes to tolower as unsigned char, because a negative char value is not a valid
// argument to it; the text is lowered byte by byte, never as multi-byte characters.
std::string lower(std::string_view text) {
  std::string result(text);
  for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Key names of the notation, in lower case, and the toolkit's names for them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kNamedKeys{{
    {"space", "space"},
    {"tab", "Tab"},
    {"enter", "Return"},
    {"return", "Return"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"plus", "plus"},
    {"minus", "minus"},
}};

// A one-character key must be printable and not a blank (isgraph), so a space has to be written
// "space"; it is lowered, which makes "S" and "s" the same key.
std::optional<std::string> parse_key(std::string_view key) {
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key.front());
    if (std::isgraph(c))
      return std::string(1, static_cast<char>(std::tolower(c)));
    return std::nullopt;
  }
  const auto name = lower(key);
  // Any name of two or three characters beginning with 'f' is judged here as a function key and
  // never reaches the named keys: "f5" gives "F5", while "f0", "f25", "f05" and "fx" are refused.
  if (name.size() >= 2 && name.size() <= 3 && name.front() == 'f') {
    const auto digits = name.substr(1);
    if (std::all_of(digits.begin(), digits.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      // stoi cannot throw here: digits holds one or two decimal digits.
      const int number = std::stoi(digits);
      if (number >= 1 && number <= 24 && digits.front() != '0')
        return "F" + digits;
    }
    return std::nullopt;
  }
  // A linear search; several notation names share a toolkit name, such as "enter" and "return"
  // both giving "Return".
  for (const auto& [notation, toolkit] : kNamedKeys) {
    if (name == notation)
      return std::string(toolkit);
  }
  return std::nullopt;
}

}  // namespace

// The loop runs while start <= size, so a trailing "+" leaves an empty last part. "Ctrl+S" splits
// at 4 into "Ctrl" and "S". For "Ctrl++", the second "+" sits at start and is the last character,
// so it becomes the key: parts "Ctrl" and "+". "Ctrl+" ends in an empty key, and "" gives one
// empty part; parse_key refuses both.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator result;
  // The key itself may be "+", written last: "Ctrl++".
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('+', start);
    if (end == start && end + 1 == text.size())
      end = text.size();  // trailing "+" key
    if (end == std::string_view::npos)
      end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty())
    return std::nullopt;
  // Every part before the last must be a modifier, or the whole text is refused; a repeated
  // modifier only sets its flag again, so "Ctrl+Ctrl+S" equals "Ctrl+S".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto name = lower(parts[i]);
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control") {
      result.ctrl = true;
    } else if (name == "cmd" || name == "command" || name == "super" || name == "meta") {
      result.super = true;
    } else if (name == "alt" || name == "option") {
      result.alt = true;
    } else if (name == "shift") {
      result.shift = true;
    } else {
      return std::nullopt;
    }
  }
  auto key = parse_key(parts.back());
  if (!key)
    return std::nullopt;
  result.key = std::move(*key);
  return result;
}

// The match is exact and case-sensitive: "SelectAll" is taken, "selectall" is not.
std::optional<Predefined> parse_predefined(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Predefined>, 8> kNames{{
      {"Separator", Predefined::separator},
      {"Cut", Predefined::cut},
      {"Copy", Predefined::copy},
      {"Paste", Predefined::paste},
      {"SelectAll", Predefined::select_all},
      {"Undo", Predefined::undo},
      {"Redo", Predefined::redo},
      {"Quit", Predefined::quit},
  }};
  for (const auto& [text, item] : kNames) {
    if (text == name)
      return item;
  }
  return std::nullopt;
}

// A separator has no text. The final return is reached only for a value that is none of the
// enumerators.
std::string_view predefined_text(Predefined item) {
  switch (item) {
    case Predefined::separator:
      return "";
    case Predefined::cut:
      return "Cut";
    case Predefined::copy:
      return "Copy";
    case Predefined::paste:
      return "Paste";
    case Predefined::select_all:
      return "Select All";
    case Predefined::undo:
      return "Undo";
    case Predefined::redo:
      return "Redo";
    case Predefined::quit:
      return "Quit";
  }
  return "";
}

// Every shown shortcut is Ctrl with a lower-case key, Redo adding Shift; a separator and Quit show
// none.
std::optional<Accelerator> predefined_shortcut(Predefined item) {
  switch (item) {
    case Predefined::cut:
      return Accelerator{.ctrl = true, .key = "x"};
    case Predefined::copy:
      return Accelerator{.ctrl = true, .key = "c"};
    case Predefined::paste:
      return Accelerator{.ctrl = true, .key = "v"};
    case Predefined::select_all:
      return Accelerator{.ctrl = true, .key = "a"};
    case Predefined::undo:
      return Accelerator{.ctrl = true, .key = "z"};
    case Predefined::redo:
      return Accelerator{.ctrl = true, .shift = true, .key = "z"};
    case Predefined::separator:
    case Predefined::quit:
      return std::nullopt;
  }
  return std::nullopt;
}

// Expired entries are dropped first so the list does not grow with dead widgets. The rest are
// locked into strong pointers before any refresh, so a view that another view's refresh drops
// stays alive until the loop ends, and a view registered during a refresh does not disturb the
// loop.
void Node::changed() {
  // Views may go while being refreshed (a rebuilt container drops its old widgets).
  std::vector<std::shared_ptr<NodeView>> live;
  std::erase_if(views_, [](const std::weak_ptr<NodeView>& view) { return view.expired(); });
  for (const auto& view : views_) {
    if (auto held = view.lock())
      live.push_back(std::move(held));
  }
  for (const auto& view : live) view->refresh();
}

}  // namespace zenvel::menu
