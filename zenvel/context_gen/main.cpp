// zenvel-context-gen: turns config/, the host's permission manifests and the page
// build into the C++ source of the program's generated context.
//
//   zenvel-context-gen [--root DIR] --print-access-table
//   zenvel-context-gen [--root DIR] --dist DIR --out DIR --window-icon FILE --window-icon-size N
//                --package-name NAME --namespace NS [--define NAME=VALUE]... [--script FILE]...
//
// Manifests are found by the host's layout under the root: zenvel/core/permissions/core.json
// ("core"), zenvel/core/permissions/<name>.json ("core:<name>"),
// zenvel/services/<name>/permissions.json ("core:<name>" for a built-in service,
// else "<name>") and config/permissions.json (the program's own). Capabilities:
// config/capabilities/*.json.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "access_resolver.h"
#include "context_writer.h"

namespace fs = std::filesystem;
using zenvel::Error;
using zenvel::Result;
using zenvel::context_gen::Json;

namespace {

// Command-line settings; paths and names stay empty and the icon size stays zero until given, and
// parse_options treats those values as missing outside print mode.
struct Options {
  fs::path root = ZENVEL_DEFAULT_ROOT;
  bool print_access_table = false;
  fs::path dist;
  fs::path out;
  fs::path window_icon;
  std::uint32_t window_icon_size = 0;
  std::string package_name;
  std::string cpp_namespace;
  std::map<std::string, std::string> defines;
  std::vector<fs::path> scripts;
};

// Reads the whole file in binary mode, so the bytes come back unchanged for hashing and embedding;
// an empty file gives an empty string, and only a failure to open is an error.
Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Error{"cannot read " + path.string()};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result<Json> read_json(const fs::path& path) {
  const std::string text = ZENVEL_TRY(read_file(path));
  // Parses without exceptions: a parse failure yields a discarded value, which becomes an error
  // naming the file.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded())
    return Error{path.string() + " is not valid JSON"};
  return value;
}

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every option but --print-access-table takes the following argument; taking it advances i, so
    // the loop resumes after the value, and an option in last place has none to take.
    auto next = [&]() -> Result<std::string> {
      if (i + 1 >= args.size())
        return Error{arg + " needs a value"};
      return args[++i];
    };
    if (arg == "--print-access-table") {
      options.print_access_table = true;
      continue;
    }
    const std::string value = ZENVEL_TRY(next());
    if (arg == "--root") {
      options.root = value;
    } else if (arg == "--dist") {
      options.dist = value;
    } else if (arg == "--out") {
      options.out = value;
    } else if (arg == "--window-icon") {
      options.window_icon = value;
    } else if (arg == "--window-icon-size") {
      options.window_icon_size = static_cast<std::uint32_t>(std::stoul(value));
    } else if (arg == "--package-name") {
      options.package_name = value;
    } else if (arg == "--namespace") {
      options.cpp_namespace = value;
    } else if (arg == "--script") {
      options.scripts.emplace_back(value);
    } else if (arg == "--define") {
      // Splits at the first '=', so NAME=a=b gives the value a=b; a later --define of the same
      // NAME replaces the earlier one.
      auto equals = value.find('=');
      if (equals == std::string::npos)
        return Error{"--define needs NAME=VALUE"};
      options.defines[value.substr(0, equals)] = value.substr(equals + 1);
    } else {
      return Error{"unknown option " + arg};
    }
  }
  // Print mode needs only the root, so the output settings are required just when generating; an
  // icon size of zero counts as not given.
  if (!options.print_access_table &&
      (options.dist.empty() || options.out.empty() || options.window_icon.empty() ||
       options.window_icon_size == 0 || options.package_name.empty() ||
       options.cpp_namespace.empty())) {
    return Error{
        "--dist, --out, --window-icon, --window-icon-size, --package-name and --namespace are "
        "required"};
  }
  return options;
}

// Regular files of a folder, or of it and all its subfolders, in sorted path order, so the digest
// and the generated source do not depend on the order the file system lists them; a missing folder
// yields none.
std::vector<fs::path> sorted_files(const fs::path& folder, bool recursive) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder))
    return files;
  if (recursive) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file())
        files.push_back(entry.path());
    }
  } else {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file())
        files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// True when the host's own manifest counts the service among its built-in
