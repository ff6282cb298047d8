/*
 * Builds GTK menus and menu bars from Node trees and keeps them in step with those nodes. Each
 * widget owns a Binding stored in its object data, and the node calls refresh on it: a shell
 * rebuilds its items, while an item updates its label, sensitivity and shown accelerator.
 * Activation runs either an item's handler in its owner window's web view or a predefined editing
 * action. Pop-ups wait in popups_ until finish answers them once, on deactivate or on a failed
 * grab. Each window with a bar gets one key handler, which tries the bar's accelerators only after
 * the page has declined the key.
 */
#include "menu_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <list>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "gobject_ptr.h"
#include "main_loop.h"
#include "menu_quit.h"
#include "signal.h"
#include "start_trace.h"
#include "window.h"
#include "window_registry.h"

namespace zenvel::gtk::menu {
namespace {

// Undo and redo go to the page's own history (the editor's), as its keys
// would: the editor takes the history input event; anything else falls back
// to the browser's own undo.
constexpr std::string_view kUndoScript = R"((() => {
  const target = document.activeElement || document.body;
  const event = new InputEvent('beforeinput', { inputType: 'historyUndo', bubbles: true, cancelable: true });
  if (target.dispatchEvent(event)) document.execCommand('undo');
})();)";
// Mirrors kUndoScript with historyRedo: a listener that cancels the beforeinput event makes
// dispatchEvent return false, so execCommand does not run.
constexpr std::string_view kRedoScript = R"((() => {
  const target = document.activeElement || document.body;
  const event = new InputEvent('beforeinput', { inputType: 'historyRedo', bubbles: true, cancelable: true });
  if (target.dispatchEvent(event)) document.execCommand('redo');
})();)";

// A one-character key goes through gdk_unicode_to_keyval with its char as the code point, so "a"
// gives the a keyval; a longer key is looked up as a GDK key name such as "F5" or "Return".
guint keyval_of(const Accelerator& accelerator) {
  if (accelerator.key.size() == 1)
    return gdk_unicode_to_keyval(static_cast<guint32>(accelerator.key.front()));
  return gdk_keyval_from_name(accelerator.key.c_str());
}

