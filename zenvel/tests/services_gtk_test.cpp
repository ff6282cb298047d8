// Menus and dialogs as real widgets over a real page. Needs a display (the
// services stage runs these under Xvfb); without one they are skipped.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <zenvel/app.h>
#include <zenvel/builtins.h>
#include <zenvel/plugins.h>

#include <filesystem>
#include <fstream>

#include "gtk/main_loop.h"
#include "gtk/scheme.h"
#include "gtk/window.h"
#include "gtk/window_registry.h"
#include "services/opener/opener_service.h"

namespace zenvel {
namespace {

using nlohmann::json;

// The page served as /index.html. Selecting offsets 6 to 10 of the textarea's "alpha beta gamma"
// gives "beta", since "alpha" plus its space fills 0 to 5. The editor logs and cancels history
// input, so an Undo that reaches it shows as "historyUndo". The three links differ in target and
// scheme. The capturing keydown listener claims Ctrl+O before anything else sees it. window.log is
// what the tests read back through page_log.
constexpr std::string_view kPage = R"(<!doctype html>
<html><body>
<textarea id="plain">alpha beta gamma</textarea>
<div id="editor" contenteditable="true">editor text</div>
<a id="site" href="https://quillsum.example/" target="_blank" rel="noreferrer"><span>site</span></a>
<a id="same" href="https://quillsum.example/same">same tab</a>
<a id="file" href="file:///etc/passwd" target="_blank">file</a>
<script>
  window.log = [];
  // Like the page's own global keys: Ctrl+O is taken, everything else left alone.
  window.addEventListener('keydown', (event) => {
    if (event.ctrlKey && event.key === 'o') {
      window.log.push('page:o');
      event.preventDefault();
    }
  }, true);
  // Stands in for the editor, which keeps its own history.
  document.getElementById('editor').addEventListener('beforeinput', (event) => {
    if (event.inputType.startsWith('history')) {
      window.log.push(event.inputType);
      event.preventDefault();
    }
  });
</script>
</body></html>)";

// A registry holding at most one window, owned through window_. Both lookups treat a destroyed
// window as absent, so services see a closed window as gone rather than as a dangling pointer.
class OneWindow final : public gtk::WindowRegistry {
 public:
  // The label must match exactly. Asking for "settings" gives nullptr, which is the case the
  // window query test expects to be refused.
  [[nodiscard]] gtk::Window* window(std::string_view label) const override {
    return window_ && !window_->destroyed() && window_->label() == label ? window_.get() : nullptr;
  }
  // Either empty or the one live window, so get_all_windows can list at most "main".
  [[nodiscard]] std::vector<gtk::Window*> windows() const override {
    if (!window_ || window_->destroyed())
      return {};
    return {window_.get()};
  }
  // Public so the fixture can create the window after the app is built and destroy it first in
  // TearDown.
  std::unique_ptr<gtk::Window> window_;
};

// Turns the default main context without blocking until done() holds, and gives false if the
// deadline passes first. With a predicate that is always false it just runs the loop for the given
// seconds, letting queued events settle. With 0 seconds it runs only until the clock moves past
// its start. Predicates that call evaluate or page_log nest a second spin_until inside this one;
// both iterate the same context, which this thread acquired in SetUp.
template <typename Done>
bool spin_until(Done done, int seconds = 10) {
  const auto deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline)
      return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Copies the container's children into a vector and frees only the list, not the widgets. The
// pointers are not referenced, so they stay valid only while the container keeps those children.
std::vector<GtkWidget*> children_of(GtkWidget* container) {
  std::vector<GtkWidget*> children;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (auto* entry = list; entry; entry = entry->next) children.push_back(GTK_WIDGET(entry->data));
  g_list_free(list);
  return children;
}

// Separators and other items without a label give an empty string, so comparisons never meet a
// null pointer.
std::string label_of(GtkWidget* item) {
  const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return text ? text : "";
}

// The host's menu and dialog services over one window whose page is kPage.
class ServicesGtk : public ::testing::Test {
 protected:
  // Without a display the test is skipped before any member is set. TearDown then finds app null
  // and does nothing.
  void SetUp() override {
    if (!g_getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr))
      GTEST_SKIP() << "no display";
    // The loop is turned by hand from this thread, so it must own the default context.
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));

    // Each command is granted only to windows labelled "main" and only for local calls.
    // plugin:window|set_title is granted here on purpose, so its later refusal can only come from
    // the service having no such command.
    ResolvedAccessTable table;
    for (const char* key :
         {"plugin:menu|new", "plugin:menu|popup", "plugin:menu|set_as_window_menu",
          "plugin:menu|set_enabled", "plugin:dialog|ask", "plugin:dialog|message",
          "plugin:dialog|confirm", "plugin:dialog|open", "plugin:dialog|save",
          "plugin:opener|open_url", "plugin:window|title", "plugin:window|scale_factor",
          "plugin:window|inner_size", "plugin:window|is_visible", "plugin:window|get_all_windows",
          "plugin:window|set_title", "plugin:window|set_theme", "plugin:window|theme"}) {
      table.allowed_commands[key].push_back(
          CommandGrant{{WindowLabelPattern::compile("main").value()}, {}, CallOrigin::local});
    }
    table.global_scopes["opener"].allow = {{{"url", "https://*"}}, {{"url", "mailto:*"}}};
    ApplicationContext context{{},
                               {},
                               std::nullopt,
                               AccessAuthority({}, std::move(table)),
                               make_embedded_asset_provider({})};
    // The product name is set so it matches the page's menu titles.
    context.config.product_name = "Quillsum";
    Builder builder;
    builder.plugin(plugins::dialog());
    // Instead of launching anything, the opener records each URL in opened. The lambda holds its
    // own copy of the shared pointer, so the vector stays valid for as long as the service exists.
    builder.plugin(opener::make_opener_service([opened = opened](const std::string& url) {
      opened->push_back(url);
      return Result<void>{};
    }));
    // Services answer through the GTK main loop. The menu and window services are built in, while
    // the dialog and opener services come in as plugins.
    Backend backend{gtk::post_to_main_loop, {}};
    backend.builtin_services.push_back(builtins::menu());
    backend.builtin_services.push_back(builtins::window());
    // The builder, context and backend are all consumed. A failure stops the test with the
    // builder's message.
    auto built = std::move(builder).build(std::move(context), std::move(backend));
    ASSERT_TRUE(built) << built.error().message;
    app = std::move(built).value();
    // The app shares the registry, so its services find "main" through OneWindow::window.
    app->manage<gtk::WindowRegistry>(registry);

    // An ephemeral context keeps no storage between tests.
    web_context = gtk::GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    // Every call from the page is handed to the application along with the responder that answers
    // it.
    auto sink = [this](IncomingCall call, InvokeResponder responder) {
      app->dispatch(std::move(call), std::move(responder));
    };
    // Only /index.html resolves, to kPage as HTML. A call is given a caller only when it comes
    // from the main window's own view; any other view gets nullopt.
    gtk::register_zenvel_scheme(
        web_context.get(),
        [](std::string_view key) -> std::optional<Asset> {
          if (key != "/index.html")
            return std::nullopt;
          return Asset{std::vector<std::uint8_t>(kPage.begin(), kPage.end()), "text/html"};
        },
        [this](WebKitWebView* view) -> std::optional<InvokeCaller> {
          auto* window = registry->window("main");
          if (!window || window->web_view().view() != view)
            return std::nullopt;
          return window->web_view().caller();
        },
        sink);
    WindowSettings settings;
    settings.title = "services test";
    // The window is created with the app's page scripts, which provide
    // window.__ZENVEL_INTERNALS__, and shares the same sink as the scheme.
    registry->window_ = std::make_unique<gtk::Window>(
        web_context.get(), settings, std::nullopt,
        gtk::WebViewOptions{"main", "main", app->page_scripts(), false}, sink, [](gtk::Window&) {});
    // Waits until the page has loaded and the internals are injected, so no test calls into a
    // half-ready page. evaluate gives JSON text, so success is the string "true".
    ASSERT_TRUE(spin_until([&] {
      return evaluate("document.readyState === 'complete' && !!window.__ZENVEL_INTERNALS__") ==
             "true";
    }));
  }

  // The window goes first, while app is still alive. A single brief loop turn lets its destruction
  // events run before the context is released.
  void TearDown() override {
    if (!app)
      return;
    registry->window_.reset();
    spin_until([] { return false; }, 0);
    g_main_context_release(g_main_context_default());
  }

  // Assumes "main" exists. After the window is destroyed, window() gives nullptr.
  WebKitWebView* view() const { return registry->window("main")->web_view().view(); }

  // Runs an async function body in the page and gives its value as JSON text.
  std::string evaluate(const std::string& body) {
    // Lives on this stack frame. The completion callback fills it in and evaluate spins until
    // done.
    struct Pending {
      bool done = false;
      std::string json;
    } pending;
    const std::string function =
        "return (async () => JSON.stringify(await (async () => " + body + ")()))();";
    webkit_web_view_call_async_javascript_function(
        view(), function.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& out = *static_cast<Pending*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          // A result that is not a string becomes text starting with "error: ". That covers a
          // thrown error, and also an expression yielding undefined, since JSON.stringify returns
          // undefined for it. Callers test for that prefix with rfind("error", 0).
          if (value && jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            out.json = text;
            g_free(text);
          } else {
            out.json = std::string("error: ") + (error ? error->message : "no value");
          }
          if (error)
            g_error_free(error);
          if (value)
            g_object_unref(value);
          out.done = true;
        },
        &pending);
    spin_until([&] { return pending.done; });
    return pending.json;
  }

  // Throws a parse error if evaluate gave "error: " text instead of JSON.
  json page_log() { return json::parse(evaluate("window.log")); }

  // The window's menu bar is the first child of its container. The result is nullptr until a menu
  // is set as the window menu.
  GtkWidget* menu_bar() {
    auto children = children_of(GTK_WIDGET(registry->window("main")->menu_bar_container()));
    return children.empty() ? nullptr : children.front();
  }

  // Shared because the app also holds the registry.
  std::shared_ptr<OneWindow> registry = std::make_shared<OneWindow>();
  // Shared because the opener callback keeps its own copy.
  std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<Application> app;
  gtk::GObjectPtr<WebKitWebContext> web_context;
};

