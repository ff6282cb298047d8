/*
 * Tests the host side of the page-to-host channel. Page text is parsed into a command and either a
 * JSON payload or base64 bytes, and both parsers must agree with nlohmann on what they accept and
 * read. Results are wrapped as ok or err answer text, with some non-ASCII escaping. Answers given
 * on any thread are finished, and their captures released, only on the main thread. Late answers
 * are kept under numbers, and the page script carries labels and protocol names.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtk/core_script.h"
#include "gtk/message_reply.h"
#include "gtk/transport.h"

namespace zenvel::gtk {
namespace {

TEST(GtkTransport, ReadsPayloadAndBytesCalls) {
  auto call = parse_call_message(R"({"cmd":"evaluate_notebook","payload":{"document":"1+1"}})");
  ASSERT_TRUE(call.ok());
  auto& message = call.value();
  EXPECT_EQ(message.command, "evaluate_notebook");
  EXPECT_EQ(std::get<nlohmann::json>(message.body), nlohmann::json({{"document", "1+1"}}));

  // "AAH/" decodes as the 6-bit values 0, 0, 7, 63, that is 000000 000000 000111 111111, giving
  // bytes 0x00 0x01 0xff.
  auto bytes = parse_call_message(R"({"cmd":"plugin:fs|write_file","bytes":"AAH/"})");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes.value().body),
            (std::vector<std::uint8_t>{0x00, 0x01, 0xff}));

  // No payload key: the page always sends an object, so the handler sees an empty one.
  auto bare = parse_call_message(R"({"cmd":"x"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(std::get<nlohmann::json>(bare.value().body), nlohmann::json::object());
}

TEST(GtkTransport, RefusesMalformedCalls) {
  // The texts cover empty input, non-JSON, a non-object, a missing or non-string cmd, non-string
  // bytes, an unclosed object and trailing text. They also cover a number out of double range, an
  // unterminated string, a raw tab, a byte that is not UTF-8, a trailing comma and a leading zero.
  for (const char* text :
       {"", "not json", "[]", "\"cmd\"", R"({"payload":{}})", R"({"cmd":7})",
        R"({"cmd":"x","bytes":12})", R"({"cmd":"x","payload":{})", R"({"cmd":"x"} x)",
        R"({"cmd":"x","payload":1e400})", R"({"cmd":"x","payload":"\ud800)",
        "{\"cmd\":\"x\",\"payload\":\"a\tb\"}", "{\"cmd\":\"x\",\"payload\":\"\xff\"}",
        R"({"cmd":"x","payload":[1,]})", R"({"cmd":"x","payload":01})"}) {
    EXPECT_TRUE(!parse_call_message(text).ok()) << text;
  }
}

TEST(GtkTransport, ErrorsSayWhetherTheTextIsNotJsonOrNotACall) {
  // The expected messages fall into three kinds: not JSON, not an object, or no command. The NUL
  // cases are built with explicit lengths (19 and 12) so the bytes after the NUL stay in the
  // string; a NUL after the object or raw inside a string counts as not JSON.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "invalid call: the text is not JSON"},
      {R"({"cmd":"x","payload":"\ud800)", "invalid call: the text is not JSON"},
      {"{\"cmd\":\"x\",\"payload\":\"\xff\"}", "invalid call: the text is not JSON"},
      {std::string("{\"cmd\":\"x\"}\0garbage", 19), "invalid call: the text is not JSON"},
      {std::string("{\"cmd\":\"x\0\"}", 12), "invalid call: the text is not JSON"},
      {"[]", "invalid call: not a JSON object"},
      {R"("\ud800")", "invalid call: not a JSON object"},
      {R"({"payload":{}})", "invalid call: no command name"},
  };
  for (const auto& [text, expected] : cases) {
    // Both parsers must refuse the same texts with the same words.
    for (const auto& read : {parse_call_message, parse_call_slowly}) {
      auto call = read(text);
      ASSERT_FALSE(call.ok()) << text;
      EXPECT_EQ(call.error().message, expected) << text;
    }
  }
}

TEST(GtkTransport, UnpairedSurrogatesReadAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("\ud800")", fffd},
      {R"("\uDBFF")", fffd},
      {R"("\udc00")", fffd},
      {R"("a\ud800b")", "a" + fffd + "b"},
      {R"("\ud800\u0041")", fffd + "A"},
      {R"("\ud800\n")", fffd + "\n"},
      {R"("\udc00\ud800")", fffd + fffd},
      {R"("\ud800\ud800\udc00")", fffd + "\xF0\x90\x80\x80"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\\ud800")", "\\ud800"},
      {R"("\\\ud800")", "\\" + fffd},
  };
  for (const auto& [escaped, expected] : cases) {
    SCOPED_TRACE(escaped);
    // In the payload, in a key of it, and in the command name; on both readings.
    const std::string text = R"({"cmd":)" + escaped + R"(,"payload":{"v":)" + escaped + "," +
                             escaped + ":[" + escaped + "]}}";
    for (const auto& read : {parse_call_message, parse_call_slowly}) {
      auto call = read(text);
      ASSERT_TRUE(call.ok()) << call.error().message;
      const auto& message = call.value();
      EXPECT_EQ(message.command, expected);
      const auto& body = std::get<nlohmann::json>(message.body);
      EXPECT_EQ(body, nlohmann::json({{"v", expected}, {expected, {expected}}}));
    }
  }

  // The page's text is let go as soon as the repaired copy stands in for it.
  CallReader reader;
  bool released = false;
  // The release callback fires during read because the surrogate forces a repaired copy, as the
  // following check on released shows.
  auto call = reader.read(R"({"cmd":"x","payload":"-0\ud800"})", [&] { released = true; });
  EXPECT_TRUE(released);
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(std::get<nlohmann::json>(call.value().body), "-0" + fffd);
}

// Type and value of every node, floats to the bit, so that 0, -0 and 0.0 differ.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_unsigned:
      return "u" + value.dump();
    case nlohmann::json::value_t::number_integer:
      return "i" + value.dump();
    case nlohmann::json::value_t::number_float: {
      const auto number = value.get<double>();
      std::uint64_t bits = 0;
      // memcpy reads the double's bits without breaking aliasing rules; -0.0 and 0.0 then give
      // different integers.
      std::memcpy(&bits, &number, sizeof bits);
      return "f" + std::to_string(bits);
    }
    case nlohmann::json::value_t::array: {
      std::string text = "[";
      for (const auto& item : value) text += describe(item) + ",";
      return text + "]";
    }
    case nlohmann::json::value_t::object: {
      std::string text = "{";
      for (const auto& [key, item] : value.items())
        text += nlohmann::json(key).dump() + ":" + describe(item) + ",";
      return text + "}";
    }
    default:
      return value.dump();
  }
}

TEST(GtkTransport, PayloadReadsAsNlohmannReadsIt) {
  // 1500 levels of nesting check that deep payloads are accepted and read as nlohmann reads them.
  const std::string deep = std::string(1500, '[') + std::string(1500, ']');
  // The numbers straddle each boundary: int64 maximum and one above, uint64 maximum and one above,
  // int64 minimum and one below. They also include an integer too big for any integer type, a
  // subnormal, a value that underflows, and the largest double. describe shows which type each one
  // lands in.
  const std::vector<std::string> payloads{"0",
                                          "-0",
                                          "[0,-0,1,-1,-0.0,0.0]",
                                          R"({"activeLineIndex":0,"document":"x = -0 + 1"})",
                                          "9223372036854775807",
                                          "9223372036854775808",
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "-9223372036854775808",
                                          "-9223372036854775809",
                                          "123456789012345678901234567890",
                                          "0.1",
                                          "1e5",
                                          "1E-5",
                                          "-2.5e-3",
                                          "2.2250738585072011e-308",
                                          "4.9e-324",
                                          "1e-400",
                                          "1.7976931348623157e308",
                                          R"("\u0000\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t")",
                                          "\"\u00e9 \u20ac\"",
                                          R"({"a":1,"a":2,"b":{}})",
                                          R"([true,false,null,"",[],{}])",
                                          deep};
  for (const auto& payload : payloads) {
    const std::string text = R"({"cmd":"x","payload":)" + payload + "}";
    auto call = parse_call_message(text);
    // Messages are cut to 80 characters so the deep payload does not flood the output.
    ASSERT_TRUE(call.ok()) << payload.substr(0, 80);
    EXPECT_EQ(describe(std::get<nlohmann::json>(call.value().body)),
              describe(nlohmann::json::parse(payload)))
        << payload.substr(0, 80);
  }
}

TEST(GtkTransport, MessageKeysReadAsNlohmannReadsThem) {
  // A leading byte-order mark is accepted, and the last of a repeated key wins.
  auto call = parse_call_message(
      "\xEF\xBB\xBF"
      R"({"cmd":"a","payload":{"n":1},"cmd":"b","payload":{"n":2}})");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call.value().command, "b");
  EXPECT_EQ(std::get<nlohmann::json>(call.value().body), nlohmann::json({{"n", 2}}));

  // Bytes win over a payload; base64 stops at an escaped NUL, as GLib's decoder does.
  auto bytes = parse_call_message(R"({"cmd":"x","payload":{},"bytes":"AAH/\u0000AAH/"})");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes.value().body),
            (std::vector<std::uint8_t>{0x00, 0x01, 0xff}));
}

TEST(GtkTransport, AnswerTextWrapsBodyOrError) {
  EXPECT_EQ(answer_text(InvokeOk{R"({"lines":[]})"}), R"({"ok":{"lines":[]}})");
  // An empty body is carried as null rather than as an empty, invalid ok value.
  EXPECT_EQ(answer_text(InvokeOk{""}), R"({"ok":null})");
  EXPECT_EQ(answer_text(InvokeErr{nlohmann::json("Command x not found")}),
            R"({"err":"Command x not found"})");
  EXPECT_EQ(answer_text(InvokeErr{nlohmann::json({{"code", 1}})}), R"({"err":{"code":1}})");
  // Invalid UTF-8 in an error text must not throw out of the transport.
  EXPECT_NO_THROW((void)answer_text(InvokeErr{nlohmann::json(std::string("bad \xff byte"))}));
}

// A body with few characters past ASCII is carried with them escaped, reading
// back as the same JSON; one that is mostly non-ASCII, or not UTF-8, as it is.
TEST(GtkTransport, AnswerTextEscapesAFewNonAsciiCharactersAsTheSameJson) {
  // 64 ASCII bytes of padding make each body mostly ASCII, the case in which non-ASCII characters
  // are escaped.
  const std::string padding(64, 'x');
  struct Case {
    std::string body;
    std::string carried;
  };
  const std::vector<Case> cases{
      {"{\"a\":\"" + padding + "12\xe2\x82\xac\"}", "{\"a\":\"" + padding + "12\\u20ac\"}"},
      {"[\"" + padding + "\xc3\xa9\\\"\"]", "[\"" + padding + "\\u00e9\\\"\"]"},
      {"[\"" + padding + "\xf0\x9f\x98\x80\"]", "[\"" + padding + "\\ud83d\\ude00\"]"},
      {"[\"" + padding + "\xef\xbf\xbf\xc2\x80\xdf\xbf\"]",
       "[\"" + padding + "\\uffff\\u0080\\u07ff\"]"},
      {"[\"" + padding + "\xf4\x8f\xbf\xbf\"]", "[\"" + padding + "\\udbff\\udfff\"]"},
      // Mostly non-ASCII: escapes would make it larger than the two-byte string.
      {"[\"\xe2\x82\xac\xe2\x82\xac\"]", "[\"\xe2\x82\xac\xe2\x82\xac\"]"},
      // Not UTF-8 (a lone continuation byte, an overlong form, a surrogate, a cut sequence): as it
      // is.
      {"[\"" + padding + "\x80\"]", "[\"" + padding + "\x80\"]"},
      {"[\"" + padding + "\xc0\xaf\"]", "[\"" + padding + "\xc0\xaf\"]"},
      {"[\"" + padding + "\xed\xa0\x80\"]", "[\"" + padding + "\xed\xa0\x80\"]"},
      {"[\"" + padding + "\"]\xe2\x82", "[\"" + padding + "\"]\xe2\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto text = answer_text(InvokeOk{c.body});
    EXPECT_EQ(text, "{\"ok\":" + c.carried + "}");
    // Only bodies that are valid JSON can be checked for reading back the same; the bodies that
    // are not UTF-8, and the one with bytes after the array, are checked only as text.
    if (nlohmann::json::accept(c.body)) {
      EXPECT_EQ(nlohmann::json::parse(text).at("ok"), nlohmann::json::parse(c.body));
    }
  }
}

// Runs the default main context on this thread, as the backend does, until done() holds.
class GtkMainLoop : public ::testing::Test {
 protected:
  // Acquiring the default context makes this thread its owner for the test, as the backend's main
  // thread is.
  void SetUp() override { ASSERT_TRUE(g_main_context_acquire(g_main_context_default())); }
  void TearDown() override { g_main_context_release(g_main_context_default()); }
  template <typename Done>
  static void spin_until(Done done) {
    // The five-second deadline makes a failing test end instead of spinning forever.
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
  std::thread worker(
      [responder = std::move(responder)]() mutable { responder.resolve("\"contents\""); });
  worker.join();
  // After join the answer has been given but not finished; finishing waits for the main context to
  // run.
  EXPECT_FALSE(finished) << "the answer must wait for the main loop";
  spin_until([&] { return finished.has_value(); });
  ASSERT_TRUE(finished);
  EXPECT_EQ(*finished, R"({"ok":"contents"})");
  EXPECT_EQ(finished_on, std::this_thread::get_id());
}

// The finishing step holds the page's reply and its script context, which only
// the main thread may release: never the answering thread, however the two interleave.
TEST_F(GtkMainLoop, FinishingStepIsReleasedOnTheMainThread) {
  // The destructor counts any destruction of a Holder off the main thread. A Holder captured in
  // each finishing callback therefore reports where that callback was released.
  struct Holder {
    std::atomic<int>* off_main;
    std::thread::id main;
    ~Holder() {
      if (std::this_thread::get_id() != main) {
        ++*off_main;
      }
    }
  };
  constexpr int answers = 400;
  std::atomic<int> off_main{0};
  int finished = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < answers; ++i) {
    // Each responder gets its own shared Holder, so all 400 releases are counted.
    auto holder = std::make_shared<Holder>(Holder{&off_main, std::this_thread::get_id()});
    auto responder = main_loop_responder(
        "plugin:fs|read_file", [holder = std::move(holder), &finished](std::string) { ++finished; });
    workers.emplace_back(
        [responder = std::move(responder)]() mutable { responder.resolve("\"bytes\""); });
    // The main loop runs busily while the answers come, as it does with a page open.
    for (int spin = 0; spin < 50; ++spin) {
      g_main_context_iteration(nullptr, FALSE);
    }
  }
  for (auto& worker : workers) worker.join();
  spin_until([&] { return finished == answers; });
  EXPECT_EQ(finished, answers);
  // Every finishing callback ran, and none was released on a worker thread.
  EXPECT_EQ(off_main.load(), 0);
}

TEST_F(GtkMainLoop, AnswerOnTheMainThreadFinishesAtOnceAndOnlyOnce) {
  int calls = 0;
  std::string text;
  auto responder = main_loop_responder("evaluate_notebook", [&](std::string answer) {
    ++calls;
    text = std::move(answer);
  });
  // On the main thread the answer finishes during resolve; the later reject must be ignored,
  // leaving one call.
  responder.resolve(R"({"lines":[]})");
  responder.reject(std::string_view("second answer"));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, R"({"ok":{"lines":[]}})");
}

TEST_F(GtkMainLoop, DroppedResponderStillAnswersThePage) {
  std::optional<std::string> finished;
  {
    auto responder = main_loop_responder("plugin:dialog|open",
                                         [&](std::string text) { finished = std::move(text); });
    // The responder is destroyed unanswered on the worker, and the page must still receive an err
    // answer through the main loop.
    std::thread worker([dropped = std::move(responder)] {});
    worker.join();
  }
  spin_until([&] { return finished.has_value(); });
  ASSERT_TRUE(finished);
  EXPECT_EQ(*finished, R"({"err":"Command plugin:dialog|open ended without an answer"})");
}

// Each late answer is given once, to the number it was kept under; numbers are not reused,
// so a page that asks again, or for one a new page forgot, gets none.
TEST(GtkLateAnswers, EachKeptAnswerIsTakenOnceByItsNumber) {
  LateAnswers late;
  const auto first = late.keep(R"({"ok":1})");
  const auto second = late.keep(R"({"ok":2})");
  const auto forgotten = late.keep(R"({"ok":3})");
  // take returns the kept text once, for the right number.
  EXPECT_EQ(late.take(second), std::optional<std::string>(R"({"ok":2})"));
  late.forget_all();
  const auto after = late.keep(R"({"ok":4})");
  // Four distinct numbers show that forget_all does not restart the numbering.
  const std::set<std::uint64_t> numbers{first, second, forgotten, after};
  EXPECT_EQ(numbers.size(), 4u);
  struct Case {
    std::uint64_t id;
    std::optional<std::string> text;
  };
  // Taken, forgotten and never-issued numbers all give nothing; the number kept after forget_all
  // gives its text once.
  for (const auto& [id, text] : std::vector<Case>{{second, std::nullopt},
                                                  {first, std::nullopt},
                                                  {forgotten, std::nullopt},
                                                  {after, R"({"ok":4})"},
                                                  {after, std::nullopt},
                                                  {after + 1, std::nullopt}}) {
    EXPECT_EQ(late.take(id), text) << id;
  }
  EXPECT_EQ(late_answer_notice(after), "{\"late\":" + std::to_string(after) + "}");
}

TEST(GtkCoreScript, CarriesLabelsAsJsonAndDefinesTheProtocol) {
  // A label containing a quote checks that labels are embedded as escaped JSON, not pasted raw.
  const auto script = core_script("main", "we\"ird");
  EXPECT_NE(
      script.find(
          R"({"currentWebview":{"label":"we\"ird","windowLabel":"main"},"currentWindow":{"label":"main"}})"),
      std::string::npos);
  for (const char* name : {"invoke", "transformCallback", "unregisterCallback", "runCallback",
                           "isZenvel", "__ZENVEL_INTERNALS__", "messageHandlers.zenvel"}) {
    EXPECT_NE(script.find(name), std::string::npos) << name;
  }
  // The page asks for a late answer with the key the host answers itself.
  EXPECT_NE(script.find(", \"" + std::string(late_answer_command) + "\");"), std::string::npos);
  // The callback call is guarded so it does nothing on a page where the internals object is
  // missing.
  EXPECT_EQ(
      run_callback_script(42, R"({"id":"copy"})"),
      R"(window.__ZENVEL_INTERNALS__ && window.__ZENVEL_INTERNALS__.runCallback(42, {"id":"copy"});)");
}

}  // namespace
}  // namespace zenvel::gtk
