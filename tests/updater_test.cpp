// The updater's pieces: version order, the feed, minisign signatures made at test time with
// Debian's minisign, the install step over a real file, and the https-only rule.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "call_capture.h"
#include "lib/resources.h"
#include "updater/feed.h"
#include "updater/fetch.h"
#include "updater/install.h"
#include "updater/minisign.h"
#include "updater/updater_plugin.h"
#include "updater/version.h"

namespace fs = std::filesystem;
using app::parse_semver;
using shell::Json;

namespace {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                    text.size(), "\n", &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A key pair and signatures made by the real minisign in a private folder.
class Minisign {
 public:
  explicit Minisign(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    run("minisign -G -W -p " + (dir_ / "k.pub").string() + " -s " + (dir_ / "k.sec").string());
  }
  // The configuration's form: base64 of the public key file.
  std::string pubkey() const { return base64(read_text(dir_ / "k.pub")); }
  // The feed's form: base64 of the signature file. `legacy` signs the file itself.
  std::string sign(std::string_view bytes, bool legacy = false) {
    fs::path file = dir_ / ("m" + std::to_string(++n_));
    write_text(file, bytes);
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir_ / "k.sec").string() +
        " -m " + file.string());
    return base64(read_text(file.string() + ".minisig"));
  }

 private:
  static void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1 </dev/null").c_str()), 0) << command;
  }
  fs::path dir_;
  int n_ = 0;
};

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

TEST(UpdaterVersion, NewerFollowsSemanticVersionPrecedence) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const Case cases[] = {
      {"0.3.0", "0.2.1", true},           {"0.2.10", "0.2.9", true},
      {"1.0.0", "0.9.99", true},          {"0.2.1", "0.2.1", false},
      {"0.2.0", "0.2.1", false},          {"0.2.1", "0.2.1-beta", true},
      {"0.2.1-beta", "0.2.1", false},     {"0.2.1-beta.2", "0.2.1-beta.10", false},
      {"0.2.1-rc.1", "0.2.1-beta", true}, {"0.2.1-alpha.1", "0.2.1-alpha", true},
      {"0.2.1+build.9", "0.2.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::updater::is_newer(parse_semver(c.candidate), parse_semver(c.current)), c.newer)
        << c.candidate << " vs " << c.current;
  }
}

namespace {

std::string feed(const std::string& version, const Json& platforms) {
  return Json{{"version", version},
              {"notes", "  Sửa lỗi xuất Word.\n"},
              {"pub_date", "2026-03-01T00:00:00Z"},
              {"platforms", platforms}}
      .dump();
}

const Json kLinuxEntry = {{"url", "https://updates.example/mentaro-0.3.0"}, {"signature", "c2ln"}};

}  // namespace

TEST(UpdaterFeed, OffersANewerVersionForThisPlatformOnly) {
  EXPECT_EQ(app::updater::platform_key(), "linux-x86_64");
  const auto current = parse_semver("0.2.1");

  auto found = app::updater::read_feed(
      feed("0.3.0", {{"windows-x86_64", {{"url", "https://x/setup.exe"}, {"signature", "d2lu"}}},
                     {"linux-x86_64", kLinuxEntry}}),
      "linux-x86_64", current);
  ASSERT_TRUE(found.ok()) << found.error().message;
  ASSERT_TRUE(found.value().has_value());
  EXPECT_EQ(found.value()->version, "0.3.0");
  EXPECT_EQ(found.value()->url, "https://updates.example/mentaro-0.3.0");
  EXPECT_EQ(found.value()->signature, "c2ln");
  EXPECT_EQ(found.value()->notes, "  Sửa lỗi xuất Word.\n");
  EXPECT_EQ(found.value()->pub_date, "2026-03-01T00:00:00Z");

  // The same or an older version is no update, whatever its entries say.
  for (const char* v : {"0.2.1", "0.2.0", "0.2.1-rc.1"}) {
    auto none = app::updater::read_feed(feed(v, Json::object()), "linux-x86_64", current);
    ASSERT_TRUE(none.ok()) << v;
    EXPECT_FALSE(none.value().has_value()) << v;
  }
  // A leading "v" is read.
  auto v = app::updater::read_feed(feed("v0.3.0", {{"linux-x86_64", kLinuxEntry}}), "linux-x86_64",
                                   current);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value()->version, "0.3.0");
}

