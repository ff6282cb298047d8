// quillsum-invoke as another program talks to it: over pipes, one request at
// a time, reading each answer while the input is still open.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

extern char** environ;

namespace {

using nlohmann::json;

// The driver started with its standard input and output on pipes.
class Driver {
 public:
  Driver() {
    std::signal(SIGPIPE, SIG_IGN);
    std::array<int, 2> input{};
    std::array<int, 2> output{};
    if (pipe(input.data()) != 0 || pipe(output.data()) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    char* argv[] = {const_cast<char*>(QUILLSUM_INVOKE_PATH), nullptr};
    if (posix_spawn(&pid_, QUILLSUM_INVOKE_PATH, &actions, nullptr, argv, environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    to_driver_ = input[1];
    from_driver_ = output[0];
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  ~Driver() {
    close_input();
    if (from_driver_ >= 0) {
      close(from_driver_);
    }
    if (pid_ > 0) {
      wait_for_exit();
    }
  }

  bool started() const { return pid_ > 0; }

  bool send(const std::string& line) {
    const std::string text = line + "\n";
    return write(to_driver_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // The next line the driver writes, or nothing when it writes none within
  // the wait or closes its output.
  std::optional<std::string> next_line() {
    for (;;) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd ready{from_driver_, POLLIN, 0};
      if (poll(&ready, 1, 20'000) != 1) {
        return std::nullopt;
      }
      std::array<char, 4096> chunk{};
      const ssize_t got = read(from_driver_, chunk.data(), chunk.size());
      if (got <= 0) {
        return std::nullopt;
      }
      pending_.append(chunk.data(), static_cast<std::size_t>(got));
    }
  }

  void close_input() {
    if (to_driver_ >= 0) {
      close(to_driver_);
      to_driver_ = -1;
    }
  }

  // The exit status, once the driver has ended.
  int wait_for_exit() {
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      return -1;
    }
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int to_driver_ = -1;
  int from_driver_ = -1;
  std::string pending_;
};

json evaluate(const std::string& document) {
  return json{{"cmd", "evaluate_notebook"}, {"args", {{"document", document}}}};
}

TEST(InvokeDriver, AnswersEachCallWhileItsInputStaysOpen) {
  Driver driver;
  ASSERT_TRUE(driver.started());

  ASSERT_TRUE(driver.send(evaluate("x = 2\nx * 3").dump()));
  const auto first = driver.next_line();
  ASSERT_TRUE(first.has_value()) << "no answer before the input closed";
  const json answer = json::parse(*first);
  ASSERT_TRUE(answer.contains("ok")) << *first;
  EXPECT_EQ(answer["ok"]["lines"][1]["resultText"], "6");

  ASSERT_TRUE(driver.send("{not json"));
  EXPECT_EQ(driver.next_line(), R"({"error":"not a JSON object"})");

  // The calls after an unreadable line are answered as before.
  ASSERT_TRUE(driver.send(json{{"cmd", "other"}}.dump()));
  EXPECT_EQ(driver.next_line(), R"({"handled":false})");

  driver.close_input();
  EXPECT_EQ(driver.next_line(), std::nullopt);
  // An unreadable line still fails the run as a whole.
  EXPECT_EQ(driver.wait_for_exit(), 1);
}

TEST(InvokeDriver, EveryUnreadableLineHasItsOwnErrorLine) {
  struct Case {
    std::string line;
    std::string answer;
  };
  const Case cases[] = {
      {"[1, 2]", R"({"error":"not a JSON object"})"},
      {R"({"args": {}})", R"({"error":"no \"cmd\" text"})"},
      {R"({"cmd": 7})", R"({"error":"no \"cmd\" text"})"},
      {R"({"cmd": "evaluate_notebook", "bytes": 1})", R"({"error":"\"bytes\" is not a text"})"},
  };
  Driver driver;
  ASSERT_TRUE(driver.started());
  for (const auto& c : cases) {
    ASSERT_TRUE(driver.send(c.line));
    EXPECT_EQ(driver.next_line(), c.answer) << c.line;
  }
  // A blank line is no call and gets no answer: the next answer is the next call's.
  ASSERT_TRUE(driver.send("  "));
  ASSERT_TRUE(driver.send(evaluate("1").dump()));
  const auto answer = driver.next_line();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(json::parse(*answer)["ok"]["lines"][0]["resultText"], "1");
}

}  // namespace
