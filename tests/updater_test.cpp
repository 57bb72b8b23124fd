// The updater's pieces: version order, the feed, minisign signatures made at test time with
// Debian's minisign, the install step over a real file, the download folders, failure kinds,
// and the https-only rule. Permission cases run in a child process as the user nobody.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "call_capture.h"
#include "lib/resources.h"
#include "lib/router.h"
#include "shell/json_limits.h"
#include "updater/download_folder.h"
#include "updater/failure.h"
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

// Encodes with the standard alphabet and padding; the length macro counts a trailing NUL byte that
// libsodium writes, so the string is made one larger than the text and then cut back.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Decoded bytes are never more than the text, so a buffer of the text's size is enough; newlines
// are skipped as ignorable characters, and the string is cut to the length libsodium reports
// having written.
std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                    text.size(), "\n", &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

// Reads the whole file in binary mode, so signature files and programs come back byte for byte.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Sorted so that comparisons against an expected list do not depend on the order the directory
// yields its entries.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A key pair and signatures made by the real minisign in a private folder.
class Minisign {
 public:
  // Generates a fresh key pair with -W, so the secret key has no password and signing needs no
  // input.
  explicit Minisign(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    run("minisign -G -W -p " + (dir_ / "k.pub").string() + " -s " + (dir_ / "k.sec").string());
  }
  // The configuration's form: base64 of the public key file.
  std::string pubkey() const { return base64(read_text(dir_ / "k.pub")); }
  // The feed's form: base64 of the signature file, whose trusted comment names the version
  // and file it is for (as the release steps sign). `legacy` signs the file itself.
  std::string sign(std::string_view bytes, bool legacy = false,
                   const app::updater::SignedFor& signed_for = kSignedFor) {
    // The trusted comment is passed with -t as "version:<v>" and "file:<f>" joined by a tab; the
    // default names version 0.3.0 and file mentaro-0.3.0.
    return sign_with(bytes, legacy,
                     "-t 'version:" + signed_for.version + "\tfile:" + signed_for.file + "'");
  }
  // With minisign's own trusted comment, which names a file but no version.
  std::string sign_plain(std::string_view bytes) { return sign_with(bytes, false, ""); }

  // The default pair that sign() puts in the trusted comment, and that most tests pass as the
  // expected version and file.
  static inline const app::updater::SignedFor kSignedFor{"0.3.0", "mentaro-0.3.0"};

 private:
  std::string sign_with(std::string_view bytes, bool legacy, const std::string& comment) {
    fs::path file = dir_ / ("m" + std::to_string(++n_));
    write_text(file, bytes);
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir_ / "k.sec").string() +
        " -m " + file.string() + " " + comment);
    return base64(read_text(file.string() + ".minisig"));
  }
  // Output is discarded and stdin closed so minisign cannot wait for input; a non-zero exit fails
  // the test and returns from this helper only, not from the caller.
  static void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1 </dev/null").c_str()), 0) << command;
  }
  // Holds the key files k.pub and k.sec and every signed message.
  fs::path dir_;
  int n_ = 0;
};

class TempDir {
 public:
  // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700; the destructor
  // removes it with everything inside.
  TempDir() {
    std::string t = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs `body` in a child process as the user nobody (everything else here runs as root, to
// whom no folder is closed) and gives back its answer.
bool as_nobody(const std::function<bool()>& body) {
  // Without a user nobody the permission cases cannot run, so this is recorded as a failure rather
  // than passing silently.
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) {
    ADD_FAILURE() << "no user nobody";
    return false;
  }
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  // The child drops supplementary groups, then the group, then the user, in that order, because
  // after giving up the root user id it may no longer change its groups.
  pid_t child = ::fork();
  if (child == 0) {
    // Exit 3 marks a failed drop of privileges; _exit keeps the child from running the parent's
    // exit handlers and test-framework teardown.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      ::_exit(3);
    }
    ::_exit(body() ? 0 : 1);
  }
  // Exit codes 0 and 1 are the body's answer; anything else, such as the drop failing or a crash,
  // fails the test through the status check.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "child status " << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uid_t nobody_uid() { return ::getpwnam("nobody")->pw_uid; }

}  // namespace

// Cases cover numeric rather than text order (0.2.10 over 0.2.9), a release over its pre-release,
// pre-release numbers compared as numbers (beta.2 below beta.10), rc above beta by text, a longer
// pre-release above its prefix, and build metadata that does not make a version newer.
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

// Builds a feed whose notes keep leading spaces and a trailing newline, so the test can see they
// pass through unchanged.
std::string feed(const std::string& version, const Json& platforms) {
  return Json{{"version", version},
              {"notes", "  Sửa lỗi xuất Word.\n"},
              {"pub_date", "2026-03-01T00:00:00Z"},
              {"platforms", platforms}}
      .dump();
}

// The signature here is never checked by read_feed, so any text stands in place of a real one.
const Json kLinuxEntry = {{"url", "https://updates.example/mentaro-0.3.0"}, {"signature", "c2ln"}};

}  // namespace

