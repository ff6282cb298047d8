// The updater service against a local HTTPS server: a certificate authority,
// server certificates and minisign key pairs are made by the test; the
// authority is trusted through the service's test-only certificate setting,
// never by turning verification off.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "services/process/process_service.h"
#include "services/updater/passive_install.h"
#include "services/updater/semver.h"
#include "services/updater/update_manifest.h"
#include "services/updater/updater_service.h"
#include "services_fixture.h"

// Passed to posix_spawnp so that the server inherits the test's environment.
extern char** environ;

namespace zenvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::AppOptions;
using ::testing::HasSubstr;
using testing::TemporaryFolder;
using testing::TestApp;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Standard base64 with padding, the form the settings' pubkey and the manifest's signature carry.
// For 3 bytes the encoded length is 5 (4 characters and the zero), which the resize trims to 4.
std::string base64(std::string_view text) {
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// Runs a command of the test's own making; its output goes to the test's log.
void run(const std::string& command) {
  // std::system gives 0 only when the shell exits with 0. An ASSERT in a helper returns only from
  // the helper: the failure is recorded and the caller carries on.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The HTTPS server script, started with pipes: it serves until its input closes.
class TestServer {
 public:
  // The child's stdin is the read end of to_child and its stdout is the write end of from_child.
  // O_CLOEXEC keeps every other pipe end out of the child, so closing input_ later is seen as end
  // of input.
  explicit TestServer(const std::vector<std::string>& argv) {
    int to_child[2];
    int from_child[2];
    // On failure ports_ stays null, port() answers 0, and the fixture's SetUp reports that the
    // server did not start.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::vector<char*> args;
    for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    // The p variant searches PATH for args[0].
    const int spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    // input_ is kept even if spawning failed, so the destructor closes it either way.
    input_ = to_child[1];
    if (spawned != 0) {
      pid_ = -1;
      ::close(from_child[0]);
      return;
    }
    std::string line;
    char c = 0;
    while (::read(from_child[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(from_child[0]);
    // Parsing without exceptions yields a discarded value on bad text, which is not an object, so
    // every port then reads as 0.
    ports_ = json::parse(line, nullptr, false);
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  // Closing the input first lets the server end by itself; SIGTERM covers the case where it does
  // not, and waitpid reaps the child.
  ~TestServer() {
    if (input_ >= 0)
      ::close(input_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] int port(const char* listener) const {
    // A listener name the server did not report gives 0.
    return ports_.is_object() ? ports_.value(listener, 0) : 0;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  json ports_;
};

// What every test of the suite shares: certificates, keys and the server.
struct Site {
  TemporaryFolder folder;
  fs::path files;
  fs::path ca;
  std::string pubkey;  // base64 of the whole public-key file, as the settings carry it
  std::unique_ptr<TestServer> server;

  [[nodiscard]] std::string url(const std::string& path, const char* listener = "good") const {
    return "https://127.0.0.1:" + std::to_string(server->port(listener)) + "/" + path;
  }
  // The returned path has no extension; sign() appends ".key".
  [[nodiscard]] fs::path key(const char* name) const { return folder.path() / name; }
};

// Builds two authorities, three leaf certificates that differ only in what makes them trusted, and
// two minisign key pairs, then starts the server with the site folder and each leaf's certificate
// and key in pairs.
void make_site(Site& site) {
  const auto& dir = site.folder.path();
  site.files = dir / "site";
  fs::create_directory(site.files);
  const auto d = dir.string();
  // Two authorities: the trusted one and one the client has never heard of.
  for (const std::string ca : {"ca", "other-ca"}) {
    // Self-signed, marked as a CA with keyCertSign so that verifiers accept it as an issuer;
    // -nodes leaves the key unencrypted so no passphrase is asked for.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
        "'/CN=Updater test " +
        ca +
        "' -addext basicConstraints=critical,CA:TRUE -addext "
        "keyUsage=critical,keyCertSign -keyout " +
        d + "/" + ca + ".key -out " + d + "/" + ca + ".pem 2>/dev/null");
  }
  struct Leaf {
    std::string name, ca, alt_name;
  };
  for (const Leaf& leaf :
       {Leaf{"good", "ca", "IP:127.0.0.1"}, Leaf{"wrong-name", "ca", "DNS:other.example"},
        Leaf{"stranger-signed", "other-ca", "IP:127.0.0.1"}}) {
    write_file(dir / (leaf.name + ".ext"), "subjectAltName=" + leaf.alt_name +
                                               "\nbasicConstraints=CA:FALSE\n"
                                               "extendedKeyUsage=serverAuth\n");
    const auto base = d + "/" + leaf.name;
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 "
        "-keyout " +
        base + ".key -out " + base + ".csr 2>/dev/null");
    // -CAcreateserial writes a serial file beside the authority, since none exists yet.
    run("openssl x509 -req -days 2 -in " + base + ".csr -CA " + d + "/" + leaf.ca + ".pem -CAkey " +
        d + "/" + leaf.ca + ".key -CAcreateserial -extfile " + base + ".ext -out " + base +
        ".pem 2>/dev/null");
  }
  // Only this authority is given to the service; other-ca never is.
  site.ca = dir / "ca.pem";
  // The trusted signing key and another one.
  for (const std::string key : {"release", "stranger"}) {
    // -W makes the secret key without a password, so signing later needs no prompt.
    run("minisign -G -W -p " + d + "/" + key + ".pub -s " + d + "/" + key + ".key >/dev/null");
  }
  // The whole .pub file, comment line included, is encoded.
  site.pubkey = base64(read_file(dir / "release.pub"));
  site.server = std::make_unique<TestServer>(std::vector<std::string>{
      "python3", ZENVEL_TEST_DATA_DIR "/https_test_server.py", site.files.string(), d + "/good.pem",
      d + "/good.key", d + "/wrong-name.pem", d + "/wrong-name.key", d + "/stranger-signed.pem",
      d + "/stranger-signed.key"});
}

// The signature file text minisign writes for the file.
std::string sign(const Site& site, const fs::path& file, const char* key = "release",
                 bool legacy = false) {
  // minisign writes the signature beside the file, so it lands in the served folder under the
  // package's name plus ".minisig".
  const auto signature = file.string() + ".minisig";
  // The trusted comment set with -t is searched for and altered by the tamper test; </dev/null
  // keeps minisign from waiting on a terminal.
  run(std::string("minisign -S -q ") + (legacy ? "-l " : "") + "-s " + site.key(key).string() +
      ".key" + " -t 'quillsum update' -m " + file.string() + " -x " + signature + " </dev/null");
  return read_file(signature);
}

// The signature argument goes in verbatim; callers pass the base64 of the whole signature file,
// and only the linux-x86_64 platform is listed.
std::string manifest(const std::string& version, const std::string& url,
                     const std::string& signature, const std::string& notes = "Faster sums.") {
  return json{{"version", version},
              {"notes", notes},
              {"pub_date", "2026-12-01T10:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

// The program as the user has it: a copy of the old stand-in in its own folder.
struct Program {
  TemporaryFolder folder;
  fs::path file;
  std::string bytes;
  fs::perms mode;

  Program() : file(folder.path() / "quillsum") {
    fs::copy_file(ZENVEL_UPDATE_STANDIN_0_2_4, file);
    fs::permissions(file, fs::perms(0750));
    bytes = read_file(file);
    // The bytes and the mode are snapshots for expect_unchanged.
    mode = fs::status(file).permissions();
  }

  // Nothing on disk differs from before: same bytes, same mode, no file beside it.
  void expect_unchanged() const {
    EXPECT_TRUE(read_file(file) == bytes) << "the program's file changed";
    EXPECT_EQ(fs::status(file).permissions(), mode);
    std::set<std::string> names;
    // Any file an install leaves beside the program, such as a temporary copy, makes this set
    // differ.
    for (const auto& entry : fs::directory_iterator(folder.path()))
      names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"quillsum"});
  }
};

class UpdaterServiceTest : public ::testing::Test {
 protected:
  // The Site is built once for the suite and deleted afterwards, which also stops the server
  // through TestServer's destructor.
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    site_ = new Site();
    make_site(*site_);
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    // A port of 0 means the server never reported its listeners.
    ASSERT_NE(site_->server->port("good"), 0) << "the test server did not start";
    // The service trusts the test's authority through this setting instead of the system store.
    environment_.ca_bundle = site_->ca.string();
    // The path is captured by value, so the service treats this test's copy as the running
    // program; a test may swap the lambda.
    environment_.executable = [file = program_.file] { return std::optional<fs::path>(file); };
    // Generous, so that a loaded machine does not time out; the time-out test sets its own.
    environment_.manifest_limits.timeout = std::chrono::seconds(20);
    environment_.package_limits.timeout = std::chrono::seconds(20);
  }

  // A file on the site; the name is made unique to the test.
  std::string publish(const std::string& name, const std::string& contents) {
    // Prefixing with the test's name lets every test share one served folder without clashing.
    const auto unique = test_name() + "-" + name;
    write_file(site_->files / unique, contents);
    return unique;
  }
  // The new program's package, signed; the manifest's "signature" value is returned.
  std::string publish_package(const std::string& name, const char* key = "release",
                              bool legacy = false) {
    // Overwrites any earlier copy, signs it, and returns the base64 of the signature file as the
    // manifest's "signature" value.
    const auto path = site_->files / (test_name() + "-" + name);
    fs::copy_file(ZENVEL_UPDATE_STANDIN_0_3_0, path, fs::copy_options::overwrite_existing);
    return base64(sign(*site_, path, key, legacy));
  }
  std::string package_url(const std::string& name) const {
    return site_->url(test_name() + "-" + name);
  }
  static std::string test_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // environment_ is read here, when the service is made, so a test must change its limits before
  // calling app(). extra is merged at the top level and overrides keys of the same name.
  std::unique_ptr<TestApp> app(const std::string& endpoint, json extra = json::object()) {
    AppOptions options;
    options.plugins.push_back(updater::make_updater_service(environment_));
    json settings = {{"endpoints", {endpoint}},
                     {"pubkey", site_->pubkey},
                     {"windows", {{"installMode", "passive"}}}};
    settings.update(extra);
    options.updater_settings = settings;
    options.granted = {"plugin:updater|check", "plugin:updater|download_and_install"};
    auto made = TestApp::make(std::move(options));
    // EXPECT rather than ASSERT, so failure returns null and each caller asserts on the result.
    EXPECT_TRUE(made) << made.error().message;
    return made ? std::move(made).value() : nullptr;
  }

  // Check, then install what the check found; the failure's text, or none.
  std::optional<std::string> check_and_install(const std::string& endpoint) {
    auto test = app(endpoint);
    if (!test)
      return "no application";
    auto found = test->call("plugin:updater|check");
    if (found.err)
      return found.err->get<std::string>();
    if (!found.ok || !found.ok->is_object())
      return "no update offered";
    auto installed =
        test->call("plugin:updater|download_and_install", {{"rid", (*found.ok)["rid"]}});
    if (installed.err)
      return installed.err->get<std::string>();
    return std::nullopt;
  }

  static inline Site* site_ = nullptr;
  Program program_;
  updater::UpdaterEnvironment environment_;
};

// Polls up to 500 times at 10 ms, about 5 s, for the file to appear, then returns whatever is
// there, or an empty string.
std::string report_of(const fs::path& report) {
  for (int i = 0; i < 500 && !fs::exists(report); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return read_file(report);
}

TEST_F(UpdaterServiceTest, InstallsOverTheRunningProgramAndTheRestartRunsTheNewVersion) {
  // The old program is running while it is replaced.
  const auto report = program_.folder.path().parent_path() /
                      (program_.folder.path().filename().string() + ".report");
  const std::vector<std::string> first{program_.file.string(), report.string(), "wait"};
  ASSERT_TRUE(process::spawn_detached(first));
  const auto before = report_of(report);
  ASSERT_THAT(before, HasSubstr("0.2.4 "));
  // The report reads as "<version> <pid>": "0.2.4 " is 6 characters, so "0.2.4 12345" gives
  // substr(6) = "12345".
  const pid_t old_pid = std::stoi(before.substr(6));
  // A null shared_ptr with a deleter acts as a guard: the deleter runs when the test ends, even
  // after a failed ASSERT, and stops the old process.
  const std::shared_ptr<void> end_old(nullptr, [old_pid](void*) { ::kill(old_pid, SIGTERM); });

  const auto signature = publish_package("package");
  const auto endpoint =
      publish("latest.json", manifest("0.3.0", package_url("package"), signature));
  auto test = app(site_->url(endpoint));
  ASSERT_TRUE(test);
  auto found = test->call("plugin:updater|check");
  ASSERT_TRUE(found.ok) << found.err->dump();
  EXPECT_EQ((*found.ok)["version"], "0.3.0");
  EXPECT_EQ((*found.ok)["currentVersion"], "0.2.4");
  EXPECT_EQ((*found.ok)["body"], "Faster sums.");
  EXPECT_EQ((*found.ok)["date"], "2026-12-01T10:00:00Z");
  auto installed = test->call("plugin:updater|download_and_install", {{"rid", (*found.ok)["rid"]}});
  ASSERT_TRUE(installed.ok) << installed.err->dump();

  EXPECT_TRUE(read_file(program_.file) == read_file(ZENVEL_UPDATE_STANDIN_0_3_0));
  // The new file keeps the 0750 that Program set.
  EXPECT_EQ(fs::status(program_.file).permissions(), fs::perms(0750));

  // The restart starts the program from the running process's own arguments and file.
  const auto proc = "/proc/" + std::to_string(old_pid);
  char link[4096] = {};
  ASSERT_GT(::readlink((proc + "/exe").c_str(), link, sizeof link - 1), 0);
  // On Linux the exe link gains "(deleted)" once the running file's path no longer refers to it,
  // so the install put a new file in place instead of writing into the running one.
  EXPECT_THAT(std::string(link), HasSubstr("(deleted)"));
  // The command is built from the raw NUL-separated cmdline and the link text as read, suffix
  // included; the new version in the report shows it runs the replaced file.
  const auto again = process::restart_command(read_file(proc + "/cmdline"), link);
  ::kill(old_pid, SIGTERM);
  // The old report is removed so that report_of waits for the restarted process's own report.
  fs::remove(report);
  ASSERT_TRUE(process::spawn_detached(again));
  const auto after = report_of(report);
  EXPECT_THAT(after, HasSubstr("0.3.0 "));
  // The size check keeps an empty report from making stoi throw.
  if (after.size() > 6)
    ::kill(std::stoi(after.substr(6)), SIGTERM);
  fs::remove(report);
}

TEST_F(UpdaterServiceTest, FollowsAnHttpsRedirectAndTakesALegacySignature) {
  const auto signature = publish_package("legacy", "release", true);
  const auto endpoint = publish("latest.json", manifest("0.3.0", package_url("legacy"), signature));
  // The server's redirect-https path sends the client on to another https address; the
  // legacy-format signature is accepted.
  EXPECT_EQ(check_and_install(site_->url("redirect-https/" + endpoint)), std::nullopt);
  EXPECT_TRUE(read_file(program_.file) == read_file(ZENVEL_UPDATE_STANDIN_0_3_0));
}

TEST_F(UpdaterServiceTest, NoNewerVersionAnswersNothing) {
  const auto signature = publish_package("package");
  // An equal version, older ones, a pre-release of the same version (lower than it) and build
  // metadata (ignored) all give a null answer.
  for (const std::string version : {"0.2.4", "0.2.3", "0.1.9", "0.2.4-rc.1", "0.2.4+build.7"}) {
    SCOPED_TRACE(version);
    const auto endpoint = publish("latest-" + version + ".json",
                                  manifest(version, package_url("package"), signature));
    auto test = app(site_->url(endpoint));
    ASSERT_TRUE(test);
    auto found = test->call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.err->dump();
    EXPECT_TRUE(found.ok->is_null());
  }
  // An older release that was never built for this platform is no update either.
  const auto elsewhere =
      publish("elsewhere.json", R"({"version": "0.2.0", "platforms": {"linux-riscv": {}}})");
  auto test = app(site_->url(elsewhere));
  ASSERT_TRUE(test);
  auto found = test->call("plugin:updater|check");
  ASSERT_TRUE(found.ok) << found.err->dump();
  EXPECT_TRUE(found.ok->is_null());
  program_.expect_unchanged();
}

TEST_F(UpdaterServiceTest, AProgramWithNothingToCheckSaysWhyAndGoesToNoServer) {
  const auto signature = publish_package("package");
  const auto latest =
      site_->url(publish("latest.json", manifest("0.2.4", package_url("package"), signature)));
  // endpoint_instead overrides the settings' endpoint: nullopt keeps them, "" turns the check off,
  // and a URL turns it on.
  struct Case {
    std::string what;
    std::string endpoint;
    std::optional<std::string> endpoint_instead;
    fs::path executable;
    std::string unavailable;  // empty: the check goes to the server
  };
  const std::vector<Case> cases = {
      {"a build without an update server", "", std::nullopt, program_.file, "has no update server"},
      {"the package's program", latest, std::nullopt, "/usr/bin/quillsum",
       "through your system's package manager"},
      {"the package's program without a server", "", std::nullopt, "/usr/bin/quillsum",
       "package manager"},
      {"a program the administrator installed", latest, std::nullopt, "/usr/local/bin/quillsum",
       ""},
      {"a build with a server", latest, std::nullopt, program_.file, ""},
      {"a build told to use no server", latest, "", program_.file, "has no update server"},
      {"a build told to use a server", "", latest, program_.file, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the executable and the endpoint override before its app is made, since
    // app() reads environment_ then.
    environment_.executable = [file = c.executable] { return std::optional<fs::path>(file); };
    environment_.endpoint = c.endpoint_instead;
    auto test = app(c.endpoint);
    ASSERT_TRUE(test);
    auto found = test->call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.err->dump();
    if (c.unavailable.empty()) {
      EXPECT_TRUE(found.ok->is_null()) << found.ok->dump();
      continue;
    }
    ASSERT_TRUE(found.ok->is_object()) << found.ok->dump();
    EXPECT_THAT((*found.ok)["unavailable"].get<std::string>(), HasSubstr(c.unavailable));
    // An unavailable answer carries no rid, so nothing can be installed from it.
    EXPECT_FALSE(found.ok->contains("rid"));
  }
  program_.expect_unchanged();
}

// Only paths whose folder is /usr itself count: "/usrx" is refused, and so is a path whose ..
// leaves /usr.
TEST(UpdaterEnvironmentTest, ThePackageManagersProgramsAreThoseUnderUsr) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/usr/bin/quillsum", true},
      {"/usr/lib/quillsum/quillsum", true},
      {"/usr/local/bin/quillsum", false},
      {"/opt/quillsum/quillsum", false},
      {"/home/ada/quillsum/build/release/src/quillsum", false},
      {"/usr/../home/ada/quillsum", false},
      {"/usrx/bin/quillsum", false},
  };
  for (const auto& [path, packaged] : cases) {
    EXPECT_EQ(updater::UpdaterEnvironment::installed_by_package_manager(path), packaged) << path;
  }
}

TEST_F(UpdaterServiceTest, AManifestOfExactlyItsBoundIsRead) {
  // The signature "x" is enough here because only the install verifies it.
  auto text = manifest("0.3.0", package_url("package"), "x");
  // Padded with spaces to exactly 1024 * 1024 bytes, which must still be read; one byte more is
  // refused in the next test.
  text.append(1024 * 1024 - text.size(), ' ');
  const auto endpoint = publish("latest.json", text);
  auto test = app(site_->url(endpoint));
  ASSERT_TRUE(test);
  auto found = test->call("plugin:updater|check");
  ASSERT_TRUE(found.ok) << found.err->dump();
  EXPECT_EQ((*found.ok)["version"], "0.3.0");
}

// Each failure of the check: refused with its message, the program untouched.
TEST_F(UpdaterServiceTest, ACheckThatCannotBeTrustedOrReadIsRefused) {
  const auto signature = publish_package("package");
  const auto good = publish("latest.json", manifest("0.3.0", package_url("package"), signature));
  // Binding to port 0 lets the kernel pick a free loopback port; getsockname reads it back, and
  // after close nothing listens there. The port is returned in host byte order.
  auto closed_port = [] {
    const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket_fd);  // nobody listens there now
    return ntohs(address.sin_port);
  };
  struct Case {
    std::string what;
    std::string endpoint;
    std::string message;
  };
  // Uses the https listener's port with an http scheme, for the final check, where the scheme
  // alone is refused.
  const std::string http_url =
      "http://127.0.0.1:" + std::to_string(site_->server->port("good")) + "/" + good;
  // The second argument of url() picks the server's listener that presents the untrusted or
  // misnamed certificate. The streamed case sends the bytes without a declared length, so the
  // bound holds while reading too.
  const std::vector<Case> cases = {
      {"redirect to http", site_->url("redirect-http/" + good),
       "redirected the update manifest to an address that is not https"},
      {"certificate from an unknown authority", site_->url(good, "other_ca"),
       "certificate could not be verified"},
      {"certificate for another host", site_->url(good, "wrong_name"),
       "certificate could not be verified"},
      {"unreachable", "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json",
       "could not be reached"},
      {"404", site_->url("missing.json"), "answered HTTP 404"},
      {"manifest over 1 MiB", site_->url(publish("big.json", std::string(1024 * 1024 + 1, ' '))),
       "the update manifest is larger than 1 MiB"},
      {"manifest over 1 MiB without a length", site_->url("stream/1048577"),
       "the update manifest is larger than 1 MiB"},
      {"not JSON", site_->url(publish("not-json.json", "{\"version\": ")),
       "the update manifest is malformed: it is not JSON"},
      {"no version", site_->url(publish("no-version.json", R"({"platforms": {}})")),
       "\"version\" is missing"},
      {"not a semantic version",
       site_->url(publish("bad-version.json", manifest("1.0", package_url("package"), signature))),
       "`1.0` is not a semantic version"},
      {"no package for this platform",
       site_->url(publish("other-platform.json",
                          R"({"version": "0.3.0", "platforms": {"linux-riscv": {}}})")),
       "offers no package for this platform (linux-x86_64)"},
      {"no signature",
       site_->url(publish("no-signature.json",
                          R"({"version": "0.3.0", "platforms": {"linux-x86_64": {"url": "x"}}})")),
       "\"platforms.linux-x86_64.signature\" is missing"},
  };
  for (const auto& [what, endpoint, message] : cases) {
    SCOPED_TRACE(what);
    auto test = app(endpoint);
    ASSERT_TRUE(test);
    auto found = test->call("plugin:updater|check");
    ASSERT_TRUE(found.err) << found.ok->dump();
    EXPECT_THAT(found.err->get<std::string>(), HasSubstr(message));
  }

  // Plain http is refused even where the settings would let it through.
  auto test = app(http_url, {{"dangerousInsecureTransportProtocol", true}});
  ASSERT_TRUE(test);
  auto found = test->call("plugin:updater|check");
  ASSERT_TRUE(found.err);
  EXPECT_THAT(found.err->get<std::string>(),
              HasSubstr("the address of the update manifest is not https"));
  program_.expect_unchanged();
}

// Each failure of the download and install: refused with its message, the program untouched.
TEST_F(UpdaterServiceTest, APackageThatCannotBeTrustedIsNeverInstalled) {
  const auto signature = publish_package("package");
  // Decodes the base64 back to minisign's text; the buffer is as long as the base64, which is
  // never shorter than what it decodes to.
  const auto file_text = [&] {
    std::string decoded(signature.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                      signature.c_str(), signature.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    decoded.resize(length);
    return decoded;
  }();
  // The package with one byte changed after it was signed.
  auto tampered = read_file(ZENVEL_UPDATE_STANDIN_0_3_0);
  // Flips the lowest bit of the middle byte, so the size stays the same and only the content check
  // can fail.
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
  publish("tampered", tampered);
  // The same signature with its trusted comment changed.
  auto recommented = file_text;
  // 15 is the length of the trusted comment sign() gives with -t; the replacement is the same
  // length with different case.
  recommented.replace(recommented.find("quillsum update"), 15, "quillsum UPDATE");
  const auto stranger = publish_package("stranger", "stranger");
  // One byte over the 64 KiB bound set below, and signed with the release key, so only the size
  // check can refuse it.
  publish("big", std::string(64 * 1024 + 1, 'x'));
  const auto big_signature = base64(sign(*site_, site_->files / (test_name() + "-big")));

  struct Case {
    std::string what;
    std::string url;
    std::string signature;
    std::string message;
  };
  const auto plain_http = "http://127.0.0.1:" + std::to_string(site_->server->port("good")) + "/" +
                          test_name() + "-package";
  const std::vector<Case> cases = {
      {"tampered package", package_url("tampered"), signature,
       "does not match the downloaded package"},
      {"signed by another key", package_url("stranger"), stranger, "signed by another key"},
      {"trusted comment changed", package_url("package"), base64(recommented),
       "trusted comment does not verify"},
      {"signature not base64", package_url("package"), "not a signature!",
       "the update's signature is malformed"},
      {"signature cut short", package_url("package"), base64(file_text.substr(0, 60)),
       "the update's signature is malformed"},
      {"signature line of the wrong length", package_url("package"),
       base64("untrusted comment: x\nRWQ=\ntrusted comment: y\nRWQ=\n"),
       "the signature line is not a minisign signature"},
      {"package 404", package_url("missing"), signature, "answered HTTP 404"},
      {"package over its bound", package_url("big"), big_signature,
       "the update package is larger than 65536 bytes"},
      {"package over http", plain_http, signature,
       "the address of the update package is not https"},
      {"package redirected to http", site_->url("redirect-http/" + test_name() + "-package"),
       signature, "redirected the update package to an address that is not https"},
  };
  // Set before the loop and read by each app(); the other packages are far below 65536 bytes.
  environment_.package_limits.max_bytes = 64 * 1024;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [what, url, package_signature, message] = cases[i];
    SCOPED_TRACE(what);
    // The index keeps each case's manifest name unique.
    const auto endpoint =
        publish("latest-" + std::to_string(i) + ".json", manifest("0.3.0", url, package_signature));
    const auto failure = check_and_install(site_->url(endpoint));
    ASSERT_TRUE(failure);
    EXPECT_THAT(*failure, HasSubstr(message));
    program_.expect_unchanged();
  }
}

TEST_F(UpdaterServiceTest, AServerTooSlowForTheTimeBoundIsGivenUp) {
  const auto signature = publish_package("package");
  // The manifest itself is served fast, but the package it names is served through the slow path.
  const auto slow_package = publish(
      "latest.json", manifest("0.3.0", site_->url("slow/" + test_name() + "-package"), signature));
  // Each message gives its bound in its own unit: whole seconds as "2 s", otherwise milliseconds
  // as "2500 ms".
  environment_.manifest_limits.timeout = std::chrono::seconds(2);
  environment_.package_limits.timeout = std::chrono::milliseconds(2500);
  auto test = app(site_->url("slow/" + slow_package));
  ASSERT_TRUE(test);
  auto found = test->call("plugin:updater|check");
  ASSERT_TRUE(found.err);
  EXPECT_THAT(found.err->get<std::string>(),
              HasSubstr("did not deliver the update manifest within 2 s"));

  // The check now goes to the fast manifest and succeeds, so only the package download times out.
  const auto failure = check_and_install(site_->url(slow_package));
  ASSERT_TRUE(failure);
  EXPECT_THAT(*failure, HasSubstr("did not deliver the update package within 2500 ms"));
  program_.expect_unchanged();
}

TEST_F(UpdaterServiceTest, AnUnknownUpdateIsRefused) {
  auto test = app(site_->url("missing.json"));
  ASSERT_TRUE(test);
  // 999 was never handed out, since no check ran; missing.json is never fetched.
  auto answer = test->call("plugin:updater|download_and_install", {{"rid", 999}});
  ASSERT_TRUE(answer.err);
  EXPECT_THAT(answer.err->get<std::string>(), HasSubstr("check for updates again"));
  // Without rid the call fails on its arguments before any lookup.
  answer = test->call("plugin:updater|download_and_install", json::object());
  ASSERT_TRUE(answer.err);
  EXPECT_THAT(answer.err->get<std::string>(), HasSubstr("missing required key rid"));
  program_.expect_unchanged();
}

// A program in a folder the user cannot write to, as a system package installs it.
TEST(PassiveInstallTest, AFolderTheUserCannotWriteIsLeftAloneWithAMessage) {
  TemporaryFolder folder;
  const auto file = folder.path() / "quillsum";
  write_file(file, "old program");
  fs::permissions(folder.path(), fs::perms(0755));
  fs::permissions(file, fs::perms(0755));
  const std::string program = "new program";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(program.data()), program.size());

  std::string message;
  // Without root the folder is made read-only, then given its mode back before the ASSERT so that
  // TemporaryFolder can remove it.
  if (::geteuid() != 0) {
    fs::permissions(folder.path(), fs::perms(0555));
    auto installed = updater::install_passive(file, bytes, "Quillsum");
    fs::permissions(folder.path(), fs::perms(0755));
    ASSERT_FALSE(installed);
    message = installed.error().message;
  } else {
    // Root writes anywhere: the install runs in a child as an ordinary user.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      // The group is changed before the user, since after setuid the child could no longer change
      // its group; exit code 3 is caught by the status check below.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(3);
      auto installed = updater::install_passive(file, bytes, "Quillsum");
      const std::string text = installed ? "installed" : installed.error().message;
      (void)!::write(channel[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(channel[1]);
    char buffer[1024];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
      message.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_THAT(message, HasSubstr("is not writable by this user"));
  EXPECT_THAT(message, HasSubstr("Please update Quillsum through your system's package manager."));
  // The old file is left as it was and no other file remains, so a refused install leaves nothing
  // behind.
  EXPECT_EQ(read_file(file), "old program");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(PassiveInstallTest, ReplacesTheFileBehindALinkAndKeepsItsMode) {
  TemporaryFolder folder;
  const auto file = folder.path() / "quillsum";
  write_file(file, "old program");
  fs::permissions(file, fs::perms(0711));
  fs::create_symlink(file, folder.path() / "link");
  const std::string program = "new program";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(program.data()), program.size());
  // The install goes through the link and replaces the file it points to: the link stays a link
  // and 0711 is kept.
  EXPECT_TRUE(updater::install_passive(folder.path() / "link", bytes, "Quillsum"));
  EXPECT_EQ(read_file(file), "new program");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0711));
  EXPECT_TRUE(fs::is_symlink(folder.path() / "link"));
}

TEST(SemanticVersionTest, OrdersAsSemanticVersioningDoes) {
  // Each version is lower than the next.
  const std::vector<std::string> ordered = {
      "0.2.4-alpha", "0.2.4-alpha.1", "0.2.4-alpha.beta",
      "0.2.4-beta",  "0.2.4-beta.2",  "0.2.4-beta.11",
      "0.2.4-rc.1",  "0.2.4",         "0.2.5",
      "0.10.0",      "1.0.0",         "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    SCOPED_TRACE(ordered[i] + " < " + ordered[i + 1]);
    const auto low = updater::parse_semantic_version(ordered[i]);
    const auto high = updater::parse_semantic_version(ordered[i + 1]);
    ASSERT_TRUE(low && high);
    EXPECT_TRUE(updater::compare_versions(*low, *high) < 0);
    EXPECT_TRUE(updater::compare_versions(*high, *low) > 0);
  }
  // Build metadata is ignored when comparing.
  EXPECT_TRUE(updater::compare_versions(*updater::parse_semantic_version("1.2.3+a"),
                                        *updater::parse_semantic_version("1.2.3+b")) == 0);
  // Refused: missing or extra parts, leading zeros in a number or a numeric pre-release, a "v"
  // prefix, an empty pre-release, metadata or identifier, a non-number part, a leading space and a
  // number too large.
  for (const std::string bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3-", "1.2.3-01", "1.2.3+",
        "1.2.3-a..b", "1.2.x", " 1.2.3", "18446744073709551616.0.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(updater::parse_semantic_version(bad));
  }
}

}  // namespace
}  // namespace zenvel
