/*
 * Turns the JSON arguments of evaluate_notebook into an EvaluateRequest, and gives for each fault
 * a text that names the argument and the value it met. decode_evaluate_request checks the body's
 * shape, then reads document, activeLineIndex and resultFormat in turn. The last two go through
 * read_u32 and read_result_format, which build ReadFault descriptions with describe_value. A
 * result format is read from an object by key or from an array by position, each field through
 * read_field with read_u32 or one of the enum readers. The enum readers look names up in the
 * notebook's name tables by exact match. The first fault met stops the read and is the one
 * reported.
 */
#include "request_reader.h"

#include <array>
#include <limits>
#include <utility>

namespace quillsum {

namespace {

using nlohmann::json;
using notebook::DecimalSeparator;
using notebook::NotebookResultFormat;
using notebook::RoundingMode;
using notebook::ThousandSeparator;

// Compact, with invalid UTF-8 replaced instead of thrown on, so describing a bad string can itself
// never fail; strings keep their JSON quotes, as in string "3".
std::string dump_value(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// How a fault names the value it met.
std::string describe_value(const json& value) {
  // Scalars show their text so the message names the exact input, e.g. -1 becomes integer `-1` and
  // 2.0 becomes floating point `2.0`; containers are named only by kind.
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + dump_value(value) + "`";
    case json::value_t::number_float:
      return "floating point `" + dump_value(value) + "`";
    case json::value_t::string:
      return "string " + dump_value(value);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unknown value";
}

// Texts take the shape "invalid type: <what was met>, expected <what>", e.g. invalid type: null,
// expected a string.
ReadFault invalid_type(const json& value, std::string_view expected) {
  std::string text = "invalid type: " + describe_value(value) + ", expected ";
  text.append(expected);
  return ReadFault{std::move(text)};
}

ReadFault invalid_value(std::string unexpected, std::string_view expected) {
  std::string text = "invalid value: " + unexpected + ", expected ";
  text.append(expected);
  return ReadFault{std::move(text)};
}

constexpr std::string_view u32_expectation = "an unsigned 32-bit integer";

// A name's position in the table is cast to the enumerator, so the table must list names in the
// enum's declared order from zero. Matching is exact and case-sensitive: "Comma" fails with
// unknown variant `Comma`, expected one of `period`, `comma`.
template <typename Enum, std::size_t N>
ReadResult<Enum> enum_from_name(std::string_view name,
                                const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) {
      return static_cast<Enum>(i);
    }
  }
  std::string text = "unknown variant `";
  text.append(name).append("`, expected one of ");
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) {
      text.append(", ");
    }
    text.append("`").append(names[i]).append("`");
  }
  return ReadFault{std::move(text)};
}

// Accepts a bare name or a one-entry map {name: null}. The name is checked before its value, so
// {"sideways": 1} reports the unknown variant, while {"up": 1} reports invalid type: integer `1`,
// expected unit variant.
template <typename Enum>
ReadResult<Enum> read_enum(const json& value, ReadResult<Enum> (*from_name)(std::string_view)) {
  if (value.is_string()) {
    return from_name(value.get_ref<const json::string_t&>());
  }
  if (value.is_object()) {
    // An empty map and a two-key map both fail here, as map with 0 entries or map with 2 entries.
    if (value.size() != 1) {
      return invalid_value("map with " + std::to_string(value.size()) + " entries",
                           "map with a single key");
    }
    const auto entry = value.begin();
    const Enum variant = QUILLSUM_TRY(from_name(entry.key()));
    if (!entry.value().is_null()) {
      return invalid_type(entry.value(), "unit variant");
    }
    return variant;
  }
  return invalid_type(value, "string or map");
}

// The field as the reader reads the value; left as it was on a fault.
template <typename T, typename Field>
ReadResult<void> read_field(const json& value, ReadResult<T> (*reader)(const json&),
                            Field& field) {
  field = QUILLSUM_TRY(reader(value));
  return {};
}

// Starts from the default format (2 digits, HalfEven, no thousands separator, period) and
// overwrites only fields whose keys appear; unknown keys and keys differing in case are passed
// over.
ReadResult<std::optional<NotebookResultFormat>> read_format_object(const json& object) {
  NotebookResultFormat format;
  // The object's keys come in bytewise order, each once with its last value.
  for (const auto& [key, value] : object.items()) {
    // With that order the first bad field reported is set by key name: decimalSeparator, then
    // maximumFractionDigits, roundingMode, thousandSeparator.
    if (key == "maximumFractionDigits") {
      QUILLSUM_TRY(read_field(value, &read_u32, format.maximum_fraction_digits));
    } else if (key == "roundingMode") {
      QUILLSUM_TRY(read_field(value, &read_rounding_mode, format.rounding_mode));
    } else if (key == "thousandSeparator") {
      QUILLSUM_TRY(read_field(value, &read_thousand_separator, format.thousand_separator));
    } else if (key == "decimalSeparator") {
      QUILLSUM_TRY(read_field(value, &read_decimal_separator, format.decimal_separator));
    }
  }
  return format;
}