// ones (its default set names "core:<service>:default").
bool is_builtin_service(const Json& core_manifest, const std::string& service) {
  // A manifest without a default set or permissions list gives an empty list, so then no service
  // counts as built-in.
  const Json listed =
      core_manifest.value("default", Json::object()).value("permissions", Json::array());
  return std::find(listed.begin(), listed.end(), "core:" + service + ":default") != listed.end();
}

// Manifest name to file, by the host's layout: "core" and the manifests of
// granted services without code in zenvel/core/permissions, every other
// service's manifest in its folder zenvel/services/<name>, known as
// "core:<name>" for a built-in service.
Result<std::map<std::string, fs::path>> manifest_paths(const fs::path& root) {
  std::map<std::string, fs::path> paths;
  // Only .json files directly in the folder are taken: core.json is named core, and any other stem
  // s becomes core:s.
  for (const auto& file : sorted_files(root / "zenvel/core/permissions", false)) {
    if (file.extension() != ".json")
      continue;
    std::string stem = file.stem().string();
    paths[stem == "core" ? "core" : "core:" + stem] = file;
  }
  // Without a core manifest no service is built-in.
  const Json core_manifest =
      paths.contains("core") ? ZENVEL_TRY(read_json(paths["core"])) : Json::object();
  if (fs::is_directory(root / "zenvel/services")) {
    // Each service folder with a permissions.json counts; a built-in service's key can equal one
    // taken from zenvel/core/permissions, and then this later assignment replaces that path.
    for (const auto& entry : fs::directory_iterator(root / "zenvel/services")) {
      fs::path file = entry.path() / "permissions.json";
      if (!entry.is_directory() || !fs::exists(file))
        continue;
      std::string service = entry.path().filename().string();
      paths[is_builtin_service(core_manifest, service) ? "core:" + service : service] = file;
    }
  }
  if (fs::exists(root / "config/permissions.json")) {
    // The program's own manifest, under the name the resolver knows it by.
    paths[zenvel::context_gen::app_manifest_name] = root / "config/permissions.json";
  }
  return paths;
}

// What the access table is built from, plus every file read for it, so generate can hash their
// contents.
struct AccessInputs {
  zenvel::context_gen::ManifestFiles manifests;
  std::vector<Json> capabilities;
  std::vector<fs::path> files;
};

Result<AccessInputs> read_access_inputs(const fs::path& root) {
  AccessInputs inputs;
  // Manifests come in the map's key order, so files lists them by manifest name and then the
  // capabilities by path; each manifest is checked before it is kept, and the first failure ends
  // the run.
  for (const auto& [name, path] : ZENVEL_TRY(manifest_paths(root))) {
    Json manifest = ZENVEL_TRY(read_json(path));
    ZENVEL_TRY(zenvel::context_gen::check_manifest(name, manifest));
    inputs.manifests[name] = std::move(manifest);
    inputs.files.push_back(path);
  }
  for (const auto& file : sorted_files(root / "config/capabilities", false)) {
    if (file.extension() != ".json")
      continue;
    inputs.capabilities.push_back(ZENVEL_TRY(read_json(file)));
    inputs.files.push_back(file);
  }
  // Without a capability the run fails, in print mode as well.
  if (inputs.capabilities.empty())
    return Error{"no capability in " + (root / "config/capabilities").string()};
  return inputs;
}

// Replaces every "${NAME}" inside the configuration's strings.
Result<void> substitute(Json& value, const std::map<std::string, std::string>& defines) {
  // A string is rebuilt piece by piece: text between placeholders is copied and each placeholder
  // is replaced by its define's value. With HOME=/h, "${HOME}/x" finds the name at 2..5, appends
  // "/h", resumes at 7 and ends as "/h/x".
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    std::string out;
    std::size_t at = 0;
    while (true) {
      std::size_t start = text.find("${", at);
      if (start == std::string::npos)
        break;
      // The name runs to the first '}' after "${", and out is never scanned again, so an inserted
      // value is taken as it is.
      std::size_t end = text.find('}', start);
      if (end == std::string::npos)
        return Error{"unclosed ${ in configuration text " + text};
      std::string name = text.substr(start + 2, end - start - 2);
      auto found = defines.find(name);
      if (found == defines.end())
        return Error{"configuration uses ${" + name + "}, which no --define sets"};
      out += text.substr(at, start - at) + found->second;
      at = end + 1;
    }
    value = out + text.substr(at);
  } else if (value.is_structured()) {
    // Arrays and objects recurse into each element; for an object that reaches only its values,
    // never its keys.
    for (auto& item : value) {
      ZENVEL_TRY(substitute(item, defines));
    }
  }
  return {};
}

