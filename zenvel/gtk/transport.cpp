#include "transport.h"

#include <glib.h>
#include <simdjson.h>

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
    auto shared = std::make_shared<std::function<void(std::string)>>(std::move(finish));
    post_to_main_loop([shared, text = std::move(text)]() mutable { (*shared)(std::move(text)); });
  }

 private:
  std::string command_;
  std::function<void(std::string)> finish_;
};

// Decodes as g_base64_decode does, which stops at the first NUL.
std::vector<std::uint8_t> decode_base64(std::string_view encoded) {
  encoded = encoded.substr(0, encoded.find('\0'));
  std::vector<std::uint8_t> bytes(encoded.size() / 4 * 3 + 3);
  gint state = 0;
  guint save = 0;
  bytes.resize(g_base64_decode_step(encoded.data(), encoded.size(), bytes.data(), &state, &save));
  return bytes;
}

// The value nlohmann would read, with one gap: simdjson reads "0" and "-0" as
// the same int64, nlohmann as unsigned and signed. saw_zero flags any 0 read.
nlohmann::json to_json(simdjson::dom::element value, bool& saw_zero) {
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::ARRAY: {
      auto array = value.get_array().value_unsafe();
      nlohmann::json out = nlohmann::json::array();
      auto& items = out.get_ref<nlohmann::json::array_t&>();
      items.reserve(array.size());
      for (auto item : array) items.push_back(to_json(item, saw_zero));
      return out;
    }
    case Type::OBJECT: {
      nlohmann::json out = nlohmann::json::object();
      auto& fields = out.get_ref<nlohmann::json::object_t&>();
      const auto object = value.get_object().value_unsafe();
      for (auto field : object) {
        fields.insert_or_assign(std::string(field.key), to_json(field.value, saw_zero));
      }
      return out;
    }
    case Type::STRING:
      return std::string(value.get_string().value_unsafe());
    case Type::INT64: {
      const std::int64_t number = value.get_int64().value_unsafe();
      if (number < 0)
        return number;
      saw_zero = saw_zero || number == 0;
      return static_cast<std::uint64_t>(number);
    }
    case Type::UINT64:
      return value.get_uint64().value_unsafe();
    case Type::DOUBLE:
      return value.get_double().value_unsafe();
    case Type::BOOL:
      return value.get_bool().value_unsafe();
    case Type::NULL_VALUE:
      break;
  }
  return nullptr;
}

// Whether text may hold the integer "-0" (a "-0" no digit, point or exponent
// follows); strings can give false alarms, which only cost the slow reading.
bool has_negative_zero(std::string_view text) {
  for (auto at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
    if (at + 2 == text.size())
      return true;
    const char next = text[at + 2];
    if ((next < '0' || next > '9') && next != '.' && next != 'e' && next != 'E')
      return true;
  }
  return false;
}

// nlohmann's reading of the same text: the reference for every case the fast
// reading leaves to it (its errors, integers past 64 bits, a leading BOM, "-0").
std::variant<CallMessage, std::string> parse_call_slowly(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object())
    return std::string("invalid call: not a JSON object");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return std::string("invalid call: no command name");
  CallMessage call{cmd->get<std::string>(), nlohmann::json::object()};
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string())
      return std::string("invalid call: bytes are not base64 text");
    call.body = decode_base64(bytes->get_ref<const std::string&>());
  } else if (auto payload = message.find("payload"); payload != message.end()) {
    call.body = std::move(*payload);
  }
  return call;
}

}  // namespace

struct CallReader::Parser {
  simdjson::dom::parser dom;
};

CallReader::CallReader() : parser_(std::make_unique<Parser>()) {}
CallReader::~CallReader() = default;

std::variant<CallMessage, std::string> CallReader::read(std::string_view text,
                                                        const std::function<void()>& release) {
  simdjson::dom::element root;
  if (parser_->dom.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS)
    return parse_call_slowly(text);
  // The DOM holds copies of the strings; text is needed further only to settle a "-0".
  const bool may_hold_negative_zero = has_negative_zero(text);
  if (release && !may_hold_negative_zero)
    release();
  simdjson::dom::object message;
  if (root.get_object().get(message) != simdjson::SUCCESS)
    return std::string("invalid call: not a JSON object");
  // The last of a repeated key counts, as nlohmann's reading has it.
  std::optional<simdjson::dom::element> cmd, bytes, payload;
  for (auto field : message) {
    if (field.key == "cmd")
      cmd = field.value;
    else if (field.key == "bytes")
      bytes = field.value;
    else if (field.key == "payload")
      payload = field.value;
  }
  std::string_view command;
  if (!cmd || cmd->get_string().get(command) != simdjson::SUCCESS)
    return std::string("invalid call: no command name");
  CallMessage call{std::string(command), nlohmann::json::object()};
  if (bytes) {
    std::string_view encoded;
    if (bytes->get_string().get(encoded) != simdjson::SUCCESS) {
      return std::string("invalid call: bytes are not base64 text");
    }
    call.body = decode_base64(encoded);
  } else if (payload) {
    bool saw_zero = false;
    auto body = to_json(*payload, saw_zero);
    if (saw_zero && may_hold_negative_zero)
      return parse_call_slowly(text);
    call.body = std::move(body);
  }
  return call;
}

std::variant<CallMessage, std::string> parse_call_message(std::string_view text) {
  return CallReader().read(text);
}

namespace {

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
