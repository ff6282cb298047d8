#pragma once

// Reading a service command's JSON arguments, with the host's standard error texts.

#include <zenvel/invoke.h>
#include <zenvel/resources.h>
#include <zenvel/result.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zenvel::services {

// Finds key in an object value, or null.
inline const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object())
    return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A whole number of at least 0, however the JSON value holds it.
inline std::optional<std::uint64_t> unsigned_value(const nlohmann::json& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// The call's JSON arguments; a bytes payload is an error naming key, the
// argument the command looked for first.
inline Result<const nlohmann::json*> json_arguments(const Invoke& call, std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&call.body);
  if (!json) {
    return Error{bytes_payload_text(call.command, key)};
  }
  return json;
}

// A resource id member that must be there.
inline Result<ResourceId> resource_id(const Invoke& call, const nlohmann::json& args,
                                      std::string_view key = "rid") {
  const auto* value = member(args, key);
  if (!value) {
    return Error{missing_key_text(call.command, key)};
  }
  const auto number = unsigned_value(*value);
  if (!number || *number > UINT32_MAX) {
    return Error{invalid_argument_text(call.command, key, "invalid type: expected a resource id")};
  }
  return static_cast<ResourceId>(*number);
}

// A text member: absent or null gives none; anything but a text is an error.
inline Result<std::optional<std::string>> optional_text(const Invoke& call,
                                                        const nlohmann::json& args,
                                                        std::string_view key) {
  const auto* value = member(args, key);
  if (!value || value->is_null())
    return std::optional<std::string>{};
  if (!value->is_string()) {
    return Error{invalid_argument_text(call.command, key, "invalid type: expected a string")};
  }
  return std::optional<std::string>{value->get<std::string>()};
}

// The system reads a path or an address only up to a NUL, so a text holding one
// would name something other than what the service checked: refused.
inline Result<void> without_nul(const Invoke& call, std::string_view key, std::string_view text) {
  if (text.find('\0') == std::string_view::npos)
    return {};
  return Error{invalid_argument_text(call.command, key, "holds a NUL character")};
}

// A text member that must be there.
inline Result<std::string> text_argument(const Invoke& call, std::string_view key) {
  const nlohmann::json& args = *ZENVEL_TRY(json_arguments(call, key));
  auto text = ZENVEL_TRY(optional_text(call, args, key));
  if (!text) {
    return Error{missing_key_text(call.command, key)};
  }
  return std::move(*text);
}

}  // namespace zenvel::services