TEST(UpdaterFeed, OffersANewerVersionForThisPlatformOnly) {
  // The expected key assumes the tests run on 64-bit x86 Linux.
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
  // The file name is the last path segment of the address, here the whole final part of the url.
  EXPECT_EQ(found.value()->file, "mentaro-0.3.0");
  EXPECT_EQ(found.value()->signature, "c2ln");
  EXPECT_EQ(found.value()->notes, "  Sửa lỗi xuất Word.\n");
  EXPECT_EQ(found.value()->pub_date, "2026-03-01T00:00:00Z");

  // The same or an older version is no update, whatever its entries say.
  for (const char* v : {"0.2.1", "0.2.0", "0.2.1-rc.1"}) {
    // With an empty platforms object the result is still ok and empty, so the version is compared
    // before any platform entry is looked for; 0.2.1-rc.1 counts as older than 0.2.1.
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

TEST(UpdaterFeed, TheFileIsTheLastSegmentOfTheAddress) {
  const auto current = parse_semver("0.2.1");
  // The query and fragment are dropped, so "...b/mentaro_0.3.0?x=1#y" gives "mentaro_0.3.0"; a
  // single segment after the host is the file itself.
  for (auto [url, file] : {std::pair{"https://u.example/a/b/mentaro_0.3.0?x=1#y", "mentaro_0.3.0"},
                           std::pair{"https://u.example/app", "app"}}) {
    Json entry = kLinuxEntry;
    entry["url"] = url;
    auto found =
        app::updater::read_feed(feed("0.3.0", {{"linux-x86_64", entry}}), "linux-x86_64", current);
    ASSERT_TRUE(found.ok()) << url << ": " << found.error().message;
    EXPECT_EQ(found.value()->file, file);
  }
}

// A feed nested far deeper than any reader should follow, and one at the limit.
std::string nested_feed(std::size_t depth) {
  // dump() ends with the closing brace and no whitespace, so removing the last character leaves
  // the object open for one more member.
  std::string text = feed("9.9.9", {{"linux-x86_64", kLinuxEntry}});
  text.pop_back();  // the closing brace, to add a member
  return text + ",\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(UpdaterFeed, ADeeplyNestedFeedIsRefusedBeforeItIsRead) {
  const auto current = parse_semver("0.2.1");
  // 200000 levels checks that the depth is refused up front, rather than the parse going that
  // deep.
  auto deep = app::updater::read_feed(nested_feed(200000), "linux-x86_64", current);
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().message.find("lồng sâu"), std::string::npos) << deep.error().message;
  // At the limit of every other JSON boundary (the feed object is one level) it is read.
  auto at_limit =
      app::updater::read_feed(nested_feed(shell::kMaxJsonDepth - 1), "linux-x86_64", current);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
  EXPECT_EQ(at_limit.value()->version, "9.9.9");
  EXPECT_FALSE(
      app::updater::read_feed(nested_feed(shell::kMaxJsonDepth), "linux-x86_64", current).ok());
}

TEST(UpdaterFeed, RefusesWhatCannotBeInstalledSafely) {
  const auto current = parse_semver("0.2.1");
  struct Case {
    std::string name;
    std::string text;
    std::string expected;  // part of the failure text
  };
  // Each entry differs from the good one in a single field, so each case fails for just one
  // reason.
  Json http_entry = kLinuxEntry;
  http_entry["url"] = "http://updates.example/mentaro-0.3.0";
  Json dir_entry = kLinuxEntry;
  dir_entry["url"] = "https://updates.example/updates/";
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
      {"address without a file", feed("0.3.0", {{"linux-x86_64", dir_entry}}), "tệp"},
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
  // Key pairs are made once for the whole suite because each one runs the external tool; two
  // signers let one test check a signature made with a key other than the one trusted.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    signer_ = new Minisign(dir_->path() / "a");
    other_ = new Minisign(dir_->path() / "b");
  }
  // The signers are deleted before the folder; the TempDir destructor then removes both key
  // folders.
  static void TearDownTestSuite() {
    delete signer_;
    delete other_;
    delete dir_;
  }
  // On a parse failure the failure is recorded and a default key returned, so the test goes on and
  // the following verification fails instead of crashing.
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
  // The 100000 padding bytes make the program far larger than the script header, for both the
  // hashed and the unhashed form.
  const std::string program = "#!/bin/sh\necho 0.3.0\n" + std::string(100000, 'x');
  for (bool legacy : {false, true}) {
    std::string signature = signer_->sign(program, legacy);
    // The form is in the first two bytes of the signature line: "ED" pre-hashed, "Ed" legacy.
    std::string file = unbase64(signature);
    std::size_t start = file.find('\n') + 1;
    std::string line = file.substr(start, file.find('\n', start) - start);
    EXPECT_EQ(unbase64(line).substr(0, 2), legacy ? "Ed" : "ED");
    auto verified =
        app::updater::verify_signature(key(*signer_), signature, program, Minisign::kSignedFor);
    ASSERT_TRUE(verified.ok()) << (legacy ? "legacy: " : "pre-hashed: ")
                               << verified.error().message;
    // On success the result carries exactly the bytes that were checked.
    EXPECT_EQ(verified.value().bytes(), program);
  }
}

