#include "transport.h"

#include <glib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "main_loop.h"

namespace zenvel::gtk {
namespace {

// Owns the finishing step of one call; whoever answers first (or the last owner
// going away unanswered) moves it to the main loop.
class ReplySlot {
 public:
  ReplySlot(std::string command, std::function<void(std::string)> finish)
      : command_(std::move(command)), finish_(std::move(finish)) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot() {
    if (finish_)
      answer(InvokeErr{nlohmann::json("Command " + command_ + " ended without an answer")});
  }

  void answer(const InvokeAnswer& value) {
    auto finish = std::move(finish_);
    finish_ = nullptr;
    if (!finish)
      return;
    auto text = answer_text(value);
    if (on_main_thread()) {
      finish(std::move(text));
      return;
    }
    // The task alone owns the finishing step from here: a copy left on this thread
    // could be the last owner and release the page's reply off the main thread.
    post_to_main_loop([finish = std::move(finish), text = std::move(text)]() mutable {
      finish(std::move(text));
    });
  }

 private:
  std::string command_;
  std::function<void(std::string)> finish_;
};

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

std::uint64_t word_at(std::string_view text, std::size_t at) noexcept {
  std::uint64_t word;
  std::memcpy(&word, text.data() + at, sizeof word);
  return word;
}

std::size_t non_ascii_bytes(std::string_view text) noexcept {
  std::size_t count = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    count += static_cast<std::size_t>(std::popcount(word_at(text, at) & high_bits));
  }
  for (; at < text.size(); ++at) {
    count += static_cast<std::size_t>(static_cast<unsigned char>(text[at]) >> 7);
  }
  return count;
}

// One UTF-8 character at text[at] (not ASCII): its code point and length, or
// a length of 0 when the bytes there are no valid UTF-8.
std::pair<std::uint32_t, std::size_t> decode_utf8(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t point = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07u, least = 0x10000;
  } else {
    return {0, 0};
  }
  if (at + length > text.size())
    return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u)
      return {0, 0};
    point = (point << 6) | (byte(i) & 0x3Fu);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return {0, 0};
  return {point, length};
}

void append_escape(std::string& out, std::uint32_t unit) {
  static constexpr std::string_view hex = "0123456789abcdef";
  const char escape[] = {
      '\\',          'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15],
      hex[unit & 15]};
  out.append(escape, sizeof escape);
}

// Appends JSON text with every non-ASCII character (which JSON holds only
// inside strings) as a \u escape, a surrogate pair past U+FFFF: the same JSON
// value. False when text is not valid UTF-8; out then holds a partial copy.
bool append_as_ascii(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t run = at;
    while (run + 8 <= text.size() && (word_at(text, run) & high_bits) == 0) run += 8;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    out.append(text.data() + at, run - at);
    at = run;
    if (at == text.size())
      break;
    const auto [point, length] = decode_utf8(text, at);
    if (length == 0)
      return false;
    if (point < 0x10000) {
      append_escape(out, point);
    } else {
      append_escape(out, 0xD800 + ((point - 0x10000) >> 10));
      append_escape(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
    }
    at += length;
  }
  return true;
}

}  // namespace

std::string answer_text(const InvokeAnswer& answer) {
  if (const auto* ok = std::get_if<InvokeOk>(&answer)) {
    const std::string_view body = ok->json.empty() ? std::string_view("null") : ok->json;
    constexpr std::string_view opening = "{\"ok\":";
    // A text with a character past ASCII becomes a two-byte string on the page's
    // side, converted slowly and carried at twice the size; escaped, it stays one
    // byte a character. Not where escapes would outweigh that (mostly non-ASCII text).
    const std::size_t wide = non_ascii_bytes(body);
    const bool escape = wide > 0 && wide * 8 <= body.size();
    std::string text;
    text.reserve(opening.size() + body.size() + (escape ? 2 * wide : 0) + 1);
    text.append(opening);
    if (!escape || !append_as_ascii(text, body)) {
      text.resize(opening.size());
      text.append(body);
    }
    text.push_back('}');
    return text;
  }
  const auto& err = std::get<InvokeErr>(answer).error;
  std::string text = "{\"err\":";
  text.append(err.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).push_back('}');
  return text;
}

InvokeResponder main_loop_responder(std::string command, std::function<void(std::string)> finish) {
  auto slot = std::make_shared<ReplySlot>(std::move(command), std::move(finish));
  return InvokeResponder([slot](InvokeAnswer value) { slot->answer(value); });
}

}  // namespace zenvel::gtk
