#pragma once

// Writes the C++ source of the generated context: the configuration record,
// the manifests, the resolved access table, the embedded page files and the
// window icon, and the two functions the program calls.

#include <zenvel/result.h>

#include <cstdint>
#include <string>
#include <vector>

#include "access_resolver.h"

namespace zenvel::context_gen {

struct PageFile {
  std::string key;                       // "/index.html"
  std::vector<std::uint8_t> compressed;  // Brotli
};

struct ContextInputs {
  Json config;  // placeholders already replaced
  ManifestFiles manifests;
  Json access_table;
  std::vector<PageFile> page_files;
  std::vector<std::string> script_hashes;  // "'sha256-...'"
  std::vector<std::uint8_t> window_icon;   // RGBA
  std::uint32_t window_icon_size = 0;      // square
  std::string package_name;
  std::string cpp_namespace;
};

struct GeneratedSource {
  std::string header;
  std::string source;
};

Result<GeneratedSource> write_context_source(const ContextInputs& inputs);

}  // namespace zenvel::context_gen
