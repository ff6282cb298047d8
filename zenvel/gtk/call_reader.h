#pragma once

// Reading the call text the page sends, {"cmd": <key>, "payload": <args>} or
// {"cmd": <key>, "bytes": <base64>}: simdjson for speed, nlohmann's reading for
// what the fast path leaves to it, both giving the same value for every text.

#include <zenvel/invoke.h>
#include <zenvel/result.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zenvel::gtk {

struct CallMessage {
  std::string command;
  InvokeBody body;
};

// The page's text can carry unpaired UTF-16 surrogates (pasted text holds them,
// and its JSON encoding writes them as "\ud800"); as the web platform's own
// UTF-8 encoding does, each such escape becomes U+FFFD ("\ufffd", the same six
// characters). Nothing when the text holds none, which is the usual case.
[[nodiscard]] std::optional<std::string> replace_lone_surrogates(std::string_view text);

// Reads a call text, lone surrogates replaced; an error text for anything else,
// one that says whether the text is not JSON at all or not a call.
[[nodiscard]] Result<CallMessage> parse_call_message(std::string_view text);

// The reference reading, nlohmann's alone: what the fast reading must agree with.
[[nodiscard]] Result<CallMessage> parse_call_slowly(std::string_view text);

// parse_call_message for one transport: keeps its buffers from call to call, so
// that a large call does not map fresh memory (which costs more than reading it).
// A call longer than kept_call_bytes is rare (a large file written), and the
// buffers it grew, twice its size and more, are given back after it.
class CallReader {
 public:
  CallReader();
  CallReader(const CallReader&) = delete;
  CallReader& operator=(const CallReader&) = delete;
  ~CallReader();

  // release, when given, is called as soon as text is no longer needed, before
  // the payload's values are built, so they can reuse its memory.
  [[nodiscard]] Result<CallMessage> read(std::string_view text,
                                         const std::function<void()>& release = {});

  // The longest call text whose buffers are kept for the next call.
  static constexpr std::size_t kept_call_bytes = 16 * 1024 * 1024;

  // The length of call text the buffers kept now can read without growing.
  [[nodiscard]] std::size_t kept_capacity() const;

 private:
  [[nodiscard]] Result<CallMessage> read_kept(std::string_view text,
                                              const std::function<void()>& release);

  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace zenvel::gtk