// Builds one Edit submenu whose five items come back in declaration order: Open… with Ctrl+O, a
// separator, predefined Copy and Undo, and a disabled item. Both custom items log "action:" plus
// their id through one callback. Returning rid makes evaluate give a number rather than "error: "
// text.
constexpr const char* kMakeEditMenu = R"((async () => {
  const I = window.__ZENVEL_INTERNALS__;
  const handler = I.transformCallback((id) => window.log.push('action:' + id));
  const [rid] = await I.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [
    { kind: 'Submenu', options: { text: 'Edit', items: [
      { kind: 'MenuItem', options: { id: 'file-open', text: 'Open…', accelerator: 'CmdOrCtrl+O' }, handler },
      { kind: 'Predefined', options: { item: 'Separator' } },
      { kind: 'Predefined', options: { item: 'Copy' } },
      { kind: 'Predefined', options: { item: 'Undo' } },
      { kind: 'MenuItem', options: { id: 'off', text: 'Disabled', enabled: false }, handler },
    ] } },
  ] } });
  await I.invoke('plugin:menu|set_as_window_menu', { rid, window: 'main' });
  return rid;
})())";

// Checks the built widgets, then that Open… reaches the page's handler, that Copy takes the page's
// selection and that Undo reaches the page's own history.
TEST_F(ServicesGtk, MenuBarItemsReachThePageAndPredefinedItemsActOnIt) {
  ASSERT_NE(evaluate(kMakeEditMenu).rfind("error", 0), 0u);
  GtkWidget* bar = menu_bar();
  ASSERT_TRUE(bar && GTK_IS_MENU_BAR(bar));
  auto top = children_of(bar);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(label_of(top[0]), "Edit");
  auto items = children_of(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[0])));
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(label_of(items[0]), "Open…");
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
  EXPECT_EQ(label_of(items[2]), "Copy");
  // The fifth item was declared with enabled: false, so it must be insensitive.
  EXPECT_FALSE(gtk_widget_get_sensitive(items[4]));

  // Copy shows its key as a label; the key itself stays the page's.
  guint key = 0;
  GdkModifierType modifiers{};
  // The label of a menu item is a GtkAccelLabel, which is the bin's child.
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(items[2]))), &key,
                            &modifiers);
  EXPECT_EQ(key, static_cast<guint>(GDK_KEY_c));
  EXPECT_EQ(modifiers, GDK_CONTROL_MASK);

  // Activating the item is enough. The log must then be exactly one entry, so the handler ran
  // once.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  ASSERT_TRUE(spin_until([&] { return page_log().dump() == R"(["action:file-open"])"; }))
      << page_log();

  // Copy copies the page's selection, as Ctrl+C would.
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Seeding the clipboard with "before" means a stale value cannot pass as "beta".
  gtk_clipboard_set_text(clipboard, "before", -1);
  evaluate(
      "(() => { const t = document.getElementById('plain'); t.focus(); t.setSelectionRange(6, 10); "
      "return true; })()");
  gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
  std::string copied;
  ASSERT_TRUE(spin_until([&] {
    // Blocks in a nested loop until the clipboard answers. The returned text is owned here and
    // freed.
    char* text = gtk_clipboard_wait_for_text(clipboard);
    copied = text ? text : "";
    g_free(text);
    return copied == "beta";
  })) << copied;

  // Undo goes to the page's own history, not to the browser's.
  evaluate("(() => { document.getElementById('editor').focus(); return true; })()");
  gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
  // Entry 0 is still "action:file-open". The second entry can only come from the editor's
  // beforeinput listener.
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 2; }));
  EXPECT_EQ(page_log()[1], "historyUndo");
}

