#include "notebook/notebook.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "notebook/comment.h"
#include "notebook/evaluator.h"
#include "notebook/parser.h"
#include "notebook/running_names.h"
#include "notebook/unicode.h"

namespace quillsum::notebook {

namespace {

// FNV-1a: names are short, and a hash this small is inlined into every
// lookup of a line.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    std::uint64_t hash = 0xcbf29ce484222325U;
    for (const char c : name) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3U;
    }
    return static_cast<std::size_t>(hash);
  }
};

// Variable name to value, matched byte for byte.
using VariableMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

// The scope of one line: "prev", "sum" and "average" laid over the variables.
// The block's aggregates are worked out only when a line names them; they
// are the same whenever they are worked out.
class LineScope final : public Scope {
 public:
  LineScope(const VariableMap& variables, const std::optional<Value>& last_value,
            const RunningBlock& block) noexcept
      : variables_(variables), last_value_(last_value), block_(block) {}

  const Value* lookup(std::string_view name) const noexcept override {
    if (name == prev_name && last_value_) {
      return &*last_value_;
    }
    if (!block_.empty()) {
      if (name == sum_name) {
        return aggregate(sum_, [this] { return block_.sum(); });
      }
      if (name == average_name) {
        return aggregate(average_, [this] { return block_.average(); });
      }
    }
    const auto found = variables_.find(name);
    return found == variables_.end() ? nullptr : &found->second;
  }

  // The failure of a line that names "sum" or "average" while the block's
  // total is out of range: the lookup came back empty, and the evaluator
  // reported the name as undefined.
  bool failed_on_overflow(const EvalError& error) const noexcept {
    const auto* undefined = std::get_if<eval_error::UndefinedName>(&error);
    if (undefined == nullptr) {
      return false;
    }
    return (undefined->name == sum_name && sum_ && sum_->overflow) ||
           (undefined->name == average_name && average_ && average_->overflow);
  }

 private:
  template <typename Compute>
  const Value* aggregate(std::optional<BlockAggregate>& slot, Compute compute) const noexcept {
    if (!slot) {
      slot = compute();
    }
    return slot->value ? &*slot->value : nullptr;
  }

  const VariableMap& variables_;
  const std::optional<Value>& last_value_;
  const RunningBlock& block_;
  mutable std::optional<BlockAggregate> sum_;
  mutable std::optional<BlockAggregate> average_;
};

// The failures of a line that is merely unfinished.
bool is_unfinished_line(const ParseError& error) noexcept {
  if (std::holds_alternative<parse_error::ExpectedExpression>(error) ||
      std::holds_alternative<parse_error::MissingCloseParen>(error)) {
    return true;
  }
  const auto* unexpected = std::get_if<parse_error::UnexpectedToken>(&error);
  return unexpected != nullptr && unexpected->text == "end of input";
}

const Expr& statement_expr(const Statement& statement) noexcept {
  if (const auto* assignment = std::get_if<statement::Assignment>(&statement)) {
    return assignment->expr;
  }
  return std::get<statement::Expression>(statement).expr;
}

// The state carried from one line to the lines below it.
class NotebookRun {
 public:
  NotebookRun(std::optional<std::uint64_t> active_line, const NotebookResultFormat& format)
      : active_line_(active_line),
        format_(format),
        names_(std::make_shared<AssignedNames>()) {}

  // Fills the result in place, where the list holds it; its id, number and
  // source are set.
  void evaluate_line(std::uint64_t index, LineResult& result) {
    result.available_variables = VariableNames(names_, names_->size());
    result.kind = evaluate_code(result.source, active_line_ == index, result);
  }

 private:
  LineKind evaluate_code(std::string_view text, bool being_typed, LineResult& result) {
    // The code in front of the marker, as split_comment cuts it, without
    // copying it: a malformed byte there fails the lexer exactly as the
    // U+FFFD of split_comment's copy would.
    const std::size_t marker = comment_marker_offset(text);
    const std::string_view code = trim_white_space(text.substr(0, marker));
    if (code.empty()) {
      if (marker < text.size()) {
        return line_kind::Comment{};
      }
      block_.clear();
      return line_kind::Empty{};
    }

    ParseLineResult parsed = parse_line(code, parse_buffers_);
    if (!parsed) {
      if (being_typed && is_unfinished_line(parsed.error())) {
        return line_kind::Expression{};
      }
      result.message = parse_error_display(parsed.error());
      return line_kind::Error{};
    }
    const Statement& statement = *parsed;

    EvalResult evaluated = evaluate_statement(statement);
    if (evaluated && !append_value_text(result.result_text.emplace(), *evaluated, format_).ok()) {
      result.result_text.reset();
      evaluated = eval_error::Overflow{};
    }
    if (!evaluated) {
      if (hide_undefined_name_while_typing(evaluated.error(), code, being_typed)) {
        return line_kind::Expression{};
      }
      result.message = eval_error_display(evaluated.error());
      return line_kind::Error{};
    }

    const Value& value = *evaluated;
    last_value_ = value;
    block_.append(value);
    if (const auto* assignment = std::get_if<statement::Assignment>(&statement)) {
      assign(assignment->name, value);
      return line_kind::Assignment{std::string(assignment->name)};
    }
    return line_kind::Expression{};
  }

