#include "gtk/transport.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <optional>
#include <thread>

#include "gtk/core_script.h"

namespace zenvel::gtk {
namespace {

TEST(GtkTransport, ReadsPayloadAndBytesCalls) {
  auto call = parse_call_message(R"({"cmd":"evaluate_notebook","payload":{"document":"1+1"}})");
  ASSERT_TRUE(std::holds_alternative<CallMessage>(call));
  auto& message = std::get<CallMessage>(call);
  EXPECT_EQ(message.command, "evaluate_notebook");
  EXPECT_EQ(std::get<nlohmann::json>(message.body), nlohmann::json({{"document", "1+1"}}));

  auto bytes = parse_call_message(R"({"cmd":"plugin:fs|write_file","bytes":"AAH/"})");
  ASSERT_TRUE(std::holds_alternative<CallMessage>(bytes));
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(std::get<CallMessage>(bytes).body),
            (std::vector<std::uint8_t>{0x00, 0x01, 0xff}));

  // No payload key: the page always sends an object, so the handler sees an empty one.
  auto bare = parse_call_message(R"({"cmd":"x"})");
  ASSERT_TRUE(std::holds_alternative<CallMessage>(bare));
  EXPECT_EQ(std::get<nlohmann::json>(std::get<CallMessage>(bare).body), nlohmann::json::object());
}

TEST(GtkTransport, RefusesMalformedCalls) {
  for (const char* text : {"", "not json", "[]", "\"cmd\"", R"({"payload":{}})", R"({"cmd":7})",
                           R"({"cmd":"x","bytes":12})", R"({"cmd":"x","payload":{})"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_call_message(text))) << text;
  }
}

TEST(GtkTransport, AnswerTextWrapsBodyOrError) {
  EXPECT_EQ(answer_text(InvokeOk{R"({"lines":[]})"}), R"({"ok":{"lines":[]}})");
  EXPECT_EQ(answer_text(InvokeOk{""}), R"({"ok":null})");
  EXPECT_EQ(answer_text(InvokeErr{nlohmann::json("Command x not found")}), R"({"err":"Command x not found"})");
  EXPECT_EQ(answer_text(InvokeErr{nlohmann::json({{"code", 1}})}), R"({"err":{"code":1}})");
  // Invalid UTF-8 in an error text must not throw out of the transport.
  EXPECT_NO_THROW((void)answer_text(InvokeErr{nlohmann::json(std::string("bad \xff byte"))}));
}

// Runs the default main context on this thread, as the backend does, until done() holds.
class GtkMainLoop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g_main_context_acquire(g_main_context_default())); }
  void TearDown() override { g_main_context_release(g_main_context_default()); }
  template <typename Done>
  static void spin_until(Done done) {
    const auto deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  }
};

TEST_F(GtkMainLoop, AnswerFromAnotherThreadFinishesOnTheMainThread) {
  std::optional<std::string> finished;
  std::thread::id finished_on;
  auto responder = main_loop_responder("plugin:fs|read_text_file", [&](std::string text) {
    finished = std::move(text);
    finished_on = std::this_thread::get_id();
  });
  std::thread worker([responder = std::move(responder)]() mutable { responder.resolve("\"contents\""); });
  worker.join();
  EXPECT_FALSE(finished) << "the answer must wait for the main loop";
  spin_until([&] { return finished.has_value(); });
  ASSERT_TRUE(finished);
  EXPECT_EQ(*finished, R"({"ok":"contents"})");
  EXPECT_EQ(finished_on, std::this_thread::get_id());
}

TEST_F(GtkMainLoop, AnswerOnTheMainThreadFinishesAtOnceAndOnlyOnce) {
  int calls = 0;
  std::string text;
  auto responder = main_loop_responder("evaluate_notebook", [&](std::string answer) {
    ++calls;
    text = std::move(answer);
  });
  responder.resolve(R"({"lines":[]})");
  responder.reject(std::string_view("second answer"));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, R"({"ok":{"lines":[]}})");
}

TEST_F(GtkMainLoop, DroppedResponderStillAnswersThePage) {
  std::optional<std::string> finished;
  {
    auto responder = main_loop_responder("plugin:dialog|open", [&](std::string text) { finished = std::move(text); });
    std::thread worker([dropped = std::move(responder)] {});
    worker.join();
  }
  spin_until([&] { return finished.has_value(); });
  ASSERT_TRUE(finished);
  EXPECT_EQ(*finished, R"({"err":"Command plugin:dialog|open ended without an answer"})");
}

TEST(GtkCoreScript, CarriesLabelsAsJsonAndDefinesTheProtocol) {
  const auto script = core_script("main", "we\"ird");
  EXPECT_NE(script.find(R"({"currentWebview":{"label":"we\"ird","windowLabel":"main"},"currentWindow":{"label":"main"}})"),
            std::string::npos);
  for (const char* name : {"invoke", "transformCallback", "unregisterCallback", "runCallback", "isZenvel",
                           "__ZENVEL_INTERNALS__", "messageHandlers.zenvel"}) {
    EXPECT_NE(script.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(run_callback_script(42, R"({"id":"copy"})"),
            R"(window.__ZENVEL_INTERNALS__ && window.__ZENVEL_INTERNALS__.runCallback(42, {"id":"copy"});)");
}

}  // namespace
}  // namespace zenvel::gtk