// Positional form [digits, roundingMode, thousandSeparator, decimalSeparator]; a shorter array
// keeps the trailing defaults, so [] is the default format and [4] changes only the digits.
ReadResult<std::optional<NotebookResultFormat>> read_format_array(const json& array) {
  NotebookResultFormat format;
  const std::size_t count = array.size();
  if (count > 0) {
    QUILLSUM_TRY(read_field(array[0], &read_u32, format.maximum_fraction_digits));
  }
  if (count > 1) {
    QUILLSUM_TRY(read_field(array[1], &read_rounding_mode, format.rounding_mode));
  }
  if (count > 2) {
    QUILLSUM_TRY(read_field(array[2], &read_thousand_separator, format.thousand_separator));
  }
  if (count > 3) {
    QUILLSUM_TRY(read_field(array[3], &read_decimal_separator, format.decimal_separator));
  }
  // The length is checked only after four elements are read, so [2, 5, "none", "period", "extra"]
  // reports the integer 5, not the length.
  if (count > 4) {
    return ReadFault{"invalid length " + std::to_string(count) +
                     ", expected fewer elements in array"};
  }
  return format;
}

// Gives "invalid args `<key>` for command `evaluate_notebook`: " followed by the fault, as the
// tests check.
std::string argument_error(std::string_view key, const ReadFault& fault) {
  return zenvel::invalid_argument_text(evaluate_notebook_command, key, fault.description);
}

}  // namespace

ReadResult<RoundingMode> rounding_mode_from_name(std::string_view name) {
  return enum_from_name<RoundingMode>(name, notebook::rounding_mode_names);
}

ReadResult<ThousandSeparator> thousand_separator_from_name(std::string_view name) {
  return enum_from_name<ThousandSeparator>(name, notebook::thousand_separator_names);
}

ReadResult<DecimalSeparator> decimal_separator_from_name(std::string_view name) {
  return enum_from_name<DecimalSeparator>(name, notebook::decimal_separator_names);
}

ReadResult<RoundingMode> read_rounding_mode(const json& value) {
  return read_enum<RoundingMode>(value, &rounding_mode_from_name);
}

ReadResult<ThousandSeparator> read_thousand_separator(const json& value) {
  return read_enum<ThousandSeparator>(value, &thousand_separator_from_name);
}

ReadResult<DecimalSeparator> read_decimal_separator(const json& value) {
  return read_enum<DecimalSeparator>(value, &decimal_separator_from_name);
}

// A non-negative parsed integer is held as unsigned and a negative one as signed, so both kinds
// are range-checked. Any float, even 3.0 or 3e0, and any string or boolean is a type fault;
// 4294967295 passes, while 4294967296 and -1 are value faults.
ReadResult<std::uint32_t> read_u32(const json& value) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > max) {
      return invalid_value(describe_value(value), u32_expectation);
    }
    return static_cast<std::uint32_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0 || static_cast<std::uint64_t>(number) > max) {
      return invalid_value(describe_value(value), u32_expectation);
    }
    return static_cast<std::uint32_t>(number);
  }
  return invalid_type(value, u32_expectation);
}

// null gives an absent format, unlike {} or [], which both give the default format itself.
ReadResult<std::optional<NotebookResultFormat>> read_result_format(const json& value) {
  if (value.is_null()) {
    return std::optional<NotebookResultFormat>{};
  }
  if (value.is_object()) {
    return read_format_object(value);
  }
  if (value.is_array()) {
    return read_format_array(value);
  }
  return invalid_type(value, "struct NotebookResultFormat");
}

notebook::Result<EvaluateRequest, std::string> decode_evaluate_request(
    const zenvel::InvokeBody& body) {
  // A byte payload has no keys to read, so it is turned away with the text that names document.
  const auto* arguments = std::get_if<json>(&body);
  if (arguments == nullptr) {
    return zenvel::bytes_payload_text(evaluate_notebook_command, "document");
  }
  // A body that is not an object, such as [], null or a bare string, is reported as lacking
  // document, the first required key.
  if (!arguments->is_object()) {
    return zenvel::missing_key_text(evaluate_notebook_command, "document");
  }

  EvaluateRequest request;
  const auto document = arguments->find("document");
  if (document == arguments->end()) {
    return zenvel::missing_key_text(evaluate_notebook_command, "document");
  }
  // document is read first, so a bad document is reported even when later arguments are bad too.
  if (!document->is_string()) {
    return argument_error("document", invalid_type(*document, "a string"));
  }
  request.document = document->get_ref<const json::string_t&>();

  const auto index = arguments->find("activeLineIndex");
  // An absent key and an explicit null both leave the index unset.
  if (index != arguments->end() && !index->is_null()) {
    auto read = read_u32(*index);
    if (!read) {
      return argument_error("activeLineIndex", read.error());
    }
    request.active_line_index = *read;
  }

  const auto format = arguments->find("resultFormat");
  // Unlike activeLineIndex, a null here goes on to read_result_format, which turns it into an
  // absent format.
  if (format != arguments->end()) {
    auto read = read_result_format(*format);
    if (!read) {
      return argument_error("resultFormat", read.error());
    }
    request.result_format = std::move(read).value();
  }

  // Any value but true leaves the full reply, as for a caller that never heard of the key.
  const auto compact = arguments->find("compactReply");
  request.compact_reply = compact != arguments->end() && compact->is_boolean() && compact->get<bool>();
  return request;
}

}  // namespace quillsum
