#include "call_reader.h"

#include <glib.h>
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace zenvel::gtk {
namespace {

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

// The UTF-16 code unit of the four hex digits at text[at], if they are four.
std::optional<std::uint16_t> hex_unit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size())
    return std::nullopt;
  std::uint16_t unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unit = static_cast<std::uint16_t>(unit << 4);
    if (c >= '0' && c <= '9')
      unit = static_cast<std::uint16_t>(unit | (c - '0'));
    else if (c >= 'a' && c <= 'f')
      unit = static_cast<std::uint16_t>(unit | (c - 'a' + 10));
    else if (c >= 'A' && c <= 'F')
      unit = static_cast<std::uint16_t>(unit | (c - 'A' + 10));
    else
      return std::nullopt;
  }
  return unit;
}

bool is_high_surrogate(std::uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether a \u escape of a low surrogate starts at text[at].
bool low_surrogate_escape_at(std::string_view text, std::size_t at) {
  if (at + 2 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
    return false;
  const auto unit = hex_unit(text, at + 2);
  return unit && is_low_surrogate(*unit);
}

Result<CallMessage> read_repaired_call_slowly(std::string_view text) {
  // nlohmann's reading ends at a NUL byte and would take whatever came before
  // it; JSON text never holds one.
  if (text.find('\0') != std::string_view::npos)
    return Error{"invalid call: the text is not JSON"};
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded())
    return Error{"invalid call: the text is not JSON"};
  if (!message.is_object())
    return Error{"invalid call: not a JSON object"};
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return Error{"invalid call: no command name"};
  CallMessage call{cmd->get<std::string>(), nlohmann::json::object()};
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string())
      return Error{"invalid call: bytes are not base64 text"};
    call.body = decode_base64(bytes->get_ref<const std::string&>());
  } else if (auto payload = message.find("payload"); payload != message.end()) {
    call.body = std::move(*payload);
  }
  return call;
}

}  // namespace

std::optional<std::string> replace_lone_surrogates(std::string_view text) {
  std::optional<std::string> repaired;
  // A backslash outside a string is not JSON either way, so every one is read
  // as the start of an escape: an escaped backslash is passed over whole.
  for (auto at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    if (at + 1 >= text.size())
      break;
    if (text[at + 1] != 'u') {
      at += 2;
      continue;
    }
    const auto unit = hex_unit(text, at + 2);
    if (!unit) {
      at += 2;
      continue;
    }
    if (is_high_surrogate(*unit) && low_surrogate_escape_at(text, at + 6)) {
      at += 12;
      continue;
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      if (!repaired)
        repaired.emplace(text);
      repaired->replace(at + 2, 4, "fffd");
    }
    at += 6;
  }
  return repaired;
}

// nlohmann's reading of the same text: the reference for every case the fast
// reading leaves to it (its errors, integers past 64 bits, a leading BOM, "-0").
Result<CallMessage> parse_call_slowly(std::string_view text) {
  const auto repaired = replace_lone_surrogates(text);
  return read_repaired_call_slowly(repaired ? std::string_view(*repaired) : text);
}

struct CallReader::Parser {
  simdjson::dom::parser dom;
};

CallReader::CallReader() : parser_(std::make_unique<Parser>()) {}
CallReader::~CallReader() = default;

std::size_t CallReader::kept_capacity() const {
  return parser_->dom.capacity();
}

Result<CallMessage> CallReader::read(std::string_view text, const std::function<void()>& release) {
  const bool large = text.size() > kept_call_bytes;
  auto call = read_kept(text, release);
  // The values are copies by now: nothing refers to the parser's buffers.
  if (large) {
    parser_ = std::make_unique<Parser>();
  }
  return call;
}

Result<CallMessage> CallReader::read_kept(std::string_view text,
                                          const std::function<void()>& release) {
  simdjson::dom::element root;
  std::optional<std::string> repaired;
  if (parser_->dom.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) {
    // simdjson refuses unpaired surrogates: the text is looked at for them only
    // then, and read again with them replaced; the copy stands in for it from here.
    repaired = replace_lone_surrogates(text);
    if (repaired)
      text = *repaired;
    if (!repaired || parser_->dom.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS)
      return read_repaired_call_slowly(text);
  }
  // The DOM holds copies of the strings; text is needed further only to settle a
  // "-0", and the page's text not at all once a repaired copy stands in for it.
  const bool may_hold_negative_zero = has_negative_zero(text);
  if (release && (repaired || !may_hold_negative_zero))
    release();
  simdjson::dom::object message;
  if (root.get_object().get(message) != simdjson::SUCCESS)
    return Error{"invalid call: not a JSON object"};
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
    return Error{"invalid call: no command name"};
  CallMessage call{std::string(command), nlohmann::json::object()};
  if (bytes) {
    std::string_view encoded;
    if (bytes->get_string().get(encoded) != simdjson::SUCCESS) {
      return Error{"invalid call: bytes are not base64 text"};
    }
    call.body = decode_base64(encoded);
  } else if (payload) {
    bool saw_zero = false;
    auto body = to_json(*payload, saw_zero);
    if (saw_zero && may_hold_negative_zero)
      return read_repaired_call_slowly(text);
    call.body = std::move(body);
  }
  return call;
}

Result<CallMessage> parse_call_message(std::string_view text) {
  return CallReader().read(text);
}

}  // namespace zenvel::gtk