Result<std::vector<std::uint8_t>> brotli(const std::string& bytes) {
  // Sized for the encoder's worst case plus some room; size goes in as the capacity and comes back
  // as the number of bytes written, which the resize keeps.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
  std::size_t size = out.size();
  if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            &size, out.data()) != BROTLI_TRUE) {
    return Error{"Brotli compression failed"};
  }
  out.resize(size);
  return out;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A Content Security Policy hash source for the script's exact bytes: the SHA-256 digest in
// standard base64, quoted as 'sha256-...'.
std::string script_hash(const std::string& text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return "'sha256-" + base64(digest, sizeof digest) + "'";
}

// Leaves an unchanged file alone so that nothing downstream rebuilds.
Result<void> write_if_changed(const fs::path& path, const std::string& content) {
  // A file that cannot be read counts as changed and is written.
  if (auto existing = read_file(path); existing && existing.value() == content)
    return {};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Checked after writing, so a failed open and a failed write both report an error.
  if (!out)
    return Error{"cannot write " + path.string()};
  return {};
}

// A SHA-256 over a sequence of texts, each prefixed with its length and a colon so that boundaries
// count: ("ab","c") hashes "2:ab1:c" while ("a","bc") hashes "1:a2:bc".
class InputDigest {
 public:
  InputDigest() { crypto_hash_sha256_init(&state_); }
  void add(std::string_view text) {
    std::string length = std::to_string(text.size()) + ":";
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(length.data()),
                              length.size());
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(text.data()),
                              text.size());
  }
  // Finalises the state, so this ends the digest; the result is base64 text, compared as text with
  // the stored file.
  std::string finish() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, digest);
    return base64(digest, sizeof digest);
  }

 private:
  crypto_hash_sha256_state state_{};
};

// Prints the message after the tool's name on standard error and gives exit status 1.
int fail(const Error& error) {
  std::cerr << "zenvel-context-gen: " << error.message << "\n";
  return 1;
}

// The configuration is read as it is written, so a value of the wrong type throws.
Result<zenvel::context_gen::GeneratedSource> context_source(
    const zenvel::context_gen::ContextInputs& inputs) {
  try {
    return zenvel::context_gen::write_context_source(inputs);
  } catch (const Json::exception& error) {
    return Error{"configuration: " + std::string(error.what())};
  }
}

