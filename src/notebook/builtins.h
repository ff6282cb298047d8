#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "notebook/decimal.h"
#include "notebook/eval_error.h"
#include "notebook/value.h"

namespace quillsum::notebook {

// A function a line may call by name, and what it makes of its argument.
struct BuiltinFunction {
  std::string_view name;
  EvalResult (*apply)(const Value& arg);
};

// "round", "floor" and "ceil" to a whole figure, "abs" and "sqrt"; each keeps
// its argument's kind and unit. The build writes the page's list of them
// from here (quillsum-engine-names).
extern const std::array<BuiltinFunction, 5> builtin_functions;

// A name every line can read unless a variable or running name hides it. The
// digits, more than a number holds, are rounded as a literal of the user's
// would be.
struct BuiltinConstant {
  std::string_view name;
  std::string_view digits;
};

inline constexpr auto builtin_constants = std::to_array<BuiltinConstant>({
    {"pi", "3.1415926535897932384626433832795"},
    {"e", "2.7182818284590452353602874713527"},
});

// The function of builtin_functions with this name applied to the argument;
// UndefinedFunction for any other name.
EvalResult apply_builtin_function(std::string_view name, const Value& arg);

// The constant of builtin_constants with this name as a plain number; absent
// for any other name.
std::optional<Value> builtin_constant(std::string_view name);

}  // namespace quillsum::notebook
