// The host's call reading over arbitrary call text, differential: the fast
// reading (simdjson, kept buffers) and the nlohmann reading give the same
// command and the same payload, node for node and type for type, or the same
// error; and the repair of lone surrogates only ever touches a text that
// nlohmann alone would refuse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "gtk/call_reader.h"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Equal in type as well as value, floats to the bit, so that 0, -0 and 0.0 differ.
bool same(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type())
    return false;
  switch (a.type()) {
    case nlohmann::json::value_t::number_float: {
      const double x = a.get<double>();
      const double y = b.get<double>();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case nlohmann::json::value_t::array: {
      if (a.size() != b.size())
        return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i]))
          return false;
      }
      return true;
    }
    case nlohmann::json::value_t::object: {
      if (a.size() != b.size())
        return false;
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (x.key() != y.key() || !same(x.value(), y.value()))
          return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Kept between inputs, as a transport keeps its reader between calls.
  static zenvel::gtk::CallReader reader;
  // The release step runs as in the transport; the fuzzer's bytes outlive it anyway.
  auto fast = reader.read(text, [] {});
  auto slow = zenvel::gtk::parse_call_slowly(text);

  check(fast.ok() == slow.ok());
  if (!fast) {
    check(fast.error().message == slow.error().message);
    check(fast.error().message.starts_with("invalid call: "));
  } else {
    const auto& a = fast.value();
    const auto& b = slow.value();
    check(a.command == b.command);
    check(a.body.index() == b.body.index());
    if (const auto* json = std::get_if<nlohmann::json>(&a.body)) {
      check(same(*json, std::get<nlohmann::json>(b.body)));
    } else {
      check(std::get<1>(a.body) == std::get<1>(b.body));
    }
  }

  // A NUL byte is never JSON (nlohmann alone would stop reading at it).
  const bool holds_nul = text.find('\0') != std::string_view::npos;
  if (holds_nul)
    check(!fast.ok());

  // Where nlohmann reads the text as it stands, the repair leaves it alone, so
  // both readings above are nlohmann's own.
  const auto repaired = zenvel::gtk::replace_lone_surrogates(text);
  if (repaired) {
    check(repaired->size() == text.size());
    check(holds_nul || nlohmann::json::parse(text, nullptr, false).is_discarded());
  }
  return 0;
}
