#include "fs_plugin.h"

#include <zenvel/app.h>
#include <zenvel/plugins.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "plugins/service_args.h"

namespace zenvel::fs {
namespace {

Error forbidden(std::string_view path) {
  std::string text = "forbidden path: ";
  text.append(path);
  return Error{std::move(text)};
}

Result<std::filesystem::path> resolve_in_scope(const FsScope& scope, std::string_view path) {
  // The system would stop reading the path at the NUL, past the scope's check.
  if (path.find('\0') != std::string_view::npos)
    return Error{"invalid path: it holds a NUL character"};
  auto resolved = resolve_path(path);
  if (!resolved) {
    // Outside the scope the page learns nothing, not even whether a path exists.
    if (!scope.allowed(std::filesystem::path(path)))
      return forbidden(path);
    return resolved;
  }
  if (!scope.allowed(resolved.value()))
    return forbidden(path);
  return resolved;
}

// How long a read or write may take before the page is told it failed; the
// work is then left to finish on its own, so no worker waits on it for good.
constexpr std::chrono::seconds file_work_limit{20};

std::string no_answer_text(std::string_view action, std::string_view path) {
  std::string text = "failed to ";
  text.append(action).append(" ").append(path).append(": the file system did not answer within ");
  text.append(std::to_string(file_work_limit.count())).append(" s");
  return text;
}

class FsPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "fs"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    auto scope = FsScope::from_granted(app.granted_scope(name()), app.path_variables());
    if (!scope)
      return Error{"invalid fs scope: " + scope.error().message};
    scope_ = std::move(scope).value();
    return {};
  }

  bool handle(Invoke& call) override {
    if (call.command == "read_text_file")
      return read(call);
    if (call.command == "write_text_file")
      return write(call);
    return false;
  }

 private:
  bool read(Invoke& call) {
    auto path = plugins::text_argument(call, "path");
    if (!path) {
      plugins::reject(call.responder, path.error().message);
      return true;
    }
    app_->runtime().spawn([scope = scope_, path = std::move(path).value(),
                           responder = std::move(call.responder)]() mutable {
      auto contents =
          run_with_deadline<std::string>(file_work_limit, no_answer_text("read", path),
                                         [scope, path]() { return read_text_file(scope, path); });
      if (!contents) {
        plugins::reject(responder, contents.error().message);
      } else {
        responder.resolve(plugins::reply_text(nlohmann::json(std::move(contents).value())));
      }
    });
    return true;
  }

  bool write(Invoke& call) {
    auto path = plugins::text_argument(call, "path");
    auto contents = plugins::text_argument(call, "contents");
    for (auto* argument : {&path, &contents}) {
      if (!*argument) {
        plugins::reject(call.responder, argument->error().message);
        return true;
      }
    }
    app_->runtime().spawn([scope = scope_, path = std::move(path).value(),
                           contents = std::move(contents).value(),
                           responder = std::move(call.responder)]() mutable {
      auto written = run_with_deadline<void>(file_work_limit, no_answer_text("write", path),
                                             [scope, path, contents = std::move(contents)]() {
                                               return write_text_file(scope, path, contents);
                                             });
      if (!written) {
        plugins::reject(responder, written.error().message);
      } else {
        responder.resolve("null");
      }
    });
    return true;
  }

  AppHandle* app_ = nullptr;
  // Built from the granted scope once; every call checks its paths against it.
  FsScope scope_;
};

}  // namespace

Result<std::string> read_text_file(const FsScope& scope, std::string_view path) {
  auto resolved = resolve_in_scope(scope, path);
  if (!resolved)
    return resolved.error();
  return read_whole_file(resolved.value());
}

Result<void> write_text_file(const FsScope& scope, std::string_view path, std::string_view contents,
                             const WriteOptions& options) {
  auto resolved = resolve_in_scope(scope, path);
  if (!resolved)
    return resolved.error();
  return write_file_atomically(resolved.value(), contents, options);
}

}  // namespace zenvel::fs

namespace zenvel::plugins {

std::unique_ptr<Plugin> fs() {
  return std::make_unique<zenvel::fs::FsPlugin>();
}

}  // namespace zenvel::plugins
