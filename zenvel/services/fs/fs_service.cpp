#include "fs_service.h"

#include <glib.h>
#include <zenvel/app.h>
#include <zenvel/plugins.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "services/command_table.h"
#include "services/service_args.h"

namespace zenvel::fs {
namespace {

Error forbidden(std::string_view path) {
  std::string text = "forbidden path: ";
  text.append(path);
  return Error{std::move(text), ErrorKind::permission_denied};
}

Result<std::filesystem::path> resolve_in_scope(const FsScope& scope, std::string_view path) {
  // The system would stop reading the path at the NUL, past the scope's check.
  if (path.find('\0') != std::string_view::npos) {
    return Error{"invalid path: it holds a NUL character", ErrorKind::failed};
  }
  auto resolved = resolve_path(path);
  if (!resolved) {
    // Outside the scope the page learns nothing, not even whether a path exists.
    if (!scope.allowed(std::filesystem::path(path))) {
      return forbidden(path);
    }
    return resolved;
  }
  if (!scope.allowed(resolved.value())) {
    return forbidden(path);
  }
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

// The file's bytes as the reply's JSON text: one base64 string, which the page
// turns back into the exact bytes whatever they are.
services::JsonText base64_reply(std::string bytes) {
  std::string reply(2 + (bytes.size() / 3 + 1) * 4 + 4, '\0');
  reply[0] = '"';
  gint state = 0;
  gint save = 0;
  auto* out = reinterpret_cast<gchar*>(reply.data() + 1);
  gsize length = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                      FALSE, out, &state, &save);
  length += g_base64_encode_close(FALSE, out + length, &state, &save);
  reply.resize(1 + length);
  reply.push_back('"');
  return {std::move(reply)};
}

services::JsonText text_reply(std::string contents) {
  return {services::reply_text(nlohmann::json(std::move(contents)))};
}

class FsService final : public services::TableService<FsService> {
 public:
  [[nodiscard]] std::string_view name() const override { return "fs"; }

  Result<void> setup(AppHandle& app) override {
    app_ = &app;
    auto scope = FsScope::from_granted(app.granted_scope(name()), PathVariables{app.home_folder()});
    if (!scope) {
      return Error{"invalid fs scope: " + scope.error().message};
    }
    scope_ = std::move(scope).value();
    return {};
  }

  static std::span<const services::Command<FsService>> commands() {
    static constexpr services::Command<FsService> table[] = {
        {"read_text_file", &FsService::read_text},
        {"read_file", &FsService::read_bytes},
        {"write_text_file", &FsService::write},
    };
    return table;
  }

 private:
  Result<void> read_text(const Invoke& call, services::Reply& reply) {
    return read(call, reply, text_reply);
  }

  Result<void> read_bytes(const Invoke& call, services::Reply& reply) {
    return read(call, reply, base64_reply);
  }

  // Reads on a worker and answers with the contents as `encode` writes them.
  Result<void> read(const Invoke& call, services::Reply& reply,
                    services::JsonText (*encode)(std::string)) {
    auto path = ZENVEL_TRY(services::text_argument(call, "path"));
    app_->runtime().spawn([scope = scope_, path = std::move(path), encode,
                           reply = std::move(reply)]() mutable {
      auto contents =
          run_with_deadline<std::string>(file_work_limit, no_answer_text("read", path),
                                         [scope, path]() { return read_text_file(scope, path); });
      if (!contents) {
        return reply(contents);
      }
      reply(Result<services::JsonText>(encode(std::move(contents).value())));
    });
    return {};
  }

  Result<void> write(const Invoke& call, services::Reply& reply) {
    auto path = ZENVEL_TRY(services::text_argument(call, "path"));
    auto contents = ZENVEL_TRY(services::text_argument(call, "contents"));
    app_->runtime().spawn([scope = scope_, path = std::move(path), contents = std::move(contents),
                           reply = std::move(reply)]() mutable {
      auto written = run_with_deadline<void>(file_work_limit, no_answer_text("write", path),
                                             [scope, path, contents = std::move(contents)]() {
                                               return write_text_file(scope, path, contents);
                                             });
      reply(written);
    });
    return {};
  }

  AppHandle* app_ = nullptr;
  // Built from the granted scope once; every call checks its paths against it.
  FsScope scope_;
};

}  // namespace

Result<std::string> read_text_file(const FsScope& scope, std::string_view path) {
  return read_whole_file(ZENVEL_TRY(resolve_in_scope(scope, path)));
}

Result<void> write_text_file(const FsScope& scope, std::string_view path, std::string_view contents,
                             const WriteOptions& options) {
  return write_file_atomically(ZENVEL_TRY(resolve_in_scope(scope, path)), contents, options);
}

}  // namespace zenvel::fs

namespace zenvel::plugins {

std::unique_ptr<Plugin> fs() {
  return std::make_unique<zenvel::fs::FsService>();
}

}  // namespace zenvel::plugins
