#include "command_bridge.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#include "lib.h"

namespace quillsum {

namespace {

using nlohmann::json;
using notebook::DecimalSeparator;
using notebook::NotebookResultFormat;
using notebook::RoundingMode;
using notebook::ThousandSeparator;

std::string dump_value(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// How a fault names the value it met.
std::string describe_value(const json& value) {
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

template <typename Enum>
ReadResult<Enum> read_enum(const json& value, ReadResult<Enum> (*from_name)(std::string_view)) {
  if (value.is_string()) {
    return from_name(value.get_ref<const json::string_t&>());
  }
  if (value.is_object()) {
    if (value.size() != 1) {
      return invalid_value("map with " + std::to_string(value.size()) + " entries",
                           "map with a single key");
    }
    const auto entry = value.begin();
    auto variant = from_name(entry.key());
    if (std::holds_alternative<ReadFault>(variant)) {
      return variant;
    }
    if (!entry.value().is_null()) {
      return invalid_type(entry.value(), "unit variant");
    }
    return variant;
  }
  return invalid_type(value, "string or map");
}

// Keeps the first fault; the reading goes on only while there is none.
template <typename T, typename Field>
bool read_field(const json& value, ReadResult<T> (*reader)(const json&), Field& field,
                std::optional<ReadFault>& fault) {
  auto result = reader(value);
  if (auto* bad = std::get_if<ReadFault>(&result)) {
    fault = std::move(*bad);
    return false;
  }
  field = std::get<T>(result);
  return true;
}

ReadResult<std::optional<NotebookResultFormat>> read_format_object(const json& object) {
  NotebookResultFormat format;
  std::optional<ReadFault> fault;
  // The object's keys come in bytewise order, each once with its last value.
  for (const auto& [key, value] : object.items()) {
    bool ok = true;
    if (key == "maximumFractionDigits") {
      ok = read_field(value, &read_u32, format.maximum_fraction_digits, fault);
    } else if (key == "roundingMode") {
      ok = read_field(value, &read_rounding_mode, format.rounding_mode, fault);
    } else if (key == "thousandSeparator") {
      ok = read_field(value, &read_thousand_separator, format.thousand_separator, fault);
    } else if (key == "decimalSeparator") {
      ok = read_field(value, &read_decimal_separator, format.decimal_separator, fault);
    }
    if (!ok) {
      return std::move(*fault);
    }
  }
  return format;
}

ReadResult<std::optional<NotebookResultFormat>> read_format_array(const json& array) {
  NotebookResultFormat format;
  std::optional<ReadFault> fault;
  const std::size_t count = array.size();
  bool ok = true;
  if (ok && count > 0)
    ok = read_field(array[0], &read_u32, format.maximum_fraction_digits, fault);
  if (ok && count > 1)
    ok = read_field(array[1], &read_rounding_mode, format.rounding_mode, fault);
  if (ok && count > 2) {
    ok = read_field(array[2], &read_thousand_separator, format.thousand_separator, fault);
  }
  if (ok && count > 3) {
    ok = read_field(array[3], &read_decimal_separator, format.decimal_separator, fault);
  }
  if (!ok) {
    return std::move(*fault);
  }
  if (count > 4) {
    return ReadFault{"invalid length " + std::to_string(count) +
                     ", expected fewer elements in array"};
  }
  return format;
}

std::string argument_error(std::string_view key, const ReadFault& fault) {
  return zenvel::invalid_argument_text(evaluate_notebook_command, key, fault.description);
}

void write_u64(ReplyBuffer& out, std::uint64_t value) {
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void write_optional_string(ReplyBuffer& out, const std::optional<std::string>& text) {
  if (text) {
    write_json_string(out, *text);
  } else {
    out.append("null");
  }
}

// 0: copied as it is; 1: the short escapes; 2: \u00XX.
constexpr std::array<std::uint8_t, 256> escape_table = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    table[c] = 2;
  }
  for (const char c : {'\b', '\f', '\n', '\r', '\t', '"', '\\'}) {
    table[static_cast<unsigned char>(c)] = 1;
  }
  return table;
}();

// Whether any of the eight bytes of the word needs an escape: a control
// character, the quotation mark or the reverse solidus. The tests find the
// presence of such a byte exactly, not its place.
constexpr bool word_needs_escape(std::uint64_t word) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t highs = 0x8080808080808080U;
  const auto has_zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
  const std::uint64_t below_space = (word - ones * 0x20U) & ~word & highs;
  return (below_space | has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\'))) !=
         0;
}

// Most text needs no escape: passes over it eight bytes at a time and gives
// the index of the first word that holds a byte to escape.
std::size_t skip_plain_words(std::string_view text, std::size_t i) noexcept {
  while (text.size() - i >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word_needs_escape(word)) {
      break;
    }
    i += 8;
  }
  return i;
}

std::size_t json_string_size(std::string_view text) noexcept {
  std::size_t size = text.size() + 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = skip_plain_words(text, i);
    if (i == text.size()) {
      break;
    }
    const std::uint8_t escape = escape_table[static_cast<unsigned char>(text[i])];
    size += escape == 0 ? 0 : escape == 1 ? 1 : 5;
  }
  return size;
}

std::size_t optional_string_size(const std::optional<std::string>& text) noexcept {
  return text ? json_string_size(*text) : 4;
}

std::size_t u64_size(std::uint64_t value) noexcept {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

std::size_t names_size(const notebook::VariableNames& names) noexcept {
  std::size_t size = 2 + (names.empty() ? 0 : names.size() - 1);
  for (const auto& name : names) {
    size += json_string_size(name);
  }
  return size;
}

template <typename Out>
void write_escaped(Out& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = skip_plain_words(text, i);
    if (i == text.size()) {
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    const std::uint8_t escape = escape_table[c];
    if (escape == 0) {
      continue;
    }
    out.append(text.substr(run, i - run));
    run = i + 1;
    if (escape == 1) {
      char short_form = 0;
      switch (c) {
        case '\b':
          short_form = 'b';
          break;
        case '\f':
          short_form = 'f';
          break;
        case '\n':
          short_form = 'n';
          break;
        case '\r':
          short_form = 'r';
          break;
        case '\t':
          short_form = 't';
          break;
        default:
          short_form = static_cast<char>(c);
          break;
      }
      const char pair[2] = {'\\', short_form};
      out.append(std::string_view(pair, 2));
    } else {
      const char unicode[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
      out.append(std::string_view(unicode, 6));
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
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

std::variant<EvaluateRequest, std::string> decode_evaluate_request(const zenvel::InvokeBody& body) {
  const auto* arguments = std::get_if<json>(&body);
  if (arguments == nullptr) {
    return zenvel::bytes_payload_text(evaluate_notebook_command, "document");
  }
  if (!arguments->is_object()) {
    return zenvel::missing_key_text(evaluate_notebook_command, "document");
  }

  EvaluateRequest request;
  const auto document = arguments->find("document");
  if (document == arguments->end()) {
    return zenvel::missing_key_text(evaluate_notebook_command, "document");
  }
  if (!document->is_string()) {
    return argument_error("document", invalid_type(*document, "a string"));
  }
  request.document = document->get_ref<const json::string_t&>();

  const auto index = arguments->find("activeLineIndex");
  if (index != arguments->end() && !index->is_null()) {
    auto read = read_u32(*index);
    if (auto* fault = std::get_if<ReadFault>(&read)) {
      return argument_error("activeLineIndex", *fault);
    }
    request.active_line_index = std::get<std::uint32_t>(read);
  }

  const auto format = arguments->find("resultFormat");
  if (format != arguments->end()) {
    auto read = read_result_format(*format);
    if (auto* fault = std::get_if<ReadFault>(&read)) {
      return argument_error("resultFormat", *fault);
    }
    request.result_format = std::get<std::optional<NotebookResultFormat>>(read);
  }
  return request;
}

void write_json_string(std::string& out, std::string_view text) {
  write_escaped(out, text);
}

void write_json_string(ReplyBuffer& out, std::string_view text) {
  write_escaped(out, text);
}

void ReplyBuffer::grow(std::size_t more) {
  text_.resize(std::max(text_.size() * 2, used_ + more));
}

void write_line_kind(ReplyBuffer& out, const notebook::LineKind& kind) {
  out.append(R"({"type":")");
  out.append(notebook::line_kind_name(kind));
  out.push_back('"');
  if (const auto* assignment = std::get_if<notebook::line_kind::Assignment>(&kind)) {
    out.append(R"(,"name":)");
    write_json_string(out, assignment->name);
  }
  out.push_back('}');
}

void write_available_variables(ReplyBuffer& out, const notebook::VariableNames& names) {
  if (names.empty()) {
    out.append("[]");
    return;
  }
  if (names.shares_with(out.last_names)) {
    out.append_written(out.last_names_offset, out.last_names_length);
    return;
  }
  const std::size_t offset = out.size();
  out.push_back('[');
  bool first = true;
  for (const auto& name : names) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    write_json_string(out, name);
  }
  out.push_back(']');
  out.last_names = names;
  out.last_names_offset = offset;
  out.last_names_length = out.size() - offset;
}

void write_line_result(ReplyBuffer& out, const notebook::LineResult& line) {
  out.append(R"({"id":)");
  write_u64(out, line.id);
  out.append(R"(,"lineNumber":)");
  write_u64(out, line.line_number);
  out.append(R"(,"source":)");
  write_json_string(out, line.source);
  out.append(R"(,"kind":)");
  write_line_kind(out, line.kind);
  out.append(R"(,"resultText":)");
  write_optional_string(out, line.result_text);
  out.append(R"(,"message":)");
  write_optional_string(out, line.message);
  out.append(R"(,"availableVariables":)");
  write_available_variables(out, line.available_variables);
  out.push_back('}');
}

namespace {

constexpr std::size_t line_keys_size =
    std::string_view(R"({"id":,"lineNumber":,"source":,"kind":{"type":""},)"
                     R"("resultText":,"message":,"availableVariables":})")
        .size();

}  // namespace

void ReplySizer::add(const notebook::LineResult& line) {
  constexpr std::size_t keys = line_keys_size;
  constexpr std::size_t name_key = std::string_view(R"(,"name":)").size();
  size_ += keys + u64_size(line.id) + u64_size(line.line_number) + json_string_size(line.source) +
           notebook::line_kind_name(line.kind).size() + optional_string_size(line.result_text) +
           optional_string_size(line.message);
  if (const auto* assignment = std::get_if<notebook::line_kind::Assignment>(&line.kind)) {
    size_ += name_key + json_string_size(assignment->name);
  }
  // A list shared with the line before is measured once.
  if (lines_ == 0 || !line.available_variables.shares_with(last_names_)) {
    last_names_ = line.available_variables;
    last_names_size_ = names_size(line.available_variables);
  }
  size_ += last_names_size_;
  ++lines_;
}

std::size_t ReplySizer::size() const noexcept {
  // The opening and closing, and a comma between two lines.
  return std::string_view(R"({"lines":[]})").size() + size_ + (lines_ == 0 ? 0 : lines_ - 1);
}

std::size_t ReplySizer::least_size_with(std::size_t more_lines) const noexcept {
  // Two one-digit numbers, an empty source, the shortest kind name, two nulls.
  constexpr std::size_t least_line = line_keys_size + 1 + 1 + 2 + 5 + 4 + 4;
  const std::size_t names = lines_ == 0 ? 2 : last_names_size_;
  const std::size_t commas = lines_ == 0 && more_lines > 0 ? more_lines - 1 : more_lines;
  return size() + more_lines * (least_line + names) + commas;
}

std::size_t reply_size(const notebook::NotebookEvaluation& evaluation) {
  ReplySizer sizer;
  for (const auto& line : evaluation.lines) {
    sizer.add(line);
  }
  return sizer.size();
}

namespace {

std::string write_evaluation(notebook::NotebookEvaluation&& evaluation, std::size_t size) {
  // One allocation of the exact size: growing a large reply step by step
  // costs a copy and fresh pages at every step (the 100,000-line reply
  // took twice as long when grown from 128 bytes).
  ReplyBuffer out(size);
  out.append(R"({"lines":[)");
  bool first = true;
  for (auto& line : evaluation.lines) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    write_line_result(out, line);
    line = notebook::LineResult{};
  }
  out.append("]}");
  evaluation.lines = {};
  return std::move(out).take();
}

}  // namespace

std::string write_notebook_evaluation(notebook::NotebookEvaluation&& evaluation) {
  const auto size = reply_size(evaluation);
  return write_evaluation(std::move(evaluation), size);
}

bool keep_freed_memory_between_calls() {
  // Blocks up to the largest threshold glibc accepts come from the heap;
  // the heap keeps up to 64 MiB of free memory at its top.
  constexpr int mmap_threshold = 32 * 1024 * 1024;
  constexpr int trim_threshold = 64 * 1024 * 1024;
  const bool mmap_set = mallopt(M_MMAP_THRESHOLD, mmap_threshold) == 1;
  const bool trim_set = mallopt(M_TRIM_THRESHOLD, trim_threshold) == 1;
  return mmap_set && trim_set;
}

std::string reply_too_large_text(std::size_t reply_limit) {
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  const std::string limit = reply_limit >= mebibyte
                                ? std::to_string(reply_limit / mebibyte) + " MiB"
                                : std::to_string(reply_limit) + " bytes";
  return "The notebook is too large to show its results: they would take more than " + limit +
         ", because every line lists all the variables assigned above it. Split the notebook "
         "into smaller ones, or assign fewer variables.";
}

bool handle_invoke(zenvel::Invoke& call, std::size_t reply_limit) {
  if (call.command != evaluate_notebook_command) {
    return false;
  }
  auto decoded = decode_evaluate_request(call.body);
  if (auto* error = std::get_if<std::string>(&decoded)) {
    call.responder.reject(nlohmann::json(std::move(*error)));
    return true;
  }
  auto& request = std::get<EvaluateRequest>(decoded);
  // Measured line by line: the run ends as soon as the lines still to come
  // are sure to carry the reply past the bound.
  const auto& document = request.document;
  std::size_t lines_to_come =
      document.empty()
          ? 0
          : static_cast<std::size_t>(std::count(document.begin(), document.end(), '\n')) + 1;
  ReplySizer sizer;
  bool too_large = false;
  auto evaluation =
      notebook::evaluate_notebook(document, request.active_line_index, request.result_format,
                                  [&](const notebook::LineResult& line) {
                                    sizer.add(line);
                                    --lines_to_come;
                                    too_large = sizer.least_size_with(lines_to_come) > reply_limit;
                                    return !too_large;
                                  });
  if (too_large) {
    call.responder.reject(nlohmann::json(reply_too_large_text(reply_limit)));
    return true;
  }
  call.responder.resolve(write_evaluation(std::move(evaluation), sizer.size()));
  return true;
}

bool handle_invoke(zenvel::Invoke& call) {
  return handle_invoke(call, max_reply_bytes);
}

}  // namespace quillsum