// The page's frames are drawn at one size from the first: its menu bar's arrival moves nothing.
TEST_F(ServicesGtk, TheMenuBarTakesRoomKeptForItFromTheStart) {
  auto* view = GTK_WIDGET(registry->window("main")->web_view().view());
  // Polls the view's allocated height every 20 ms until two reads in a row agree and exceed 1,
  // where 1 would mean not yet allocated. It gives the last read even if the wait times out.
  auto settled_height = [view] {
    int last = -1;
    spin_until([&] {
      const int now = gtk_widget_get_allocated_height(view);
      const bool same = now == last && now > 1;
      last = now;
      g_usleep(20000);
      return same;
    });
    return last;
  };
  const int before_menu = settled_height();
  ASSERT_NE(evaluate(kMakeEditMenu).rfind("error", 0), 0u);
  ASSERT_TRUE(menu_bar());
  // An unchanged height means the menu bar filled space that was already reserved, so the view was
  // never resized.
  EXPECT_EQ(settled_height(), before_menu);
}

// Drawn by the web process itself: no GL context, so a third of the memory at start-up.
TEST_F(ServicesGtk, TheWebViewDrawsWithoutCompositing) {
  // WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER keeps drawing in the web process without a GL
  // context.
  auto* settings = webkit_web_view_get_settings(registry->window("main")->web_view().view());
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// Checks a popup menu's two endings. A chosen item runs its action before the popup promise
// settles; a popup cancelled without a choice only settles.
TEST_F(ServicesGtk, APopupAnswersAfterTheChosenItemsAction) {
  // The popup promise is not awaited, so evaluate returns while the menu is still open. Its
  // settling is logged as "closed" or "failed:".
  evaluate(R"((async () => {
    const I = window.__ZENVEL_INTERNALS__;
    const handler = I.transformCallback((id) => window.log.push('action:' + id));
    const [rid] = await I.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [
      { kind: 'MenuItem', options: { id: 'tabbar-new', text: 'New tab' }, handler },
      { kind: 'MenuItem', options: { id: 'tabbar-reopen', text: 'Reopen closed' }, handler },
    ] } });
    I.invoke('plugin:menu|popup', { rid, window: 'main', at: { x: 40, y: 30 } })
      .then(() => window.log.push('closed'), (error) => window.log.push('failed:' + error));
    return rid;
  })())");
  GtkWidget* popup = nullptr;
  // Looks for a visible menu attached to the GTK window. The wait also ends on any log entry, so a
  // failed popup shows its error in the assertion below instead of timing out.
  ASSERT_TRUE(spin_until([&] {
    GList* menus =
        gtk_menu_get_for_attach_widget(GTK_WIDGET(registry->window("main")->gtk_window()));
    for (auto* entry = menus; entry; entry = entry->next) {
      if (gtk_widget_get_visible(GTK_WIDGET(entry->data)))
        popup = GTK_WIDGET(entry->data);
    }
    return popup != nullptr || page_log().size() > 0;
  }));
  ASSERT_NE(popup, nullptr) << page_log();
  auto items = children_of(popup);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(label_of(items[1]), "Reopen closed");
  // Activates the item and deactivates the menu, as a click would. The expected order, action
  // first and then "closed", shows the action runs before the popup's promise settles.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(popup), items[1], TRUE);
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 2; }));
  EXPECT_EQ(page_log(), json::array({"action:tabbar-reopen", "closed"}));

  // Dismissed without a choice (Escape, a click elsewhere): answered, and no action.
  evaluate(R"((async () => {
    const I = window.__ZENVEL_INTERNALS__;
    const [rid] = await I.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [
      { kind: 'MenuItem', options: { id: 'tabbar-new', text: 'New tab' } } ] } });
    I.invoke('plugin:menu|popup', { rid, window: 'main' }).then(() => window.log.push('dismissed'));
    return rid;
  })())");
  GtkWidget* second = nullptr;
  ASSERT_TRUE(spin_until([&] {
    GList* menus =
        gtk_menu_get_for_attach_widget(GTK_WIDGET(registry->window("main")->gtk_window()));
    for (auto* entry = menus; entry; entry = entry->next) {
      // The first popup may still be attached, so it is skipped. Visibility is read from the
      // menu's toplevel, the window that holds it on screen.
      if (entry->data != popup &&
          gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(entry->data)))) {
        second = GTK_WIDGET(entry->data);
      }
    }
    return second != nullptr;
  }));
  // Cancelling the shell stands in for Escape. Only "dismissed" may follow, with no action logged.
  gtk_menu_shell_cancel(GTK_MENU_SHELL(second));
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 3; }));
  EXPECT_EQ(page_log()[2], "dismissed");
}