TEST(UpdaterFeed, RefusesWhatCannotBeInstalledSafely) {
  const auto current = parse_semver("0.2.1");
  struct Case {
    std::string name;
    std::string text;
    std::string expected;  // part of the failure text
  };
  Json http_entry = kLinuxEntry;
  http_entry["url"] = "http://updates.example/mentaro-0.3.0";
  Json unsigned_entry = kLinuxEntry;
  unsigned_entry.erase("signature");
  Json empty_signature = kLinuxEntry;
  empty_signature["signature"] = " \n";
  Json numeric_signature = kLinuxEntry;
  numeric_signature["signature"] = 5;
  const Case cases[] = {
      {"not JSON", "<html>", "không phải đối tượng JSON"},
      {"no version", Json{{"platforms", Json::object()}}.dump(), "thiếu version"},
      {"bad version", feed("0.3", Json::object()), "không phải phiên bản"},
      {"other platforms only",
       feed("0.3.0", {{"windows-x86_64", {{"url", "https://x"}, {"signature", "x"}}}}),
       "linux-x86_64"},
      {"http address", feed("0.3.0", {{"linux-x86_64", http_entry}}), "https://"},
      {"no signature", feed("0.3.0", {{"linux-x86_64", unsigned_entry}}), "minisign"},
      {"blank signature", feed("0.3.0", {{"linux-x86_64", empty_signature}}), "minisign"},
      {"signature not text", feed("0.3.0", {{"linux-x86_64", numeric_signature}}), "minisign"},
  };
  for (const Case& c : cases) {
    auto r = app::updater::read_feed(c.text, "linux-x86_64", current);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error().message.find(c.expected), std::string::npos)
        << c.name << ": " << r.error().message;
  }
}

class UpdaterSignature : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    signer_ = new Minisign(dir_->path() / "a");
    other_ = new Minisign(dir_->path() / "b");
  }
  static void TearDownTestSuite() {
    delete signer_;
    delete other_;
    delete dir_;
  }
  static app::updater::PublicKey key(const Minisign& m) {
    auto k = app::updater::parse_public_key(m.pubkey());
    EXPECT_TRUE(k.ok()) << k.error().message;
    return k.ok() ? k.value() : app::updater::PublicKey{};
  }
  static inline TempDir* dir_ = nullptr;
  static inline Minisign* signer_ = nullptr;
  static inline Minisign* other_ = nullptr;
};

TEST_F(UpdaterSignature, BothSignatureFormsVerify) {
  const std::string program = "#!/bin/sh\necho 0.3.0\n" + std::string(100000, 'x');
  for (bool legacy : {false, true}) {
    std::string signature = signer_->sign(program, legacy);
    // The form is in the first two bytes of the signature line: "ED" pre-hashed, "Ed" legacy.
    std::string file = unbase64(signature);
    std::size_t start = file.find('\n') + 1;
    std::string line = file.substr(start, file.find('\n', start) - start);
    EXPECT_EQ(unbase64(line).substr(0, 2), legacy ? "Ed" : "ED");
    auto verified = app::updater::verify_signature(key(*signer_), signature, program);
    ASSERT_TRUE(verified.ok()) << (legacy ? "legacy: " : "pre-hashed: ")
                               << verified.error().message;
    EXPECT_EQ(verified.value().bytes(), program);
  }
}

TEST_F(UpdaterSignature, EveryDoubtIsARefusalThatNamesMinisign) {
  const std::string program = "#!/bin/sh\necho 0.3.0\n";
  const std::string good = signer_->sign(program);
  const std::string legacy = signer_->sign(program, true);
  std::string text = unbase64(good);
  auto lines_of = [](const std::string& t) {
    std::vector<std::string> lines;
    std::stringstream s(t);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
  };
  auto join = [](const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t;
  };
  // The algorithm bytes changed to one minisign does not have.
  auto lines = lines_of(text);
  std::string raw = unbase64(lines[1]);
  raw[1] = 'X';
  lines[1] = base64(raw);
  const std::string unknown_algorithm = base64(join(lines));
  // Another trusted comment than the one that was signed.
  lines = lines_of(text);
  lines[2] = "trusted comment: timestamp:0\tfile:other";
  const std::string forged_comment = base64(join(lines));
  // A legacy signature relabelled as pre-hashed.
  lines = lines_of(unbase64(legacy));
  raw = unbase64(lines[1]);
  raw[1] = 'D';
  lines[1] = base64(raw);
  const std::string relabelled = base64(join(lines));

  struct Case {
    std::string name;
    std::string signature;
    std::string bytes;
    bool other_key = false;
  };
  const Case cases[] = {
      {"tampered program", good, program + " "},
      {"tampered program, legacy form", legacy, "#!/bin/sh\necho 0.4.0\n"},
      {"signed with another key", other_->sign(program), program},
      {"missing signature", "", program},
      {"blank signature", "  \n", program},
      {"not base64", "%%%", program},
      {"not a signature file", base64("hello\n"), program},
      {"unknown algorithm", unknown_algorithm, program},
      {"forged trusted comment", forged_comment, program},
      {"legacy signature relabelled pre-hashed", relabelled, program},
  };
  for (const Case& c : cases) {
    auto r = app::updater::verify_signature(key(*signer_), c.signature, c.bytes);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error().message.find("minisign"), std::string::npos) << c.name;
  }
}