// Alt maps to GDK_MOD1_MASK, the mask GTK reports for Alt; for example, ctrl plus shift gives
// CONTROL|SHIFT.
GdkModifierType modifiers_of(const Accelerator& accelerator) {
  guint mask = 0;
  if (accelerator.ctrl)
    mask |= GDK_CONTROL_MASK;
  if (accelerator.shift)
    mask |= GDK_SHIFT_MASK;
  if (accelerator.alt)
    mask |= GDK_MOD1_MASK;
  if (accelerator.super)
    mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// Declared ahead because Binding holds a reference to it and Binding::refresh, defined after the
// class, calls into it.
class GtkPresenter;

// Ties one widget to the node it shows; lives exactly as long as the widget.
class Binding final : public NodeView {
 public:
  // A shell binding rebuilds all of its children on refresh; an item binding updates only that one
  // widget.
  enum class Role { item, shell };

  Binding(GtkWidget* widget, std::weak_ptr<Node> node, GtkPresenter& presenter,
          std::string window_label, Role role)
      : widget_(widget),
        node_(std::move(node)),
        presenter_(presenter),
        window_label_(std::move(window_label)),
        role_(role) {}

  void refresh() override;

  [[nodiscard]] std::shared_ptr<Node> node() const { return node_.lock(); }
  [[nodiscard]] GtkPresenter& presenter() const { return presenter_; }
  [[nodiscard]] const std::string& window_label() const { return window_label_; }

 private:
  GtkWidget* widget_;
  // Weak, so a widget never keeps its node alive; once the node is gone, refresh and activation do
  // nothing.
  std::weak_ptr<Node> node_;
  GtkPresenter& presenter_;
  std::string window_label_;
  Role role_;
};

// Destroy notify for the heap shared_ptr that bind stores on the widget; deleting it drops the
// widget's reference to the binding.
void free_binding(gpointer data) {
  std::unique_ptr<std::shared_ptr<Binding>>(static_cast<std::shared_ptr<Binding>*>(data));
}

// Registers the binding as a view of node, then stores a heap shared_ptr to it on the widget under
// key, where fill_shell and on_activate look it up.
std::shared_ptr<Binding> bind(GtkWidget* widget, const std::shared_ptr<Node>& node,
                              GtkPresenter& presenter, const std::string& window_label,
                              Binding::Role role, const char* key) {
  auto binding = std::make_shared<Binding>(widget, node, presenter, window_label, role);
  node->add_view(binding);
  auto holder = std::make_unique<std::shared_ptr<Binding>>(binding);
  // The widget owns its binding from here; free_binding drops it when the widget goes.
  g_object_set_data_full(G_OBJECT(widget), key, holder.release(), free_binding);
  return binding;
}

class GtkPresenter final : public Presenter {
 public:
  explicit GtkPresenter(AppHandle& app) : app_(app) {}
  // Clearing the shared flag lets deactivate tasks still queued on the main loop see that the
  // presenter is gone and skip finish.
  ~GtkPresenter() override { *alive_ = false; }

  void popup(std::shared_ptr<Node> menu, const std::string& window_label, std::optional<Point> at,
             std::function<void(Result<void>)> done) override {
    // Without the window, done gets the error at once and nothing is built.
    auto* window = find_window(window_label);
    if (!window)
      return done(Error{"window " + window_label + " not found"});

    // ref sinks the new menu's floating reference, so widget owns it; the copy in the Popup keeps
    // it until finish destroys it.
    auto widget = GObjectPtr<GtkWidget>::ref(gtk_menu_new());
    fill_shell(GTK_MENU_SHELL(widget.get()), menu, window_label);
    gtk_widget_show_all(widget.get());

    GtkWidget* view = window->web_view().widget();
    GtkWidget* toplevel = GTK_WIDGET(window->gtk_window());
    gtk_menu_attach_to_widget(GTK_MENU(widget.get()), toplevel, nullptr);
    // A 1x1 anchor at the window's corner, moved below to the asked-for point or to the pointer;
    // it stays at (0, 0) when neither is known.
    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
      // The page's CSS pixels, scaled by its zoom, from the web view's corner.
      const double zoom = webkit_web_view_get_zoom_level(window->web_view().view());
      // For example, at (100, 40) with zoom 1.5 gives (150, 60) in the web view, which is then
      // translated into toplevel coordinates.
      gtk_widget_translate_coordinates(view, toplevel, static_cast<int>(std::lround(at->x * zoom)),
                                       static_cast<int>(std::lround(at->y * zoom)), &rect.x,
                                       &rect.y);
    } else if (auto* gdk_window = gtk_widget_get_window(toplevel)) {
      // With no point given, the menu opens where the default seat's pointer is over the toplevel.
      auto* seat = gdk_display_get_default_seat(gtk_widget_get_display(toplevel));
      gdk_window_get_device_position(gdk_window, gdk_seat_get_pointer(seat), &rect.x, &rect.y,
                                     nullptr);
    }

    // The session stays in popups_, and its raw pointer is the deactivate handler's data; finish
    // finds and erases it by that pointer.
    auto session = std::make_shared<Popup>();
    session->presenter = this;
    session->alive = alive_;
    session->widget = widget;
    session->done = std::move(done);
    session->deactivate =
        SignalConnection(widget.get(), "deactivate", on_deactivate, session.get());
    popups_.push_back(session);

    // The page asked, so no event of the toolkit triggered this: the pop-up is
    // placed by a rectangle and its grab takes the pointer of a stand-in click.
    GdkWindow* surface = gtk_widget_get_window(toplevel);
    BoxedPtr<GdkEvent, gdk_event_free> trigger(gdk_event_new(GDK_BUTTON_PRESS));
    // gdk_event_free also drops the event's window, hence the extra reference taken on surface
    // here.
    trigger->button.window = surface ? GDK_WINDOW(g_object_ref(surface)) : nullptr;
    trigger->button.time = gtk_get_current_event_time();
    trigger->button.button = GDK_BUTTON_SECONDARY;
    trigger->button.x = rect.x;
    trigger->button.y = rect.y;
    gdk_event_set_device(
        trigger.get(),
        gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(toplevel))));
    // Both gravities are north-west, so the menu's top-left corner sits on the anchor point.
    gtk_menu_popup_at_rect(GTK_MENU(widget.get()), surface, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger.get());
    // A refused grab leaves the menu's own window hidden and sends no "deactivate".
    if (!gtk_widget_get_visible(gtk_widget_get_toplevel(widget.get()))) {
      // finish disconnects deactivate and removes the session, so done runs only once here.
      finish(session.get(), Error{"the menu could not be shown"});
    }
  }

  // With no label, every registered window gets the same menu; with no registry, no window changes
  // and the call still succeeds.
  Result<void> set_menu_bar(std::shared_ptr<Node> menu,
                            const std::optional<std::string>& window_label) override {
    std::vector<Window*> windows;
    if (window_label) {
      auto* window = find_window(*window_label);
      if (!window)
        return Error{"window " + *window_label + " not found"};
      windows.push_back(window);
    } else if (auto registry = app_.state<WindowRegistry>()) {
      windows = registry->windows();
    }
    for (auto* window : windows) install_bar(*window, menu);
    return {};
  }

  // The widgets for a container's items, made anew.
  void fill_shell(GtkMenuShell* shell, const std::shared_ptr<Node>& container,
                  const std::string& window_label) {
    // Destroying the old children frees their bindings through free_binding, so the stale items
    // cannot be activated.
    auto* existing = gtk_container_get_children(GTK_CONTAINER(shell));
    for (auto* child = existing; child; child = child->next)
      gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(existing);
    // The shell is bound only once, so refreshing the same container reuses its binding instead of
    // adding another view to the node on each rebuild.
    if (!g_object_get_data(G_OBJECT(shell), "zenvel-menu-shell")) {
      bind(GTK_WIDGET(shell), container, *this, window_label, Binding::Role::shell,
           "zenvel-menu-shell");
    }
    for (const auto& child : container->children) {
      GtkWidget* item = make_item(child, window_label);
      gtk_menu_shell_append(shell, item);
      gtk_widget_show_all(item);
    }
  }

  void refresh_item(GtkWidget* widget, const Node& node) {
    // Separators and widgets that are not menu items have no label to update.
    if (!GTK_IS_MENU_ITEM(widget) || GTK_IS_SEPARATOR_MENU_ITEM(widget))
      return;
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget), node.text.c_str());
    gtk_widget_set_sensitive(widget, node.enabled);
    // A predefined item shows its fixed shortcut from predefined_shortcut; any other node shows
    // its own accelerator, or none.
    std::optional<Accelerator> shown =
        node.kind == Kind::predefined ? predefined_shortcut(node.predefined) : node.accelerator;
    if (auto* label = gtk_bin_get_child(GTK_BIN(widget)); label && GTK_IS_ACCEL_LABEL(label)) {
      // Shown only: the key itself goes to the page first (see on_key_press).
      if (shown) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval_of(*shown), modifiers_of(*shown));
      } else {
        // Keyval 0 clears an accelerator shown before.
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), 0, GdkModifierType{});
      }
    }
  }

  // Disabled nodes do nothing. An item's handler runs in the web view of the window that owns the
  // node, which may differ from the window showing the menu, and gets the node's id serialized as
  // JSON. Predefined actions work on window_label's window.
  void activate(const Node& node, const std::string& window_label) {
    if (!node.enabled)
      return;
    if (node.kind == Kind::item) {
      if (!node.handler)
        return;
      if (auto* owner = find_window(node.owner.window_label)) {
        owner->web_view().run_callback(*node.handler, nlohmann::json(node.id).dump());
      }
      return;
    }
    if (node.kind != Kind::predefined)
      return;
    // Quit needs no window, so it runs even when window_label is no longer registered.
    if (node.predefined == Predefined::quit) {
      quit_application(app_);
      return;
    }
    auto* window = find_window(window_label);
    if (!window)
      return;
    auto* view = window->web_view().view();
    switch (node.predefined) {
      case Predefined::cut:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
        break;
      case Predefined::copy:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
        break;
      case Predefined::paste:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
        break;
      case Predefined::select_all:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
      // Undo and redo go through scripts, not editing commands, so that the page's editor can take
      // them first.
      case Predefined::undo:
        window->web_view().evaluate_script(kUndoScript);
        break;
      case Predefined::redo:
        window->web_view().evaluate_script(kRedoScript);
        break;
      case Predefined::separator:
      case Predefined::quit:
        break;
    }
  }

 private:
  // One open pop-up; alive lets a queued deactivate task tell whether presenter still exists
  // before touching it.
  struct Popup {
    GtkPresenter* presenter = nullptr;
    std::shared_ptr<bool> alive;
    GObjectPtr<GtkWidget> widget;
    std::function<void(Result<void>)> done;
    SignalConnection deactivate;
  };

  // A window's menu bar and the key handler that gives its accelerators the
  // keys the page leaves alone.
  struct Bar {
    GtkPresenter* presenter = nullptr;
    std::string window_label;
    std::shared_ptr<Node> menu;
    SignalConnection keys;
  };

  // Null when there is no registry or when no window has that label.
  Window* find_window(const std::string& label) const {
    auto registry = app_.state<WindowRegistry>();
    return registry ? registry->window(label) : nullptr;
  }

  // A separator gets no binding, so refresh never touches it. A submenu item gets its children
  // recursively and no activate handler. A leaf item connects on_activate without data, because
  // the handler finds its binding on the widget.
  GtkWidget* make_item(const std::shared_ptr<Node>& node, const std::string& window_label) {
    if (node->kind == Kind::predefined && node->predefined == Predefined::separator) {
      return gtk_separator_menu_item_new();
    }
    GtkWidget* item = gtk_menu_item_new_with_label(node->text.c_str());
    bind(item, node, *this, window_label, Binding::Role::item, "zenvel-menu-item");
    refresh_item(item, *node);
    if (node->kind == Kind::submenu) {
      GtkWidget* submenu = gtk_menu_new();
      fill_shell(GTK_MENU_SHELL(submenu), node, window_label);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), nullptr);
    }
    return item;
  }

  void install_bar(Window& window, const std::shared_ptr<Node>& menu) {
    // Any bar installed before is destroyed first, so a window never shows two bars.
    GtkBox* container = window.menu_bar_container();
    auto* existing = gtk_container_get_children(GTK_CONTAINER(container));
    for (auto* child = existing; child; child = child->next)
      gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(existing);

    GtkWidget* bar_widget = gtk_menu_bar_new();
    fill_shell(GTK_MENU_SHELL(bar_widget), menu, window.label());
    gtk_box_pack_start(container, bar_widget, FALSE, FALSE, 0);
    gtk_widget_show_all(bar_widget);
    trace_start_step("menu bar installed");

    // bars_ is keyed by window label; the key handler is connected only the first time, with the
    // Bar's stable heap address as data, and later calls only swap in the new menu.
    auto& bar = bars_[window.label()];
    if (!bar) {
      bar = std::make_unique<Bar>();
      bar->presenter = this;
      bar->window_label = window.label();
      bar->keys = SignalConnection(window.gtk_window(), "key-press-event", on_key_press, bar.get());
    }
    bar->menu = menu;
  }

  // The enabled item of the bar whose accelerator is this key, if any.
  static const Node* find_accelerator(const Node& container, guint keyval,
                                      GdkModifierType modifiers) {
    for (const auto& child : container.children) {
      if (!child->enabled)
        continue;
      if (child->is_container()) {
        if (const auto* found = find_accelerator(*child, keyval, modifiers))
          return found;
      } else if (child->kind == Kind::item && child->accelerator &&
                 gdk_keyval_to_lower(keyval_of(*child->accelerator)) == keyval &&
                 modifiers_of(*child->accelerator) == modifiers) {
        return child.get();
      }
    }
    return nullptr;
  }

  bool take_accelerator(const Bar& bar, GdkEventKey* event) {
    if (!bar.menu)
      return false;
    // The key without Shift's effect, so "Shift+H" and "Shift+," match what the keyboard sends.
    guint keyval = event->keyval;
    auto* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    guint base = 0;
    // Translating with no modifiers gives the key's base keyval; for example, Shift+1 on a US
    // layout arrives as exclam and becomes 1.
    if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType{},
                                            static_cast<gint>(event->group), &base, nullptr,
                                            nullptr, nullptr)) {
      keyval = base;
    }
    keyval = gdk_keyval_to_lower(keyval);
    // Only Ctrl, Shift, Alt and Super count, so Caps Lock or Num Lock do not stop a match.
    const auto modifiers = static_cast<GdkModifierType>(
        event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask()) &
        (static_cast<guint>(GDK_CONTROL_MASK) | static_cast<guint>(GDK_SHIFT_MASK) |
         static_cast<guint>(GDK_MOD1_MASK) | static_cast<guint>(GDK_SUPER_MASK)));
    const auto* item = find_accelerator(*bar.menu, keyval, modifiers);
    if (!item)
      return false;
    activate(*item, bar.window_label);
    return true;
  }

  // The page sees every key first; only a key it leaves alone (WebKit hands
  // such a key back to the window) may be a menu accelerator, so no
  // accelerator ever takes a key the editor handles.
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto& bar = *static_cast<Bar*>(data);
    GtkWindow* window = GTK_WINDOW(widget);
    GtkWidget* focus = gtk_window_get_focus(window);
    // With focus outside a web view, FALSE lets GTK's default key handling run as usual.
    if (!focus || !WEBKIT_IS_WEB_VIEW(focus))
      return FALSE;
    // The focused web view gets the key first; TRUE means it, or a widget on the way, took it.
    if (gtk_window_propagate_key_event(window, event))
      return TRUE;
    if (bar.presenter->take_accelerator(bar, event))
      return TRUE;
    // Otherwise the window's own mnemonics and accelerators get the key; returning TRUE keeps the
    // default handler from delivering it a second time.
    gtk_window_activate_key(window, event);
    return TRUE;
  }

  // The binding comes from the widget's data, which is why the handler is connected without data
  // of its own.
  static void on_activate(GtkMenuItem* item, gpointer) {
    auto* holder = static_cast<std::shared_ptr<Binding>*>(
        g_object_get_data(G_OBJECT(item), "zenvel-menu-item"));
    if (!holder)
      return;
    const auto& binding = *holder;
    if (auto node = binding->node())
      binding->presenter().activate(*node, binding->window_label());
  }

  // The toolkit closes a menu before it activates the chosen item, so the
  // answer waits for the main loop: the item's action reaches the page first.
  static void on_deactivate(GtkMenuShell*, gpointer data) {
    auto* session = static_cast<Popup*>(data);
    post_to_main_loop(
        [presenter = session->presenter, alive = std::weak_ptr<bool>(session->alive), session] {
          if (auto still = alive.lock(); still && *still)
            presenter->finish(session, Result<void>{});
        });
  }

  // Copying the shared_ptr before the erase keeps the session alive through destroy and done. done
  // runs last, after the session has left popups_, so a new popup started from done does not meet
  // it.
  void finish(Popup* session, Result<void> shown) {
    for (auto it = popups_.begin(); it != popups_.end(); ++it) {
      if (it->get() != session)
        continue;
      auto held = *it;
      popups_.erase(it);
      // Disconnecting first means that destroying the menu sends nothing to on_deactivate.
      held->deactivate.disconnect();
      gtk_widget_destroy(held->widget.get());
      if (held->done)
        held->done(std::move(shown));
      return;
    }
  }

  AppHandle& app_;
  // Shared with every Popup; a weak copy of it is captured in each queued deactivate task.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::list<std::shared_ptr<Popup>> popups_;
  // One Bar per window label, kept even when a later set_menu_bar call replaces its menu.
  std::map<std::string, std::unique_ptr<Bar>> bars_;
};

void Binding::refresh() {
  auto held = node_.lock();
  if (!held)
    return;
  // A shell refresh rebuilds every child widget, so the old children's bindings go with them.
  if (role_ == Role::shell) {
    presenter_.fill_shell(GTK_MENU_SHELL(widget_), held, window_label_);
  } else {
    presenter_.refresh_item(widget_, *held);
  }
}

}  // namespace

std::unique_ptr<Presenter> make_gtk_presenter(AppHandle& app) {
  return std::make_unique<GtkPresenter>(app);
}

}  // namespace zenvel::gtk::menu