TEST_F(UpdaterSignature, EveryDoubtIsARefusalThatNamesMinisign) {
  const std::string program = "#!/bin/sh\necho 0.3.0\n";
  const std::string good = signer_->sign(program);
  const std::string legacy = signer_->sign(program, true);
  // The good signature's lines are reused below to build broken variants that differ from it in
  // one place each.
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
  // The second byte of the decoded signature line is the second letter of the algorithm name, so
  // writing 'X' there gives a name that is neither form.
  std::string raw = unbase64(lines[1]);
  raw[1] = 'X';
  lines[1] = base64(raw);
  const std::string unknown_algorithm = base64(join(lines));
  // Another trusted comment than the one that was signed.
  lines = lines_of(text);
  // The global signature covers the trusted comment, so a changed comment no longer matches it
  // even though the file signature is intact.
  lines[2] = "trusted comment: timestamp:0\tfile:other";
  const std::string forged_comment = base64(join(lines));
  // A legacy signature relabelled as pre-hashed.
  lines = lines_of(unbase64(legacy));
  // Turning "Ed" into "ED" makes the verifier hash the program before checking, so a signature
  // made over the unhashed bytes no longer matches.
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
  // Every case must fail with a message that names minisign and starts with the signature-invalid
  // kind, however early or late the check that refuses it.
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
    auto r =
        app::updater::verify_signature(key(*signer_), c.signature, c.bytes, Minisign::kSignedFor);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error().message.find("minisign"), std::string::npos) << c.name;
    EXPECT_TRUE(r.error().message.starts_with("UPDATE_SIGNATURE_INVALID: ")) << c.name;
  }
}

TEST_F(UpdaterSignature, TheTrustedCommentMustNameTheOfferedVersionAndFile) {
  const std::string program = "#!/bin/sh\necho 0.2.0\n";
  using app::updater::SignedFor;
  // The version and file that the feed offered; the trusted comment must name both of these.
  const SignedFor offered{"0.3.0", "mentaro-0.3.0"};
  struct Case {
    std::string name;
    std::string signature;
    bool accepted;
  };
  const Case cases[] = {
      {"version and file", signer_->sign(program, false, offered), true},
      {"the legacy form", signer_->sign(program, true, offered), true},
      {"a leading v on either side", signer_->sign(program, false, {"v0.3.0", "mentaro-0.3.0"}),
       true},
      // An older program, signed for its own version, offered as a newer one.
      {"another version", signer_->sign(program, false, {"0.2.0", "mentaro-0.3.0"}), false},
      {"a longer version", signer_->sign(program, false, {"0.3.0.1", "mentaro-0.3.0"}), false},
      {"another file", signer_->sign(program, false, {"0.3.0", "mentaro-0.2.0"}), false},
      {"minisign's own comment (no version)", signer_->sign_plain(program), false},
  };
  for (const Case& c : cases) {
    auto r = app::updater::verify_signature(key(*signer_), c.signature, program, offered);
    EXPECT_EQ(r.ok(), c.accepted) << c.name << ": " << (r.ok() ? "" : r.error().message);
    if (!r.ok()) {
      EXPECT_TRUE(r.error().message.starts_with("UPDATE_SIGNATURE_INVALID: ")) << c.name;
    }
  }
}