// A key press as the keyboard would deliver it to the window.
void press(GtkWindow* window, guint keyval, GdkModifierType modifiers) {
  // Key events need the window's surface, display and keymap.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gdk_window_get_display(surface);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // Needs a hardware keycode for keyval. The first keymap entry supplies both keycode and group.
  ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                                &count));
  // A press and then a release, both sent through gtk_main_do_event, so window accelerators and
  // the web view see them as real input.
  for (auto type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // Referenced because gdk_event_free drops the event's reference to its window.
    event->key.window = GDK_WINDOW(g_object_ref(surface));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// Ctrl+O must be caught by the page's capturing keydown listener, which prevents default, so the
// menu's Open… never fires. Ctrl+, is left alone by the page and so reaches the Settings
// accelerator.
TEST_F(ServicesGtk, AcceleratorsTakeOnlyTheKeysThePageLeavesAlone) {
  evaluate(R"((async () => {
    const I = window.__ZENVEL_INTERNALS__;
    const handler = I.transformCallback((id) => window.log.push('action:' + id));
    const [rid] = await I.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [
      { kind: 'Submenu', options: { text: 'Quillsum', items: [
        { kind: 'MenuItem', options: { id: 'settings', text: 'Settings', accelerator: 'CmdOrCtrl+,' }, handler },
        { kind: 'MenuItem', options: { id: 'file-open', text: 'Open…', accelerator: 'CmdOrCtrl+O' }, handler },
      ] } },
    ] } });
    await I.invoke('plugin:menu|set_as_window_menu', { rid, window: 'main' });
    document.getElementById('editor').focus();
    return rid;
  })())");
  auto* window = registry->window("main");
  // Keys must go to the web view first, otherwise the page's listener would not get a chance to
  // claim them.
  gtk_widget_grab_focus(GTK_WIDGET(window->web_view().view()));

  press(window->gtk_window(), GDK_KEY_o, GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 1; }));
  press(window->gtk_window(), GDK_KEY_comma, GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 2; })) << page_log();
  spin_until([] { return false; }, 1);  // a second action, were there one, would arrive by now
  EXPECT_EQ(page_log(), json::array({"page:o", "action:settings"}));
}