TEST_F(UpdaterSignature, AnUnreadableKeyIsARefusal) {
  std::string pub = unbase64(signer_->pubkey());
  std::string x_key = pub;
  x_key[x_key.find('\n') + 1] = 'X';  // the key line no longer decodes to "Ed…"
  for (const std::string& bad :
       {std::string(), std::string("not base64!"), base64("untrusted comment: only a comment\n"),
        base64(x_key), base64(pub.substr(0, pub.size() - 10) + "\n")}) {
    auto k = app::updater::parse_public_key(bad);
    ASSERT_FALSE(k.ok()) << bad;
    EXPECT_NE(k.error().message.find("minisign"), std::string::npos);
  }
  // The release key of the configuration is readable.
  EXPECT_TRUE(app::updater::parse_public_key(app::updater::configured_updater().pubkey).ok());
}

class UpdaterInstall : public testing::Test {
 protected:
  void SetUp() override {
    target_ = dir_.path() / "mentaro";
    write_text(target_, "old program");
    ::chmod(target_.c_str(), 0755);
    signer_ = std::make_unique<Minisign>(keys_.path());
    key_ = app::updater::parse_public_key(signer_->pubkey()).value();
  }
  app::updater::VerifiedBytes verified(const std::string& bytes) {
    return app::updater::verify_signature(key_, signer_->sign(bytes), bytes).take();
  }

  TempDir dir_, keys_;
  fs::path target_;
  std::unique_ptr<Minisign> signer_;
  app::updater::PublicKey key_;
};

TEST_F(UpdaterInstall, TheVerifiedProgramReplacesTheFileInOneRename) {
  struct stat before {};
  ::stat(target_.c_str(), &before);
  ASSERT_TRUE(app::updater::install_program(target_, verified("new program")).ok());
  EXPECT_EQ(read_text(target_), "new program");
  struct stat after {};
  ::stat(target_.c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0755u);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file in its place, not a rewrite
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"mentaro"});
}

TEST_F(UpdaterInstall, AFailedWriteLeavesTheProgramAsItWas) {
  // A file-size limit makes the write of the new program fail half-way.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  auto big = verified(std::string(100000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto r = app::updater::install_program(target_, big);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(read_text(target_), "old program");
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"mentaro"});

  // Nothing installed where there is no program, and nothing left behind.
  EXPECT_FALSE(app::updater::install_program(dir_.path() / "missing", verified("x")).ok());
  EXPECT_FALSE(app::updater::install_program(dir_.path(), verified("x")).ok());
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"mentaro"});
}

namespace {

// A listening socket on a free loopback port; counts the connections that reached it.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  int accepted() {
    int n = 0;
    for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
    return n;
  }

 private:
  int fd_;
  int port_;
};

}  // namespace

TEST(UpdaterHttps, AnythingButHttpsIsRefusedBeforeAConnection) {
  Listener server;
  const std::string base = "127.0.0.1:" + std::to_string(server.port());
  const std::vector<std::string> refused = {"http://" + base + "/updates/latest.json",
                                            "ftp://" + base + "/latest.json",
                                            "file:///etc/passwd",
                                            "HTTP://" + base + "/x",
                                            "//" + base + "/x",
                                            "https://"};
  for (const std::string& url : refused) {
    auto r = app::updater::fetch_text(url, {});
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_NE(r.error().message.find("https://"), std::string::npos) << r.error().message;
  }
  EXPECT_TRUE(app::updater::require_https("https://api.norvane.vn/updates/latest.json").ok());

  // The plug-in's check with an http feed: refused, and the server never saw a connection.
  app::ResourceTable table;
  app::updater::UpdaterPlugin plugin(
      {"http://" + base + "/updates/latest.json", "", "0.2.1", "", nullptr}, table);
  auto t = testing_support::make_call("plugin:updater|check", Json{{"timeout", 2000}});
  plugin.handle("check", t.call);
  auto answer = t.reply->wait();
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.value.get<std::string>().find("https://"), std::string::npos);
  EXPECT_EQ(server.accepted(), 0);
}

TEST(UpdaterPlugin, RefusesUnknownCommandsAndIdsWithoutWork) {
  app::ResourceTable table;
  app::updater::UpdaterPlugin plugin(app::updater::configured_updater(), table);
  struct Case {
    std::string command;
    Json args;
    std::string expected;
  };
  const Case cases[] = {
      {"download_and_install", Json::object(), "not found"},
      {"download", Json{{"rid", 77}}, "77"},
      {"download", Json{{"rid", "1"}}, "invalid args `rid`"},
      {"install", Json{{"updateRid", 1}, {"bytesRid", 2}}, "không có bản cập nhật"},
      {"install", Json{{"updateRid", 1}}, "missing required key bytesRid"},
  };
  for (const Case& c : cases) {
    auto t = testing_support::make_call("plugin:updater|" + c.command, c.args);
    plugin.handle(c.command, t.call);
    auto answer = t.reply->wait();
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_NE(answer.value.get<std::string>().find(c.expected), std::string::npos)
        << c.command << ": " << answer.value;
  }
}
