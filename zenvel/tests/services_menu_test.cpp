/*
 * Tests the menu service, from reading accelerator text up to the commands a page calls. FakeMenus
 * stands in for the native menus: the factory given to make_menu_service creates one, and it
 * writes every pop-up and menu-bar request into a Log that the fixture shares. Tests can then
 * compare the node handed over with the one in the resource table. MenuServiceTest grants the
 * plugin:menu commands, builds a TestApp and creates nodes through "plugin:menu|new", whose answer
 * holds the resource id first and the item id second. Each test drives commands through app->call
 * and then reads Node fields directly.
 */
#include <gtest/gtest.h>

#include "services/menu/menu_service.h"
#include "services_fixture.h"

namespace zenvel {
namespace {

using menu::Accelerator;
using menu::Kind;
using menu::Node;
using menu::parse_accelerator;
using nlohmann::json;
using testing::AppOptions;
using testing::TestApp;

// Modifier names match without regard to case ("commandorcontrol" still sets ctrl), and
// single-letter keys come back lowercased ("O" gives "o"). Named keys get a fixed spelling
// ("Space" gives "space", "PageDown" gives "Page_Down"). In "Ctrl++" the second plus is the key
// itself. F4 and F11 are read while F0 and F25 are refused. Empty text, a trailing "+", an unknown
// modifier, a two-letter key and a bare modifier all give nullopt.
TEST(MenuAcceleratorTest, ReadsTheCmdOrCtrlNotation) {
  struct Case {
    std::string text;
    std::optional<Accelerator> expected;
  };
  const std::vector<Case> cases = {
      {"CmdOrCtrl+O", Accelerator{.ctrl = true, .key = "o"}},
      {"CmdOrCtrl+Shift+S", Accelerator{.ctrl = true, .shift = true, .key = "s"}},
      {"CmdOrCtrl+,", Accelerator{.ctrl = true, .key = ","}},
      {"commandorcontrol+shift+h", Accelerator{.ctrl = true, .shift = true, .key = "h"}},
      {"Alt+F4", Accelerator{.alt = true, .key = "F4"}},
      {"Super+Space", Accelerator{.super = true, .key = "space"}},
      {"Ctrl++", Accelerator{.ctrl = true, .key = "+"}},
      {"F11", Accelerator{.key = "F11"}},
      {"Ctrl+PageDown", Accelerator{.ctrl = true, .key = "Page_Down"}},
      {"", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Ctrl+Hyper+A", std::nullopt},
      {"Ctrl+AB", std::nullopt},
      {"F25", std::nullopt},
      {"F0", std::nullopt},
      {"Shift", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // Every case shares one EXPECT_EQ, so the trace names the input that failed.
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_accelerator(text), expected);
  }
}

// What the service asked to be shown; pop-ups close as soon as they open.
class FakeMenus final : public menu::Presenter {
 public:
  // The fixture and every presenter the factory creates hold the same Log, so the records survive
  // whatever the service does with its presenter. A bar entry with no window label means the bar
  // is for every window. last_at keeps only the latest pop-up position, and a nullopt position
  // overwrites it too.
  struct Log {
    std::vector<std::pair<std::shared_ptr<Node>, std::string>> popups;
    std::vector<std::pair<std::shared_ptr<Node>, std::optional<std::string>>> bars;
    std::optional<menu::Point> last_at;
  };
  explicit FakeMenus(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  void popup(std::shared_ptr<Node> menu, const std::string& window_label,
             std::optional<menu::Point> at, std::function<void(Result<void>)> done) override {
    log_->popups.emplace_back(std::move(menu), window_label);
    log_->last_at = at;
    // done runs before popup returns, so the service's answer is ready by the time app->call
    // returns, and the pop-up tests check it straight away.
    done(Result<void>{});
  }
  Result<void> set_menu_bar(std::shared_ptr<Node> menu,
                            const std::optional<std::string>& window_label) override {
    log_->bars.emplace_back(std::move(menu), window_label);
    return {};
  }

 private:
  std::shared_ptr<Log> log_;
};

class MenuServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOptions options;
    options.builtins.push_back(menu::make_menu_service(
        [log = log](AppHandle&) -> std::unique_ptr<menu::Presenter> {
          return std::make_unique<FakeMenus>(log);
        }));
    // is_checked and set_checked are granted even though the service defines no such commands; the
    // grant lets those calls get past permission and reach the service's own command lookup.
    for (const char* command :
         {"new", "append", "prepend", "insert", "remove", "remove_at", "popup", "set_as_app_menu",
          "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
          "set_checked", "is_checked"}) {
      options.granted.push_back(std::string("plugin:menu|") + command);
    }
    app = TestApp::make(std::move(options)).value();
  }

  // Creates a node and gives its resource id.
  ResourceId make(const json& description) {
    // gtest evaluates the streamed message only when the expectation fails, so err is dereferenced
    // only when ok is absent.
    auto answer = app->call("plugin:menu|new", description);
    EXPECT_TRUE(answer.ok) << answer.err->dump();
    // On failure this returns 0, so the test goes on and fails at later checks instead of stopping
    // here.
    return answer.ok ? (*answer.ok)[0].get<ResourceId>() : 0;
  }

  // Reads the Node straight from the app's resource table, bypassing the commands; the tests
  // assert on the result before using it.
  std::shared_ptr<Node> node(ResourceId rid) { return app->app->resources().get<Node>(rid); }

  // The default member initializer runs before SetUp, so the factory lambda captures an existing
  // Log.
  std::shared_ptr<FakeMenus::Log> log = std::make_shared<FakeMenus::Log>();
  std::unique_ptr<TestApp> app;
};

// {"rid": about} places an item made earlier into the tree. Predefined items get their text filled
// in ("SelectAll" becomes "Select All"). An item given no handler has none.
TEST_F(MenuServiceTest, BuildsTheApplicationMenuTreeAsThePageDescribesIt) {
  const auto about = make({{"kind", "MenuItem"},
                           {"options", {{"id", "about"}, {"text", "About Quillsum"}}},
                           {"handler", 5}});
  const json description = {
      {"kind", "Menu"},
      {"options",
       {{"items",
         {{{"kind", "Submenu"},
           {"options",
            {{"text", "Quillsum"},
             {"items",
              {{{"rid", about}},
               {{"kind", "Predefined"}, {"options", {{"item", "Separator"}}}},
               {{"kind", "MenuItem"},
                {"options",
                 {{"id", "settings"}, {"text", "Settings"}, {"accelerator", "CmdOrCtrl+,"}}},
                {"handler", 6}},
               {{"kind", "Predefined"}, {"options", {{"item", "Quit"}}}}}}}}},
          {{"kind", "Submenu"},
           {"options",
            {{"text", "Open Recent"},
             {"items",
              {{{"kind", "MenuItem"},
                {"options",
                 {{"id", "file-open-recent-empty"}, {"text", "Empty"}, {"enabled", false}}}}}}}}},
          {{"kind", "Submenu"},
           {"options",
            {{"text", "Edit"},
             {"items",
              {{{"kind", "Predefined"}, {"options", {{"item", "Undo"}}}},
               {{"kind", "Predefined"}, {"options", {{"item", "SelectAll"}}}}}}}}}}}}}};
  auto answer = app->call("plugin:menu|new", description);
  ASSERT_TRUE(answer.ok) << answer.err->dump();
  auto bar = node((*answer.ok)[0].get<ResourceId>());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->kind, Kind::menu);
  ASSERT_EQ(bar->children.size(), 3u);