TEST_F(ServicesGtk, LinksForANewBrowsingContextOpenInTheDesktopsHandler) {
  // Dispatches a synthetic left click on the link's first child, or on the link itself if it has
  // none. modifiers is spliced into the MouseEvent options, for example "ctrlKey: true".
  const auto click = [&](const char* id, const char* modifiers) {
    evaluate(std::string("(() => { const link = document.getElementById('") + id + "');" +
             "(link.firstElementChild ?? link).dispatchEvent(new MouseEvent('click', " +
             "{ bubbles: true, cancelable: true, button: 0, " + modifiers +
             " })); return true; })()");
  };
  click("site", "");  // target "_blank", clicked on an element inside the link
  click("same", "");  // an ordinary link: not the opener's
  click("same", "ctrlKey: true");
  click("site", "altKey: true");
  click("file", "");  // not one of the schemes handed over
  // Of the five clicks only two reach the opener: the _blank link clicked plainly, and the
  // ordinary link clicked with Ctrl. Alt on the _blank link and the file: link hand over nothing.
  // The wait stops at two, and the following second lets any further URL show up before the exact
  // comparison.
  ASSERT_TRUE(spin_until([&] { return opened->size() >= 2; })) << opened->size();
  spin_until([] { return false; }, 1);
  EXPECT_EQ(*opened, (std::vector<std::string>{"https://quillsum.example/",
                                               "https://quillsum.example/same"}));
  // Through all of this the page itself stays at its own address.
  EXPECT_EQ(evaluate("location.href"), "\"zenvel://localhost/index.html\"");
}

