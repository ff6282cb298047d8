#pragma once

// What the dialog service asks of the windowing backend: native dialogs over
// the calling window, each answered once, on the main thread, after the user
// closed it. Opening one never waits for it.

#include <zenvel/invoke.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zenvel::dialog {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct OpenRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // a folder to start in, or a file to preselect
  bool multiple = false;
  bool directory = false;
};

struct SaveRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // a file name, or a path whose folder to start in
};

enum class MessageKind { info, warning, error };

struct MessageRequest {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  std::string ok_label;
  std::optional<std::string> cancel_label;  // a question when present
  // The confirming answer loses the user's work: a question then has cancel as its default.
  bool destructive = false;
  // Raised by the program and not by the user, who may be typing when it appears.
  bool unprompted = false;
};

class Presenter {
 public:
  virtual ~Presenter() = default;

  // The chosen paths; empty when cancelled.
  virtual void open(const InvokeCaller& caller, OpenRequest request,
                    std::function<void(std::vector<std::string>)> done) = 0;
  // The chosen path; none when cancelled.
  virtual void save(const InvokeCaller& caller, SaveRequest request,
                    std::function<void(std::optional<std::string>)> done) = 0;
  // True when the user chose the ok button.
  virtual void message(const InvokeCaller& caller, MessageRequest request,
                       std::function<void(bool)> done) = 0;
};

}  // namespace zenvel::dialog