  const auto& product = *bar->children[0];
  EXPECT_EQ(product.kind, Kind::submenu);
  EXPECT_EQ(product.text, "Quillsum");
  ASSERT_EQ(product.children.size(), 4u);
  EXPECT_EQ(product.children[0], node(about));  // the same node, not a copy
  EXPECT_EQ(product.children[0]->handler, 5u);
  EXPECT_EQ(product.children[1]->predefined, menu::Predefined::separator);
  EXPECT_EQ(product.children[2]->id, "settings");
  EXPECT_EQ(product.children[2]->accelerator, (Accelerator{.ctrl = true, .key = ","}));
  EXPECT_EQ(product.children[3]->text, "Quit");
  // The predefined item records the window the call came from, "main" in TestApp.
  EXPECT_EQ(product.children[3]->owner.window_label, "main");

  const auto& empty = *bar->children[1]->children[0];
  EXPECT_EQ(empty.id, "file-open-recent-empty");
  EXPECT_FALSE(empty.enabled);
  EXPECT_FALSE(empty.handler);
  EXPECT_EQ(bar->children[2]->children[1]->text, "Select All");

  // set_as_app_menu answers null and passes the bar to the presenter with no window label.
  EXPECT_EQ(*app->call("plugin:menu|set_as_app_menu", {{"rid", (*answer.ok)[0]}}).ok, nullptr);
  ASSERT_EQ(log->bars.size(), 1u);
  EXPECT_EQ(log->bars[0].first, bar);
  EXPECT_FALSE(log->bars[0].second);  // every window
}

// Each new item answers [rid, id]. When no id is given, the service makes a non-empty one that
// differs from item to item.
TEST_F(MenuServiceTest, ItemsGetAnIdWhenThePageGivesNone) {
  auto first = app->call("plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"text", "A"}}}});
  auto second = app->call("plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"text", "B"}}}});
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_FALSE((*first.ok)[1].get<std::string>().empty());
  EXPECT_NE((*first.ok)[1], (*second.ok)[1]);
  EXPECT_NE((*first.ok)[0], (*second.ok)[0]);
}

// The "at" object reaches the presenter as a Point with the same x and y.
TEST_F(MenuServiceTest, PopsUpAtThePageCoordinatesAndAnswersWhenClosed) {
  const auto item = make(
      {{"kind", "MenuItem"}, {"options", {{"id", "tabbar-duplicate"}, {"text", "Duplicate tab"}}}});
  const auto menu = make({{"kind", "Menu"}, {"options", {{"items", {{{"rid", item}}}}}}});
  auto answer = app->call("plugin:menu|popup",
                          {{"rid", menu}, {"window", "main"}, {"at", {{"x", 12.5}, {"y", 40}}}});
  ASSERT_TRUE(answer.ok) << answer.err->dump();
  ASSERT_EQ(log->popups.size(), 1u);
  EXPECT_EQ(log->popups[0].first, node(menu));
  EXPECT_EQ(log->popups[0].second, "main");
  ASSERT_TRUE(log->last_at);
  EXPECT_DOUBLE_EQ(log->last_at->x, 12.5);
  EXPECT_DOUBLE_EQ(log->last_at->y, 40);

  // No window key is given here and the call still succeeds; an "at" of null reaches the presenter
  // as nullopt.
  EXPECT_TRUE(app->call("plugin:menu|popup", {{"rid", menu}, {"at", nullptr}}).ok);
  EXPECT_FALSE(log->last_at);
  EXPECT_TRUE(app->call("plugin:menu|popup", {{"rid", item}}).err);  // an item is no menu

  // Closing the menu releases it; the popped-up item stays until it is closed too.
  EXPECT_TRUE(app->app->resources().close(menu));
  // Once the menu is closed its rid is unknown, so popup refuses it.
  EXPECT_TRUE(app->call("plugin:menu|popup", {{"rid", menu}}).err);
}

// The setters round-trip through the getters. A null accelerator clears the shortcut, and text
// that does not parse is refused.
TEST_F(MenuServiceTest, ChangesItemsAndTheirContainers) {
  const auto item =
      make({{"kind", "MenuItem"}, {"options", {{"text", "Reopen closed"}, {"enabled", false}}}});
  EXPECT_EQ(*app->call("plugin:menu|is_enabled", {{"rid", item}}).ok, false);
  EXPECT_TRUE(app->call("plugin:menu|set_enabled", {{"rid", item}, {"enabled", true}}).ok);
  EXPECT_EQ(*app->call("plugin:menu|is_enabled", {{"rid", item}}).ok, true);
  EXPECT_TRUE(
      app->call("plugin:menu|set_text", {{"rid", item}, {"text", "Copy without result"}}).ok);
  EXPECT_EQ(*app->call("plugin:menu|text", {{"rid", item}}).ok, "Copy without result");
  EXPECT_TRUE(
      app->call("plugin:menu|set_accelerator", {{"rid", item}, {"accelerator", "Ctrl+R"}}).ok);
  EXPECT_EQ(node(item)->accelerator, (Accelerator{.ctrl = true, .key = "r"}));
  EXPECT_TRUE(
      app->call("plugin:menu|set_accelerator", {{"rid", item}, {"accelerator", nullptr}}).ok);
  EXPECT_FALSE(node(item)->accelerator);
  EXPECT_TRUE(
      app->call("plugin:menu|set_accelerator", {{"rid", item}, {"accelerator", "Ctrl+Nope"}}).err);

  const auto menu = make({{"kind", "Menu"}, {"options", json::object()}});
  const auto sub = make({{"kind", "Submenu"}, {"options", {{"text", "Open Recent"}}}});
  EXPECT_TRUE(app->call("plugin:menu|append", {{"rid", menu}, {"items", {{{"rid", item}}}}}).ok);
  // prepend also accepts a fresh description, not only an existing rid.
  EXPECT_TRUE(app->call("plugin:menu|prepend",
                        {{"rid", menu},
                         {"items", {{{"kind", "Predefined"}, {"options", {{"item", "Copy"}}}}}}})
                  .ok);
  // The menu holds [Copy, item]; inserting at position 1 gives [Copy, sub, item].
  EXPECT_TRUE(
      app->call("plugin:menu|insert", {{"rid", menu}, {"items", {{{"rid", sub}}}}, {"position", 1}})
          .ok);
  auto& children = node(menu)->children;
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0]->text, "Copy");
  EXPECT_EQ(children[1], node(sub));
  EXPECT_EQ(children[2], node(item));

  // Removing sub by rid and then the node at position 0 (Copy) leaves only item.
  EXPECT_TRUE(app->call("plugin:menu|remove", {{"rid", menu}, {"item", {{"rid", sub}}}}).ok);
  EXPECT_TRUE(app->call("plugin:menu|remove_at", {{"rid", menu}, {"position", 0}}).ok);
  ASSERT_EQ(node(menu)->children.size(), 1u);
  EXPECT_EQ(node(menu)->children[0], node(item));
}

// Refused here: an unknown kind, the unsupported predefined "Print", an accelerator that is only
// modifiers, non-string text, an unknown rid, a menu inside a menu, a submenu as the app menu, and
// text set on an unknown rid. The loop case fails because inner already holds sub, so appending
// inner to sub would make sub its own ancestor.
TEST_F(MenuServiceTest, RefusesWhatCannotBeShown) {
  const auto sub = make({{"kind", "Submenu"}, {"options", {{"text", "A"}}}});
  const auto inner =
      make({{"kind", "Submenu"}, {"options", {{"text", "B"}, {"items", {{{"rid", sub}}}}}}});
  const auto menu = make({{"kind", "Menu"}, {"options", json::object()}});
  const std::vector<std::pair<std::string, json>> refused = {
      {"new", {{"kind", "Window"}}},
      {"new", {{"kind", "Predefined"}, {"options", {{"item", "Print"}}}}},
      {"new", {{"kind", "MenuItem"}, {"options", {{"text", "x"}, {"accelerator", "Ctrl+Shift"}}}}},
      {"new", {{"kind", "MenuItem"}, {"options", {{"text", 3}}}}},
      {"new", {{"kind", "Menu"}, {"options", {{"items", {{{"rid", 9999}}}}}}}},
      {"new",
       {{"kind", "Menu"}, {"options", {{"items", {{{"rid", menu}}}}}}}},  // a menu inside a menu
      {"append", {{"rid", sub}, {"items", {{{"rid", inner}}}}}},          // a loop
      {"append", {{"rid", sub}, {"items", {{{"rid", sub}}}}}},
      {"set_as_app_menu", {{"rid", sub}}},
      {"set_text", {{"rid", 9999}, {"text", "x"}}},
  };
  for (const auto& [command, args] : refused) {
    SCOPED_TRACE(command + " " + args.dump());
    EXPECT_TRUE(app->call("plugin:menu|" + command, args).err);
  }
  // This shows that both refused appends left sub unchanged.
  EXPECT_TRUE(node(sub)->children.empty());
}

// A granted name the service has no command for is an error of its own, not
// another command's answer: not the item's text, not a change to it.
TEST_F(MenuServiceTest, AnUnknownCommandIsNotAnotherCommandsAnswer) {
  const auto item = make({{"kind", "MenuItem"}, {"options", {{"text", "Copy"}}}});
  for (const std::string command : {"plugin:menu|is_checked", "plugin:menu|set_checked"}) {
    SCOPED_TRACE(command);
    // The arguments hold both rid and checked, so a lookup that fell through to another command
    // would have enough to succeed.
    const auto answer = app->call(command, {{"rid", item}, {"checked", true}});
    EXPECT_FALSE(answer.ok);
    ASSERT_TRUE(answer.err);
    EXPECT_EQ(*answer.err, json(command_not_found_text(command)));
  }
  EXPECT_EQ(node(item)->text, "Copy");
  EXPECT_FALSE(node(item)->accelerator);
}

}  // namespace
}  // namespace zenvel