TEST_F(UpdaterSignature, AnUnreadableKeyIsARefusal) {
  // The decoded public key file is an untrusted comment line followed by the base64 key line.
  std::string pub = unbase64(signer_->pubkey());
  std::string x_key = pub;
  x_key[x_key.find('\n') + 1] = 'X';  // the key line no longer decodes to "Ed…"
  // The bad keys are empty text, text that is not base64, a file with only a comment, a key line
  // that decodes to the wrong algorithm, and a key line cut short.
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
  // Each test starts with an executable old program and a fresh signing key in a separate folder,
  // so the install folder holds only the program.
  void SetUp() override {
    target_ = dir_.path() / "mentaro";
    write_text(target_, "old program");
    ::chmod(target_.c_str(), 0755);
    signer_ = std::make_unique<Minisign>(keys_.path());
    key_ = app::updater::parse_public_key(signer_->pubkey()).value();
  }
  // Signs the bytes and verifies them at once; take() moves the verified bytes out of the result,
  // because install_program accepts only bytes that have passed verification.
  app::updater::VerifiedBytes verified(const std::string& bytes) {
    return app::updater::verify_signature(key_, signer_->sign(bytes), bytes, Minisign::kSignedFor)
        .take();
  }

  TempDir dir_, keys_;
  fs::path target_;
  std::unique_ptr<Minisign> signer_;
  app::updater::PublicKey key_;
};

TEST_F(UpdaterInstall, TheVerifiedProgramReplacesTheFileInOneRename) {
  // The file's inode before the install, to tell a replacement from an overwrite.
  struct stat before {};
  ::stat(target_.c_str(), &before);
  ASSERT_TRUE(app::updater::install_program(target_, verified("new program")).ok());
  EXPECT_EQ(read_text(target_), "new program");
  struct stat after {};
  ::stat(target_.c_str(), &after);
  // The old mode 0755 is kept on the new file.
  EXPECT_EQ(after.st_mode & 07777, 0755u);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file in its place, not a rewrite
  // No temporary file is left in the folder after a successful install.
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"mentaro"});
}

TEST_F(UpdaterInstall, AFailedWriteLeavesTheProgramAsItWas) {
  // A file-size limit makes the write of the new program fail half-way.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  // Signed before the limit is lowered, because signing writes its own 100000-byte message file,
  // which would also hit the limit.
  auto big = verified(std::string(100000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit is raised back before any assertion, so a failing assertion cannot leave the rest of
  // the run under it.
  auto r = app::updater::install_program(target_, big);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(read_text(target_), "old program");
  // The partly written new file is removed, not left beside the program.
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"mentaro"});

  // Nothing installed where there is no program, and nothing left behind.
  EXPECT_FALSE(app::updater::install_program(dir_.path() / "missing", verified("x")).ok());
  // A folder given as the program is refused just like a missing file.
  EXPECT_FALSE(app::updater::install_program(dir_.path(), verified("x")).ok());
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"mentaro"});
}

TEST_F(UpdaterInstall, AFolderThisAccountCannotWriteIsAPermissionFailure) {
  ::chmod(dir_.path().c_str(), 0755);  // nobody may enter, not write
  // Verified in the parent, since the signing key folder is root's and closed to nobody; the child
  // gets the bytes as a copy through fork.
  auto update = verified("new program");
  // The child's answer: whether the failure is headed by the permission kind.
  EXPECT_TRUE(as_nobody([&] {
    auto r = app::updater::install_program(target_, update);
    return !r.ok() && r.error().message.starts_with(
                          "UPDATE_NO_PERMISSION: không ghi được vào thư mục cài đặt");
  }));
  EXPECT_EQ(read_text(target_), "old program");
  // Other failures are neither permission nor a full disk.
  auto missing = app::updater::install_program(dir_.path() / "missing", update);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message.starts_with("UPDATE_INSTALL_FAILED: "))
      << missing.error().message;
}