TEST_F(ServicesGtk, WindowQueriesDescribeTheCallersWindow) {
  // The resize is applied asynchronously, so the loop runs for a second before the size is
  // queried.
  gtk_window_resize(registry->window("main")->gtk_window(), 640, 480);
  spin_until([] { return false; }, 1);
  const auto answer = json::parse(evaluate(R"((async () => {
    const I = window.__ZENVEL_INTERNALS__;
    const scale = await I.invoke('plugin:window|scale_factor', { label: 'main' });
    return {
      title: await I.invoke('plugin:window|title', { label: 'main' }),
      scale,
      size: await I.invoke('plugin:window|inner_size', { label: 'main' }),
      visible: await I.invoke('plugin:window|is_visible', { label: 'main' }),
      all: await I.invoke('plugin:window|get_all_windows'),
      other: await I.invoke('plugin:window|title', { label: 'settings' }).catch((error) => 'refused: ' + error),
      // Granted here, but the service has only queries: nothing changes the window.
      change: await I.invoke('plugin:window|set_title', { label: 'main', value: 'x' }).catch((error) => 'refused: ' + error),
    };
  })())"));
  EXPECT_EQ(answer["title"], "services test");
  const int scale = answer["scale"].get<int>();
  EXPECT_GE(scale, 1);
  // inner_size is in device pixels, so at scale 2 the 640 by 480 window reports 1280 by 960.
  EXPECT_EQ(answer["size"], json({{"width", 640 * scale}, {"height", 480 * scale}}));
  EXPECT_EQ(answer["visible"], true);
  EXPECT_EQ(answer["all"], json::array({"main"}));
  // Only "main" exists, so a query about "settings" is refused.
  EXPECT_EQ(answer["other"], "refused: window not found");
  EXPECT_EQ(answer["change"], "refused: " + command_not_found_text("plugin:window|set_title"));
  // set_title was refused, so the GTK title is still the one the window was created with.
  EXPECT_STREQ(gtk_window_get_title(registry->window("main")->gtk_window()), "services test");
}

// Reads the toolkit's own dark-theme preference as a plain bool.
bool toolkit_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

// The page's scheme for the toolkit's parts, or the desktop's dark style
// preference (here through GSettings) while the page leaves it to the desktop.
TEST_F(ServicesGtk, TheToolkitsThemeIsThePagesOrFollowsTheDesktop) {
  // The desktop's interface settings are changed through GSettings, and the key is reset at the
  // end of the test.
  auto desktop = gtk::GObjectPtr<GSettings>::adopt(g_settings_new("org.gnome.desktop.interface"));
  struct Case {
    const char* desktop;
    const char* page;  // the argument's JSON text
    bool dark;
  };
  // A string from the page wins over the desktop; null follows the desktop, where "default" reads
  // as light. Cases include prefer-light with "dark" and prefer-dark with "light", so both
  // directions of the override are covered.
  const Case cases[] = {
      {"default", R"("dark")", true},      {"prefer-dark", R"("light")", false},
      {"prefer-dark", "null", true},       {"prefer-light", "null", false},
      {"default", "null", false},          {"prefer-light", R"("dark")", true},
  };
  for (const auto& c : cases) {
    g_settings_set_string(desktop.get(), "color-scheme", c.desktop);
    const auto answer = evaluate(std::string(R"((async () => {
      const I = window.__ZENVEL_INTERNALS__;
      await I.invoke('plugin:window|set_theme', { theme: )") + c.page + R"( });
      return I.invoke('plugin:window|theme', { label: 'main' });
    })())");
    // The desktop's answer may come from the session bus, a moment later.
    EXPECT_TRUE(spin_until([&] { return toolkit_dark() == c.dark; }, 5))
        << c.desktop << " " << c.page;
    // The reply is compared only where it cannot hang on a desktop change still in flight. Either
    // the page names a theme, or the desktop is "default", which reads as light just like the
    // prefer-light case before it.
    if (c.desktop == std::string_view("default") || c.page != std::string_view("null")) {
      EXPECT_EQ(answer, c.dark ? R"("dark")" : R"("light")") << c.desktop << " " << c.page;
    }
  }

  // Left to the desktop, a change of its preference is followed without another call.
  evaluate("window.__ZENVEL_INTERNALS__.invoke('plugin:window|set_theme', { theme: null })");
  g_settings_set_string(desktop.get(), "color-scheme", "prefer-dark");
  EXPECT_TRUE(spin_until([] { return toolkit_dark(); }, 5));
  g_settings_set_string(desktop.get(), "color-scheme", "prefer-light");
  EXPECT_TRUE(spin_until([] { return !toolkit_dark(); }, 5));

  // The theme value is case sensitive, so "Dark" is an invalid argument and leaves the
  // desktop-following state in place. The desktop was last set to prefer-light, so the toolkit
  // stays light.
  EXPECT_EQ(evaluate(R"(window.__ZENVEL_INTERNALS__.invoke('plugin:window|set_theme', { theme: 'Dark' })
      .catch((error) => 'refused: ' + error))"),
            json("refused: " + invalid_argument_text("set_theme", "theme",
                                                    R"(expected "light", "dark" or null)"))
                .dump());
  EXPECT_FALSE(toolkit_dark());
  g_settings_reset(desktop.get(), "color-scheme");
}

// The last visible message dialog among all toplevels, or nullptr. Only the list is freed.
GtkWidget* shown_message_dialog() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (auto* entry = windows; entry; entry = entry->next) {
    if (GTK_IS_MESSAGE_DIALOG(entry->data) && gtk_widget_get_visible(GTK_WIDGET(entry->data))) {
      found = GTK_WIDGET(entry->data);
    }
  }
  g_list_free(windows);
  return found;
}

