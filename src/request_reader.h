#pragma once

#include <zenvel/invoke.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "notebook/notebook.h"
#include "notebook/result.h"
#include "notebook/result_format.h"

namespace quillsum {

inline constexpr std::string_view evaluate_notebook_command = "evaluate_notebook";

// Why a JSON value could not be read, as the reader describes it.
struct ReadFault {
  std::string description;
  friend bool operator==(const ReadFault&, const ReadFault&) = default;
};

template <typename T>
using ReadResult = notebook::Result<T, ReadFault>;

ReadResult<notebook::RoundingMode> rounding_mode_from_name(std::string_view name);
ReadResult<notebook::ThousandSeparator> thousand_separator_from_name(std::string_view name);
ReadResult<notebook::DecimalSeparator> decimal_separator_from_name(std::string_view name);

// A name as text, or an object whose one key is the name and whose value is null.
ReadResult<notebook::RoundingMode> read_rounding_mode(const nlohmann::json& value);
ReadResult<notebook::ThousandSeparator> read_thousand_separator(const nlohmann::json& value);
ReadResult<notebook::DecimalSeparator> read_decimal_separator(const nlohmann::json& value);

// An unsigned 32-bit JSON integer; no fraction, no exponent, no text.
ReadResult<std::uint32_t> read_u32(const nlohmann::json& value);

// null gives absent; an object is read by key, an array by position, both
// over the default format.
ReadResult<std::optional<notebook::NotebookResultFormat>> read_result_format(
    const nlohmann::json& value);

// The arguments of evaluate_notebook once decoded.
struct EvaluateRequest {
  std::string document;
  std::optional<std::uint32_t> active_line_index;
  std::optional<notebook::NotebookResultFormat> result_format;
  // The page's shape of the reply, asked for with "compactReply": true.
  bool compact_reply = false;
};

// Reads document, activeLineIndex and resultFormat in that order; at the first
// bad one, the error text that names it.
notebook::Result<EvaluateRequest, std::string> decode_evaluate_request(
    const zenvel::InvokeBody& body);

}  // namespace quillsum