TEST(UpdaterFailure, KindsOfSystemErrors) {
  using app::updater::FailureKind;
  // Access and read-only errors count as no permission, full disk and exceeded quota as disk full,
  // and everything else, including EFBIG from a size limit, as a plain install failure.
  const std::pair<int, FailureKind> cases[] = {
      {EACCES, FailureKind::NoPermission}, {EPERM, FailureKind::NoPermission},
      {EROFS, FailureKind::NoPermission},  {ENOSPC, FailureKind::DiskFull},
      {EDQUOT, FailureKind::DiskFull},     {EIO, FailureKind::Install},
      {ENOENT, FailureKind::Install},      {EFBIG, FailureKind::Install},
  };
  for (auto [err, kind] : cases) EXPECT_EQ(app::updater::kind_of_errno(err), kind) << err;
  // The message is the kind's tag, the context, then the system's text for the error number,
  // joined by ": ".
  EXPECT_EQ(app::updater::os_failure("không ghi được tệp tải về", ENOSPC).message,
            "UPDATE_DISK_FULL: không ghi được tệp tải về: No space left on device");
  EXPECT_EQ(app::updater::failure(FailureKind::Network, "x").message, "UPDATE_DOWNLOAD_FAILED: x");
}

// Replacing the program by rename needs write access to its folder, and in a sticky folder also
// ownership of the file; the cases are judged by nobody.
TEST(UpdaterSelfUpdate, SupportedOnlyWhereTheProgramFileCanBeReplaced) {
  TempDir root;
  ::chmod(root.path().c_str(), 0755);
  // Creates the folder and program as root, sets the owners, and only then applies the folder's
  // mode, so the mode is the last thing set.
  auto program_in = [&](const std::string& folder, mode_t mode, uid_t folder_owner,
                        uid_t file_owner) {
    fs::path dir = root.path() / folder;
    fs::create_directories(dir);
    write_text(dir / "mentaro", "program");
    ::chmod((dir / "mentaro").c_str(), 0755);
    ::chown(dir.c_str(), folder_owner, static_cast<gid_t>(-1));
    ::chown((dir / "mentaro").c_str(), file_owner, static_cast<gid_t>(-1));
    ::chmod(dir.c_str(), mode);
    return dir / "mentaro";
  };
  const uid_t nobody = nobody_uid();
  struct Case {
    std::string name;
    fs::path program;
    bool supported;
  };
  // A folder of one's own works even when the file is root's, since a rename needs only the
  // folder; in a sticky folder the file's owner decides.
  const Case cases[] = {
      // A system-wide install: the folder is the administrator's.
      {"folder of another user", program_in("system", 0755, 0, 0), false},
      {"read-only folder of one's own", program_in("readonly", 0555, nobody, nobody), false},
      {"folder of one's own", program_in("own", 0755, nobody, 0), true},
      {"sticky shared folder, file of another", program_in("shared", 01777, 0, 0), false},
      {"sticky shared folder, own file", program_in("shared-own", 01777, 0, nobody), true},
      {"no such file", root.path() / "own" / "missing", false},
      {"a folder, not a file", root.path() / "own", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(as_nobody([&] { return app::updater::can_replace_program(c.program); }), c.supported)
        << c.name;
  }
  // The same question as the page asks it: this test program's own folder is root's.
  EXPECT_FALSE(as_nobody([] {
    // Asked through the command dispatcher with the running test binary as the program;
    // reply->now() gives the answer only if it was already sent.
    auto t = testing_support::make_call("updater_self_update_supported");
    app::dispatch_command(t.call);
    auto answer = t.reply->now();
    return answer && answer->ok && answer->value == true;
  }));
  auto t = testing_support::make_call("updater_self_update_supported");
  ASSERT_TRUE(app::dispatch_command(t.call));
  EXPECT_EQ(t.reply->now()->value, true);
}

namespace {

// Makes a download folder in a child process that then ends without any clean-up, as the
// program does; gives back its path.
fs::path left_behind_folder(const fs::path& temp) {
  // A pipe carries the folder path back from the child; an empty path means the folder could not
  // be made.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    auto folder = app::updater::DownloadFolder::create(temp);
    std::string path = folder ? folder.value()->dir().string() : "";
    // On a failed create the child writes to /dev/null and still sends an empty path, so the
    // parent always gets an answer.
    write_text(folder ? folder.value()->file() : fs::path("/dev/null"), "partial");
    (void)!::write(pipe_fds[1], path.data(), path.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  // A single read of at most 4096 bytes, enough for a temporary path; zero bytes gives an empty
  // path, which the test rejects.
  return n > 0 ? fs::path(std::string(buffer, static_cast<std::size_t>(n))) : fs::path();
}

}  // namespace

TEST(UpdaterDownloadFolder, LeftBehindFoldersGoAndLiveOnesStay) {
  TempDir temp;
  auto live = app::updater::DownloadFolder::create(temp.path());
  ASSERT_TRUE(live.ok()) << live.error().message;
  const fs::path live_dir = live.value()->dir();
  EXPECT_TRUE(live_dir.filename().string().starts_with("mentaro-update-"));
  // The download folder is open to its owner only (0700).
  EXPECT_EQ(fs::status(live_dir).permissions() & fs::perms::all, fs::perms::owner_all);

  const fs::path left = left_behind_folder(temp.path());
  ASSERT_FALSE(left.empty());
  // The child's partial file, named "program", is still there, because _exit ran no clean-up.
  ASSERT_TRUE(fs::exists(left / "program"));
  // Without a lock file: one left by an older program, and one being made right now.
  const fs::path old_unlocked = temp.path() / "mentaro-update-old123";
  const fs::path new_unlocked = temp.path() / "mentaro-update-new123";
  fs::create_directories(old_unlocked);
  write_text(old_unlocked / "program", "x");
  // Both times are set an hour back, so this unlocked folder counts as old, while the one made
  // just after keeps its fresh time.
  utimbuf hour_ago{::time(nullptr) - 3600, ::time(nullptr) - 3600};
  ::utime(old_unlocked.c_str(), &hour_ago);
  fs::create_directories(new_unlocked);
  // Not this program's, not this user's, or not a folder: never touched.
  const fs::path other_name = temp.path() / "other-update-abc";
  fs::create_directories(other_name);
  // Old and named like a download folder, but owned by nobody, so it belongs to another user.
  const fs::path other_user = temp.path() / "mentaro-update-nobody";
  fs::create_directories(other_user);
  ::utime(other_user.c_str(), &hour_ago);
  ::chown(other_user.c_str(), nobody_uid(), static_cast<gid_t>(-1));
  TempDir elsewhere;
  write_text(elsewhere.path() / "keep", "x");
  // A symlink with the right name: the folder it points to and its contents must survive the
  // sweep.
  fs::create_directory_symlink(elsewhere.path(), temp.path() / "mentaro-update-link");

  app::updater::remove_stale_download_folders(temp.path());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(old_unlocked));
  // A folder still held by a live object keeps its lock file and is not removed.
  EXPECT_TRUE(fs::exists(live_dir / "lock"));
  EXPECT_TRUE(fs::exists(new_unlocked));
  EXPECT_TRUE(fs::exists(other_name));
  EXPECT_TRUE(fs::exists(other_user));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "keep"));

  // The program ends: the plug-in removes what it still holds; the object's own end does not
  // mind that the folder is gone.
  app::ResourceTable table;
  // The plug-in is made with the configured release settings and its own empty resource table.
  app::updater::UpdaterPlugin plugin(app::updater::configured_updater(), table);
  plugin.on_exit();
  EXPECT_FALSE(fs::exists(live_dir));
  // Destroying the object after its folder is already gone must not fail.
  live.value().reset();
  EXPECT_FALSE(fs::exists(live_dir));
  // Without on_exit, destroying the object removes its folder itself.
  auto another = app::updater::DownloadFolder::create(temp.path());
  const fs::path another_dir = another.value()->dir();
  another.value().reset();
  EXPECT_FALSE(fs::exists(another_dir));
}