// alert and confirm both become native message dialogs. Their order on screen is not fixed, so
// each shown text is collected, answered with OK and then sorted for the comparison.
TEST_F(ServicesGtk, AlertAndConfirmBecomeNativeDialogs) {
  evaluate(R"((() => {
    window.alert('Saved');
    window.confirm('Replace it?').then((answer) => window.log.push('confirm:' + answer));
    return true;
  })())");
  std::vector<std::string> texts;
  for (int shown = 0; shown < 2; ++shown) {
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = shown_message_dialog()) != nullptr; }));
    char* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    texts.emplace_back(text ? text : "");
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Waits for that dialog to go before looking for the next, so the same dialog is not read
    // twice.
    ASSERT_TRUE(spin_until([&] { return shown_message_dialog() != dialog; }));
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Replace it?", "Saved"}));
  // Only confirm's promise is logged, and OK makes it true.
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 1; }));
  EXPECT_EQ(page_log()[0], "confirm:true");
}

// The last visible file chooser among all toplevels, or nullptr.
GtkWidget* shown_file_chooser() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (auto* entry = windows; entry; entry = entry->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(entry->data) &&
        gtk_widget_get_visible(GTK_WIDGET(entry->data))) {
      found = GTK_WIDGET(entry->data);
    }
  }
  g_list_free(windows);
  return found;
}

// The save dialog must propose the folder and file name from defaultPath and the named filter,
// then answer with the chosen path. A cancelled open dialog answers null.
TEST_F(ServicesGtk, FileChoosersProposeThePathAndFilterAndAnswerWithTheChoice) {
  // The process id keeps the folder separate from other runs.
  const auto folder =
      std::filesystem::temp_directory_path() / ("zenvel-chooser-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "budget.qsum") << "1";
  // One filter named "Quillsum notebook" for *.qsum files, passed to both dialogs.
  const json filters = json::array({{{"name", "Quillsum notebook"}, {"extensions", {"qsum"}}}});
  // defaultPath names a file that does not exist, with spaces and "=" in it. The chooser must
  // split it into the folder and the proposed name "rent = 1200.qsum".
  evaluate(
      "(() => { window.__ZENVEL_INTERNALS__.invoke('plugin:dialog|save', { options: { title: 'Save "
      "notebook', "
      "filters: " +
      filters.dump() + ", defaultPath: " + json((folder / "rent = 1200.qsum").string()).dump() +
      " } }).then((path) => window.log.push(path)); return true; })()");
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(spin_until([&] { return (chooser = shown_file_chooser()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Save notebook");
  char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "rent = 1200.qsum");
  g_free(name);
  // The dialog takes its folder once it has loaded it.
  std::string current;
  // Polled rather than asserted inside the wait, so a mismatch reports the folder the dialog
  // actually shows.
  spin_until([&] {
    char* text = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    current = text ? text : "";
    g_free(text);
    return current == folder.string();
  });
  EXPECT_EQ(current, folder.string());
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Quillsum notebook");
  // Accepting gives the full path, that is the folder joined with the proposed name.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 1; }));
  EXPECT_EQ(page_log()[0], (folder / "rent = 1200.qsum").string());

  // Cancelling the open dialog answers null.
  evaluate(
      "(() => { window.__ZENVEL_INTERNALS__.invoke('plugin:dialog|open', { options: { title: 'Open "
      "notebook', "
      "filters: " +
      filters.dump() + " } }).then((path) => window.log.push(path)); return true; })()");
  ASSERT_TRUE(spin_until([&] { return (chooser = shown_file_chooser()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Open notebook");
  // Cancelling answers null, which the log records as a JSON null.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 2; }));
  EXPECT_EQ(page_log()[1], nullptr);
  std::filesystem::remove_all(folder);
}

// The question's title, labels and parent come from the call. The page keeps running while it is
// open. OK answers true; any other close answers false.
TEST_F(ServicesGtk, AQuestionIsANativeDialogAnsweredFromItsResponse) {
  evaluate(R"((() => {
    window.__ZENVEL_INTERNALS__.invoke('plugin:dialog|ask', { message: 'Close "a" with unsaved changes?',
      title: 'Unsaved changes', kind: 'warning', okLabel: 'Close tab', cancelLabel: 'Cancel' })
      .then((answer) => window.log.push('ask:' + answer));
    return true;
  })())");
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] { return (dialog = shown_message_dialog()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Unsaved changes");
  // The dialog is transient for the caller's window.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)),
            registry->window("main")->gtk_window());
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(ok && cancel);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "Close tab");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(cancel)), "Cancel");
  // The page is not blocked while the dialog is up.
  EXPECT_EQ(evaluate("1 + 1"), "2");

  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 1; }));
  EXPECT_EQ(page_log()[0], "ask:true");
  EXPECT_EQ(shown_message_dialog(), nullptr);

  // Closing it any other way (Escape, the window's close button) is a refusal.
  evaluate(R"((() => {
    window.__ZENVEL_INTERNALS__.invoke('plugin:dialog|ask', { message: 'Again?' })
      .then((answer) => window.log.push('ask:' + answer));
    return true;
  })())");
  ASSERT_TRUE(spin_until([&] { return (dialog = shown_message_dialog()) != nullptr; }));
  // GTK_RESPONSE_DELETE_EVENT is what closing the dialog by its window control produces.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 2; }));
  EXPECT_EQ(page_log()[1], "ask:false");
}