// Works in three stages: it hashes every input, stops when that hash matches the stored one and
// both outputs exist, and otherwise parses the configuration, compresses the page files and writes
// the results.
Result<void> generate(const Options& options, AccessInputs access) {
  Json table =
      ZENVEL_TRY(zenvel::context_gen::resolve_access_table(access.manifests, access.capabilities));

  InputDigest digest;
  // A rebuilt tool may write other source from the same inputs.
  if (auto self = read_file("/proc/self/exe")) {
    digest.add(self.value());
  }
  // The resolved table stands for what the manifests and capabilities mean; their raw file
  // contents are hashed below as well.
  digest.add(table.dump());
  digest.add(options.package_name);
  digest.add(options.cpp_namespace);
  // Defines come in name order from the map, so the same set hashes alike in whatever order it was
  // given.
  for (const auto& [name, value] : options.defines) {
    digest.add(name + "=" + value);
  }
  for (const auto& path : access.files) {
    digest.add(ZENVEL_TRY(read_file(path)));
  }

  // The configuration is hashed as raw text here; it is parsed only when generation goes ahead.
  fs::path config_path = options.root / "config/zenvel.conf.json";
  const std::string config_text = ZENVEL_TRY(read_file(config_path));
  digest.add(config_text);

  std::vector<std::pair<std::string, std::string>> page_files;
  for (const auto& file : sorted_files(options.dist, true)) {
    std::string bytes = ZENVEL_TRY(read_file(file));
    // Keys are paths from the dist root with forward slashes and a leading slash:
    // dist/assets/app.js becomes "/assets/app.js".
    std::string key = "/" + fs::relative(file, options.dist).generic_string();
    digest.add(key);
    digest.add(bytes);
    page_files.emplace_back(std::move(key), std::move(bytes));
  }
  // An empty or missing dist folder fails the run.
  if (page_files.empty()) {
    return Error{"no page files in " + options.dist.string()};
  }

  // Only the scripts' hashes enter the digest and the context, not their text.
  std::vector<std::string> hashes;
  for (const auto& script : options.scripts) {
    hashes.push_back(script_hash(ZENVEL_TRY(read_file(script))));
  }
  for (const auto& hash : hashes) {
    digest.add(hash);
  }

  const std::string icon = ZENVEL_TRY(read_file(options.window_icon));
  // The product is taken in std::size_t so it does not wrap in 32 bits; a size of 32 needs 32 × 32
  // × 4 = 4096 bytes, one byte per channel.
  if (icon.size() != std::size_t{options.window_icon_size} * options.window_icon_size * 4) {
    return Error{options.window_icon.string() + " is not " +
                 std::to_string(options.window_icon_size) + " x " +
                 std::to_string(options.window_icon_size) + " RGBA"};
  }
  digest.add(icon);

  // Compressing the page is the slow part: skip it all when nothing changed.
  std::string input_digest = digest.finish();
  fs::create_directories(options.out);
  fs::path digest_path = options.out / "generated_context.inputs";
  // A deleted output forces generation even when the stored digest matches.
  if (auto previous = read_file(digest_path); previous && previous.value() == input_digest &&
                                              fs::exists(options.out / "generated_context.cpp") &&
                                              fs::exists(options.out / "generated_context.h")) {
    return {};
  }

  // A parse failure is reported, not thrown; placeholders are replaced before the configuration
  // reaches the writer.
  Json config = Json::parse(config_text, nullptr, false);
  if (config.is_discarded()) {
    return Error{config_path.string() + " is not valid JSON"};
  }
  ZENVEL_TRY(substitute(config, options.defines));

  zenvel::context_gen::ContextInputs inputs;
  inputs.config = std::move(config);
  inputs.manifests = std::move(access.manifests);
  inputs.access_table = std::move(table);
  // Page files are compressed in path order, and one failure ends the run before anything is
  // written.
  for (const auto& [key, bytes] : page_files) {
    inputs.page_files.push_back({key, ZENVEL_TRY(brotli(bytes))});
  }
  inputs.script_hashes = std::move(hashes);
  inputs.window_icon.assign(icon.begin(), icon.end());
  inputs.window_icon_size = options.window_icon_size;
  inputs.package_name = options.package_name;
  inputs.cpp_namespace = options.cpp_namespace;

  const zenvel::context_gen::GeneratedSource source = ZENVEL_TRY(context_source(inputs));
  // The digest last, so that a failed write leaves it stale and the next run writes again.
  const std::pair<fs::path, const std::string*> outputs[] = {
      {options.out / "generated_context.h", &source.header},
      {options.out / "generated_context.cpp", &source.source},
      {digest_path, &input_digest}};
  // Each output goes through write_if_changed, so an unchanged header or source keeps its
  // timestamp; the first failed write stops the loop.
  for (const auto& [path, content] : outputs) {
    ZENVEL_TRY(write_if_changed(path, *content));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // libsodium must be initialised before any hashing, and a negative result means it cannot be
  // used.
  if (sodium_init() < 0)
    return fail(Error{"libsodium failed to start"});
  auto options = parse_options(argc, argv);
  if (!options)
    return fail(options.error());
  // The access inputs are read in both modes, so print mode fails on the same manifest and
  // capability errors as generation.
  auto access = read_access_inputs(options.value().root);
  if (!access)
    return fail(access.error());
  // Print mode resolves the table, prints it indented by two and writes no files.
  if (options.value().print_access_table) {
    auto table = zenvel::context_gen::resolve_access_table(access.value().manifests,
                                                           access.value().capabilities);
    if (!table)
      return fail(table.error());
    std::cout << table.value().dump(2) << "\n";
    return 0;
  }
  // The access inputs are moved, since generate hands their manifests on to the writer.
  if (auto generated = generate(options.value(), std::move(access).value()); !generated) {
    return fail(generated.error());
  }
  return 0;
}
