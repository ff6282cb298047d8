#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "notebook/builtins.h"
#include "notebook/value.h"

namespace quillsum::notebook {
namespace {

// The page completes and highlights the engine's names from its own copy of
// them; any name added, dropped, renamed or moved in one table and not the
// other fails here.
TEST(EngineNames, ThePageListsExactlyTheEngineTables) {
  std::ifstream file(QUILLSUM_PAGE_ENGINE_NAMES);
  ASSERT_TRUE(file) << QUILLSUM_PAGE_ENGINE_NAMES;
  const nlohmann::json page = nlohmann::json::parse(file);

  std::vector<std::string> functions;
  for (const BuiltinFunction& function : builtin_functions) {
    functions.emplace_back(function.name);
  }
  std::vector<std::string> constants;
  for (const BuiltinConstant& constant : builtin_constants) {
    constants.emplace_back(constant.name);
  }
  std::vector<std::string> units;
  std::vector<std::string> currency_signs;
  for (const UnitInfo& info : unit_table) {
    (info.unit.category == UnitCategory::Currency ? currency_signs : units).emplace_back(info.name);
  }

  const nlohmann::json engine = {
      {"functions", functions},
      {"constants", constants},
      {"units", units},
      {"currencySigns", currency_signs},
  };
  EXPECT_EQ(page, engine) << "write " << QUILLSUM_PAGE_ENGINE_NAMES << " as:\n"
                          << engine.dump(2);
}

}  // namespace
}  // namespace quillsum::notebook