  // The statement's value in the line's scope; a running total out of range
  // is an overflow rather than the undefined name the lookup made of it.
  EvalResult evaluate_statement(const Statement& statement) {
    const LineScope scope(variables_, last_value_, block_);
    EvalResult evaluated = evaluate_expr(statement_expr(statement), scope, stacks_);
    if (!evaluated && scope.failed_on_overflow(evaluated.error())) {
      return eval_error::Overflow{};
    }
    return evaluated;
  }

  void assign(std::string_view name, const Value& value) {
    if (const auto found = variables_.find(name); found != variables_.end()) {
      found->second = value;
      return;
    }
    variables_.emplace(std::string(name), value);
    // A new name: the lines below get a longer list; the lines above keep theirs.
    names_->append(std::string(name));
  }

  std::optional<std::uint64_t> active_line_;
  const NotebookResultFormat& format_;
  VariableMap variables_;
  RunningBlock block_;
  std::optional<Value> last_value_;
  std::shared_ptr<AssignedNames> names_;
  // Reused by every line, so the token list, the tree's nodes and the walk's
  // stacks are allocated once per run. Each line's tree is freed before the
  // next line is parsed.
  ParseBuffers parse_buffers_;
  EvalStacks stacks_;
};

// One more than the line feeds; none for the empty document.
std::size_t count_document_lines(std::string_view document) noexcept {
  if (document.empty()) {
    return 0;
  }
  // A plain sum over the bytes, which the compiler turns into wide compares.
  std::size_t line_feeds = 0;
  for (const char c : document) {
    line_feeds += c == '\n' ? 1U : 0U;
  }
  return line_feeds + 1;
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> AssignedNames::sorted_prefix(
    std::size_t count) const {
  auto sorted = std::make_shared<std::vector<std::string>>();
  sorted->reserve(count);
  const std::size_t from =
      newest_sorted_ && newest_sorted_->size() <= count ? newest_sorted_->size() : 0;
  if (from > 0) {
    sorted->assign(newest_sorted_->begin(), newest_sorted_->end());
  }
  if (count - from <= 8) {
    // A few names more than the list before: each goes into its place.
    for (std::size_t i = from; i < count; ++i) {
      sorted->insert(std::lower_bound(sorted->begin(), sorted->end(), names_[i]), names_[i]);
    }
  } else {
    sorted->insert(sorted->end(), names_.begin() + static_cast<std::ptrdiff_t>(from),
                   names_.begin() + static_cast<std::ptrdiff_t>(count));
    std::sort(sorted->begin(), sorted->end());
  }
  newest_sorted_ = std::move(sorted);
  return newest_sorted_;
}

const std::vector<std::string>& VariableNames::sorted() const {
  if (!sorted_) {
    sorted_ = assigned_ ? assigned_->sorted_prefix(count_)
                        : std::make_shared<const std::vector<std::string>>();
  }
  return *sorted_;
}

std::optional<std::pair<const std::string*, std::size_t>> VariableNames::added_since(
    const VariableNames& earlier) const {
  if (assigned_ != nullptr && (earlier.assigned_ == assigned_ || earlier.empty()) &&
      count_ >= earlier.count_) {
    const std::size_t from = earlier.assigned_ == assigned_ ? earlier.count_ : 0;
    return std::pair{assigned_->data() + from, count_ - from};
  }
  if (earlier.empty()) {
    return std::pair{begin(), count_};
  }
  return std::nullopt;
}

std::vector<LineResult> evaluate_document(std::string_view document,
                                          std::optional<std::uint32_t> active_line_index,
                                          const NotebookResultFormat& format,
                                          const LineWatch& watch) {
  std::vector<LineResult> lines;
  if (document.empty()) {
    return lines;
  }
  const std::uint64_t line_count = count_document_lines(document);

  // The line being typed, if any: the cursor's line, or else the last line
  // unless the document ends with a line feed.
  std::optional<std::uint64_t> being_typed;
  if (active_line_index && *active_line_index < line_count) {
    being_typed = *active_line_index;
  } else if (document.back() != '\n') {
    being_typed = line_count - 1;
  }

  // The results are made empty a batch at a time, one block fill each rather
  // than one small fill per line; batches keep a run that its watch ends
  // early from touching memory for lines it never reaches.
  constexpr std::uint64_t batch = 4096;
  lines.reserve(line_count);
  NotebookRun run(being_typed, format);
  std::size_t start = 0;
  for (std::uint64_t index = 0; index < line_count; ++index) {
    std::size_t end = document.find('\n', start);
    if (end == std::string_view::npos) {
      end = document.size();
    }
    if (index == lines.size()) {
      lines.resize(std::min(line_count, index + batch));
    }
    LineResult& line = lines[index];
    line.id = index;
    line.line_number = index + 1;
    line.source.assign(document.substr(start, end - start));
    run.evaluate_line(index, line);
    if (watch && !watch(line, line_count - index - 1)) {
      lines.resize(index + 1);
      break;
    }
    start = end + 1;
  }
  return lines;
}

NotebookEvaluation evaluate_notebook(std::string_view document,
                                     std::optional<std::uint32_t> active_line_index,
                                     const std::optional<NotebookResultFormat>& result_format,
                                     const LineWatch& watch) {
  return NotebookEvaluation{evaluate_document(
      document, active_line_index, result_format.value_or(NotebookResultFormat{}), watch)};
}

}  // namespace quillsum::notebook