// A key pressed on a window, as GDK would give it.
void press_key_on(GtkWidget* widget, guint keyval) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  auto* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

// Runs the same question with destructive set to true and then false. The "safe" button, Cancel
// when destructive and OK otherwise, must hold both focus and the default, and only a destructive
// OK carries the destructive-action style.
TEST_F(ServicesGtk, AQuestionWhoseYesLosesWorkHasCancelAsItsDefault) {
  // Counts log entries from earlier rounds, so each round reads its own answer at index answered.
  std::size_t answered = 0;
  for (const bool destructive : {true, false}) {
    SCOPED_TRACE(destructive ? "destructive" : "not destructive");
    evaluate(std::string(R"((() => {
      window.__ZENVEL_INTERNALS__.invoke('plugin:dialog|ask', { message: 'Overwrite it?',
        okLabel: 'Overwrite', cancelLabel: 'Cancel', destructive: )") +
             (destructive ? "true" : "false") + R"( })
        .then((answer) => window.log.push('ask:' + answer));
      return true;
    })())");
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = shown_message_dialog()) != nullptr; }));
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    GtkWidget* safe = destructive ? cancel : ok;
    // Focus is assigned once the dialog is mapped, so it is awaited before being compared.
    ASSERT_TRUE(spin_until([&] { return gtk_window_get_focus(GTK_WINDOW(dialog)) != nullptr; }));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog)), safe);
    EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(dialog)), safe);
    EXPECT_EQ(gtk_style_context_has_class(gtk_widget_get_style_context(ok), "destructive-action"),
              destructive);
    // Return on the fresh question.
    press_key_on(dialog, GDK_KEY_Return);
    ASSERT_TRUE(spin_until([&] { return page_log().size() == answered + 1; }));
    EXPECT_EQ(page_log()[answered], destructive ? "ask:false" : "ask:true");
    // The dialog must be gone before the next round, or shown_message_dialog would find it again.
    ASSERT_TRUE(spin_until([&] { return shown_message_dialog() == nullptr; }));
    answered += 1;
  }
}

// A message shown unprompted starts out neither modal nor focusable, and it ignores Return. It
// must later become focusable and modal on its own, and only then does Return close it and settle
// the call.
TEST_F(ServicesGtk, AMessageNobodyAskedForTakesTheKeyboardOnlyOnceTheTypingStops) {
  evaluate(R"((() => {
    window.__ZENVEL_INTERNALS__.invoke('plugin:dialog|message', { message: 'Session not stored',
      kind: 'warning', unprompted: true }).then(() => window.log.push('told'));
    return true;
  })())");
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] { return (dialog = shown_message_dialog()) != nullptr; }));
  auto* window = GTK_WINDOW(dialog);
  EXPECT_FALSE(gtk_window_get_modal(window));
  EXPECT_FALSE(gtk_window_get_accept_focus(window));
  // A Return that still reaches it while the user types goes to the window below.
  press_key_on(dialog, GDK_KEY_Return);
  // One brief loop turn lets any effect of that Return arrive. There must be none: nothing logged
  // and the dialog still shown.
  spin_until([] { return false; }, 0);
  EXPECT_TRUE(page_log().empty());
  EXPECT_EQ(shown_message_dialog(), dialog);

  // No call is made here; the dialog must start accepting focus by itself.
  ASSERT_TRUE(spin_until([&] { return gtk_window_get_accept_focus(window) == TRUE; }));
  EXPECT_TRUE(gtk_window_get_modal(window));
  press_key_on(dialog, GDK_KEY_Return);
  ASSERT_TRUE(spin_until([&] { return page_log().size() == 1; }));
  EXPECT_EQ(page_log()[0], "told");
}

}  // namespace
}  // namespace zenvel