namespace {

// A listening socket on a free loopback port; counts the connections that reached it.
class Listener {
 public:
  // Binding to port zero lets the system pick a free port, read back with getsockname; the socket
  // is non-blocking so accepted() never waits.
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
  // Accepts and closes every waiting connection until accept fails, which on the non-blocking
  // socket means none are left; the count is how many clients connected.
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
  // No connection reached the listener, so the scheme was refused before any network work.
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
  // The resource table is empty, so every id is unknown: a numeric id is named in the message, a
  // text id is an argument error, and a missing bytesRid is reported as a missing key.
  const Case cases[] = {
      {"download_and_install", Json::object(), "not found"},
      {"download", Json{{"rid", 77}}, "77"},
      {"download", Json{{"rid", "1"}}, "invalid args `rid`"},
      {"install", Json{{"updateRid", 1}, {"bytesRid", 2}},
       "UPDATE_NOT_FOUND: không có bản cập nhật"},
      {"download", Json{{"rid", 78}}, "UPDATE_NOT_FOUND: "},
      {"install", Json{{"updateRid", 1}}, "missing required key bytesRid"},
  };
  for (const Case& c : cases) {
    auto t = testing_support::make_call("plugin:updater|" + c.command, c.args);
    plugin.handle(c.command, t.call);
    auto answer = t.reply->wait();
    // Every case is refused, and the message holds the expected text.
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_NE(answer.value.get<std::string>().find(c.expected), std::string::npos)
        << c.command << ": " << answer.value;
  }
}
