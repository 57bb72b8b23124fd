// Saving a Word document: the extension rule, the write that never leaves half a file,
// and the command's answers, with a stand-in for the dialog and the opener.
#include "export/save_and_open.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "export/write_failure.h"
#include "lib/command_args.h"

namespace fs = std::filesystem;
using shell::Json;

namespace {

// Everything in a folder, hidden files included.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "docx-save-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

  std::vector<std::string> entries() const { return entries_of(path_); }

 private:
  fs::path path_;
};

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string times(int n, std::string_view s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// As if the file had last been written longer ago than a save could still be running.
void make_abandoned(const fs::path& p) {
  timespec when[2];
  ::clock_gettime(CLOCK_REALTIME, &when[0]);
  when[0].tv_sec -= app::kAbandonedTempAge.count() + 60;
  when[1] = when[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// The temporary files in a folder.
std::vector<std::string> temps_in(const fs::path& folder) {
  std::vector<std::string> temps;
  for (const auto& name : entries_of(folder)) {
    if (name.starts_with(".") && name.ends_with(".tmp")) temps.push_back(name);
  }
  return temps;
}

// Runs `body` in a child process, which ends it with _exit: its exit status and what it
// printed.
std::pair<int, std::string> in_child(const std::function<void()>& body) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {-1, std::strerror(errno)};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    body();
    ::_exit(126);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

// What the command does with a chosen path: the rule, then the write.
shell::Result<void> save_to(const fs::path& chosen, const std::string& contents) {
  auto target = app::ensure_docx_path(chosen);
  if (!target) return target.error();
  return app::write_document(target.value(), bytes_of(contents));
}

}  // namespace

TEST(EnsureDocxPath, EveryCaseOfTheRule) {
  TempDir dir;
  write_text(dir / "Taken.docx", "old");
  fs::create_directory(dir / "Folder.docx");
  fs::create_symlink(dir / "nowhere", dir / "Dangling.docx");
  fs::create_symlink(dir / "Taken.docx", dir / "Linked.docx");

  const std::string only = app::kOnlyDocx;
  const std::string exists = app::kDocxExists;
  struct Case {
    std::string chosen;
    std::string expected;  // the path to write, or the failure text
    bool appended = false;
  } cases[] = {
      // ".docx" in any letter case is kept as typed; the dialog asked about overwriting.
      {"Bai1.docx", "Bai1.docx"},
      {"Bai1.DOCX", "Bai1.DOCX"},
      {"Bai1.DocX", "Bai1.DocX"},
      {"a.b.docx", "a.b.docx"},
      {"Taken.docx", "Taken.docx"},
      {"Bài 1 – Hàm số.docx", "Bài 1 – Hàm số.docx"},
      // No extension: ".docx" is put on, when that name is free.
      {"Bai1", "Bai1.docx", true},
      {"Bài 1", "Bài 1.docx", true},
      {".docx", ".docx.docx", true},
      {".hidden", ".hidden.docx", true},
      // An extension that is not text is replaced.
      {"Bai1.\xff\xfe", "Bai1.docx", true},
      // Any other extension, the empty one included.
      {"Bai1.doc", only},
      {"Bai1.pdf", only},
      {"Bai1.docx.pdf", only},
      {"Bai1.", only},
      {"Bai1.docx.", only},
      {"...", only},
      {"Bai1.dócx", only},
      // The appended name is taken by a file, a folder or a link, dangling or not.
      {"Taken", exists},
      {"Folder", exists},
      {"Dangling", exists},
      {"Linked", exists},
  };
  for (const auto& c : cases) {
    auto r = app::ensure_docx_path(dir / c.chosen);
    bool is_path = c.expected != only && c.expected != exists;
    ASSERT_EQ(r.ok(), is_path) << c.chosen;
    if (is_path) {
      EXPECT_EQ(r.value().path, dir / c.expected) << c.chosen;
      EXPECT_EQ(r.value().appended, c.appended) << c.chosen;
    } else {
      EXPECT_EQ(r.error().message, c.expected) << c.chosen;
    }
  }
  // Nothing was created or changed by the checks.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Dangling.docx", "Folder.docx", "Linked.docx",
                                                     "Taken.docx"}));
}

namespace {

const std::string kFolderGone =
    "thư mục lưu không còn nữa (ổ đĩa có thể đã được rút ra); hãy cắm lại ổ hoặc chọn thư mục "
    "khác";
const std::string kTooLong = "tên file quá dài; hãy đặt tên ngắn hơn";
const std::string kNoPermission =
    "tài khoản này không có quyền ghi vào thư mục đó; hãy chọn thư mục khác, chẳng hạn thư mục "
    "Tài liệu";

// The failure text of a write as the user nobody (the tests run as root, to whom every
// folder is open).
std::string write_as_nobody(const app::DocxTarget& target) {
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return "no user nobody";
  auto [status, text] = in_child([&] {
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
      ::_exit(3);
    }
    auto r = app::write_document(target, bytes_of("PK"));
    std::fputs(r ? "written" : r.error().message.c_str(), stdout);
    std::fflush(stdout);
    ::_exit(0);
  });
  EXPECT_EQ(status, 0) << text;
  return text;
}

}  // namespace

TEST(WriteFailureReason, EachFailureATeacherMeetsReadsInVietnameseWithWhatToDo) {
  TempDir dir;
  const fs::path here = dir / "Giáo án Hàm số.docx";
  const fs::path odd = dir / "Giáo án: Hàm số*?.docx";
  const fs::path gone = dir / "đã rút" / "Giáo án.docx";
  const std::string refused =
      "ổ đĩa không nhận ký tự \"*\", \":\", \"?\" trong tên file; hãy "
      "đặt tên khác không có ký tự đó";
  const std::string disk_full = "ổ đĩa đã đầy; hãy xoá bớt file trên ổ hoặc lưu vào ổ khác";
  struct Case {
    int err;
    fs::path file;
    std::string reason;
  } cases[] = {
      // Not found: the folder has gone, or the drive would not take a character of the name.
      {ENOENT, gone, kFolderGone},
      {ENOTDIR, gone, kFolderGone},
      {ENOENT, odd, refused},
      {ENOENT, dir / "Bài\x01.docx",
       "ổ đĩa không nhận ký tự điều khiển trong tên file; hãy đặt tên khác không có ký tự đó"},
      {EINVAL, odd, refused},
      {EILSEQ, dir / "Bai\xff.docx",
       "ổ đĩa không nhận một ký tự trong tên file; hãy đặt tên khác chỉ gồm chữ, số và dấu cách"},
      {ENAMETOOLONG, here, kTooLong},
      {ENOSPC, here, disk_full},
      {EDQUOT, here, disk_full},
      {EACCES, here, kNoPermission},
      {EPERM, here, kNoPermission},
      {EROFS, here,
       "ổ đĩa chỉ cho đọc, không cho ghi; hãy tắt khoá chống ghi của ổ hoặc lưu vào ổ khác"},
      // Anything else still says what to do, with the system's number and words for help.
      {ENOENT, here,
       "hệ thống báo lỗi 2 (No such file or directory); hãy thử lại hoặc lưu vào thư mục khác"},
      {EIO, here, "hệ thống báo lỗi 5 (Input/output error); hãy thử lại hoặc lưu vào thư mục khác"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::write_failure_reason(c.err, c.file), c.reason) << c.err << " " << c.file;
  }
}

TEST(WriteDocument, RealFailuresEndInTheirVietnameseReason) {
  TempDir dir;
  // The folder chosen earlier is gone (a stick pulled out).
  fs::path gone = dir / "USB" / "De.docx";
  auto r = app::write_document({gone, true}, bytes_of("PK"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "không tạo được tệp tạm cho " + gone.string() + ": " + kFolderGone);

  // A name longer than the file system takes: the temporary file fits, the name does not.
  // Nothing stood there, so it is the new file that could not be made, whether the name was
  // typed with its extension or got it put on.
  fs::path long_name = dir / (times(130, "á") + ".docx");
  for (bool appended : {true, false}) {
    r = app::write_document({long_name, appended}, bytes_of("PK"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "không tạo được " + long_name.string() + ": " + kTooLong)
        << appended;
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});

  // What stands at the name cannot be replaced (here a folder): that is what it says.
  fs::path folder = dir / "Bai1.docx";
  fs::create_directory(folder);
  r = app::write_document({folder, false}, bytes_of("PK"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "không thay được " + folder.string() +
                                   ": hệ thống báo lỗi 21 (Is a directory); hãy thử lại hoặc "
                                   "lưu vào thư mục khác");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Bai1.docx"});
  fs::remove(folder);

  // A folder this account may not write into.
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directory(dir / "Khoá");
  fs::path closed = dir / "Khoá" / "De.docx";
  EXPECT_EQ(write_as_nobody({closed, true}),
            "không tạo được tệp tạm cho " + closed.string() + ": " + kNoPermission);
  EXPECT_EQ(entries_of(dir / "Khoá"), std::vector<std::string>{});
}

TEST(ProposedFileName, OnlyTheLastComponent) {
  struct Case {
    const char* suggested;
    const char* proposed;
  } cases[] = {
      {"KHBD_Toan12_Bai1.docx", "KHBD_Toan12_Bai1.docx"},
      {"../../etc/De.docx", "De.docx"},
      {"/home/gv/Desktop/De.docx", "De.docx"},
      {"C:\\Users\\gv\\De.docx", "De.docx"},
      {"a/b\\c.docx", "c.docx"},
      {"..", ""},
      {"x/..", ""},
      {".", ""},
      {"", ""},
      {"thư mục/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app::proposed_file_name(c.suggested), c.proposed);
}

TEST(WriteDocument, NewAndReplacedFilesLeaveNoTemporaryBehind) {
  TempDir dir;
  ASSERT_TRUE(app::write_document({dir / "New.docx", true}, bytes_of("PK new")));
  EXPECT_EQ(read_text(dir / "New.docx"), "PK new");

  write_text(dir / "Old.docx", "old contents, longer than the new ones");
  ::chmod((dir / "Old.docx").c_str(), 0640);
  ASSERT_TRUE(app::write_document({dir / "Old.docx", false}, bytes_of("PK")));
  EXPECT_EQ(read_text(dir / "Old.docx"), "PK");
  struct stat st;
  ASSERT_EQ(::stat((dir / "Old.docx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced document keeps its permissions";

  ASSERT_TRUE(app::write_document({dir / "Empty.docx", true}, {}));
  EXPECT_EQ(fs::file_size(dir / "Empty.docx"), 0u);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Empty.docx", "New.docx", "Old.docx"}));
}

TEST(WriteDocument, AnAppendedNameIsClaimedExclusively) {
  TempDir dir;
  // Something appeared at the name after the check: a link pointing elsewhere, or a file.
  fs::create_symlink(dir / "elsewhere.docx", dir / "Bai1.docx");
  write_text(dir / "Bai2.docx", "someone else's");
  for (const char* name : {"Bai1.docx", "Bai2.docx"}) {
    auto r = app::write_document({dir / name, true}, bytes_of("PK"));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, app::kDocxExists);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "Bai1.docx"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere.docx")) << "the link was not followed";
  EXPECT_EQ(read_text(dir / "Bai2.docx"), "someone else's");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Bai1.docx", "Bai2.docx"}));
}

TEST(WriteDocument, AFailedWriteKeepsTheOldDocumentAndCleansUp) {
  TempDir dir;
  // A folder stands where the document should go: the final rename fails.
  fs::create_directory(dir / "Busy.docx");
  write_text(dir / "Busy.docx" / "inside.txt", "kept");
  auto r = app::write_document({dir / "Busy.docx", false}, bytes_of("PK"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("Busy.docx"), std::string::npos) << r.error().message;
  EXPECT_EQ(read_text(dir / "Busy.docx" / "inside.txt"), "kept");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Busy.docx"});

  // A folder that does not exist: nothing is created anywhere.
  r = app::write_document({dir / "missing" / "De.docx", true}, bytes_of("PK"));
  ASSERT_FALSE(r);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Busy.docx"});
}

TEST(WriteDocument, WhatAnInterruptedSaveLeftGivesWayToTheNextSave) {
  const std::string temp = ".Bai1.docx.0123456789abcdef.tmp";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> left;  // name, contents
    std::string chosen;
    std::string failure;  // empty: saved
    std::vector<std::string> after;
    bool just_now = false;  // left moments ago, not long since
  } cases[] = {
      {"an empty claim with its temporary file",
       {{"Bai1.docx", ""}, {temp, "PK half"}},
       "Bai1",
       "",
       {"Bai1.docx"}},
      {"a temporary file alone",
       {{temp, "PK half"}, {".Bai1.docx.fedcba9876543210.tmp", ""}},
       "Bai1",
       "",
       {"Bai1.docx"}},
      {"temporary files beside a name typed whole",
       {{"Bai1.docx", "old"}, {temp, "PK half"}},
       "Bai1.docx",
       "",
       {"Bai1.docx"}},
      {"an empty file of the teacher's own",
       {{"Bai1.docx", ""}},
       "Bai1",
       app::kDocxExists,
       {"Bai1.docx"}},
      {"a written document beside a temporary file",
       {{"Bai1.docx", "PK earlier"}, {temp, "PK half"}},
       "Bai1",
       app::kDocxExists,
       {temp, "Bai1.docx"}},
      {"files that only look like ours, and another document's temporary file",
       {{".Bai1.docx.0123456789ABCDEF.tmp", "x"}, {".Bai2.docx.0123456789abcdef.tmp", "y"}},
       "Bai1",
       "",
       {".Bai1.docx.0123456789ABCDEF.tmp", "Bai1.docx"}},
      // Where locks do not pass through (another view of the folder), this is what a save
      // that is still writing, or still claiming its name, looks like.
      {"a temporary file written moments ago",
       {{temp, "PK half"}},
       "Bai1",
       "",
       {temp, "Bai1.docx"},
       true},
      {"an empty claim with its temporary file, made moments ago",
       {{"Bai1.docx", ""}, {temp, "PK half"}},
       "Bai1",
       app::kDocxExists,
       {temp, "Bai1.docx"},
       true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, contents] : c.left) {
      write_text(dir / name, contents);
      if (!c.just_now) make_abandoned(dir / name);
    }
    auto r = save_to(dir / c.chosen, "PK new");
    if (c.failure.empty()) {
      ASSERT_TRUE(r) << c.what << ": " << r.error().message;
      EXPECT_EQ(read_text(dir / "Bai1.docx"), "PK new") << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message, c.failure) << c.what;
    }
    EXPECT_EQ(dir.entries(), c.after) << c.what;
  }
}

TEST(WriteDocument, AnEarlierVersionsClaimOfALongNameGivesWay) {
  // Its temporary name kept the first 200 bytes, which end inside the 67th letter.
  const std::string name = "a" + times(79, "ệ");
  const std::string temp = "." + (name + ".docx").substr(0, 200) + ".0123456789abcdef.tmp";
  TempDir dir;
  write_text(dir / (name + ".docx"), "");
  write_text(dir / temp, "PK half");
  make_abandoned(dir / (name + ".docx"));
  make_abandoned(dir / temp);
  auto r = save_to(dir / name, "PK new");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(read_text(dir / (name + ".docx")), "PK new");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{name + ".docx"});
}

TEST(WriteDocument, AKilledSaveNeverBlocksTheNextSaveOfItsName) {
  const std::vector<std::uint8_t> big(16u << 20, 0x50);
  // Killed at moments spread over the write, the flush and the rename.
  for (int delay_us : {0, 200, 1000, 3000, 10000, 30000, 100000}) {
    TempDir dir;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto target = app::ensure_docx_path(dir / "Bai1");
      if (target) (void)app::write_document(target.value(), big);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(delay_us));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    auto r = save_to(dir / "Bai1", "PK again");
    bool saved_before = fs::exists(dir / "Bai1.docx") && fs::file_size(dir / "Bai1.docx") > 0;
    if (saved_before && !r) {
      // The killed save had finished: its document stands and is whole.
      EXPECT_EQ(r.error().message, app::kDocxExists);
      EXPECT_EQ(fs::file_size(dir / "Bai1.docx"), big.size()) << delay_us;
    } else {
      ASSERT_TRUE(r) << delay_us << "us: " << r.error().message;
      EXPECT_EQ(read_text(dir / "Bai1.docx"), "PK again") << delay_us;
    }
    // What the killed save left may be a save still writing, for all a save can tell where
    // locks do not pass through; it goes once abandoned.
    auto left = temps_in(dir.path());
    EXPECT_LE(left.size(), 1u) << delay_us;
    for (const auto& name : left) make_abandoned(dir / name);
    ASSERT_TRUE(save_to(dir / "Bai1.docx", "PK third"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Bai1.docx"}) << delay_us;
  }
}

TEST(WriteDocument, WhatSavesOfOtherDocumentsLeftGoesAtALaterSaveIntoTheFolder) {
  const std::string hex = "0123456789abcdef";
  const std::string cut(200, 'a');  // a long name, cut where the temporary name cuts it
  TempDir dir;
  const std::vector<std::string> ours = {
      ".Giáo án Bài 1.docx." + hex + ".tmp",
      ".Đề kiểm tra.DOCX." + hex + ".tmp",
      ".x.docx.fedcba9876543210.tmp",
      "." + cut + "." + hex + ".tmp",
      // Long names cut before a letter that did not fit whole.
      ".a" + times(66, "ệ") + "." + hex + ".tmp",
      "." + std::string(197, 'a') + "." + hex + ".tmp",
      // An earlier version cut inside the letter.
      "." + ("a" + times(79, "ệ")).substr(0, 200) + "." + hex + ".tmp",
  };
  for (const auto& name : ours) write_text(dir / name, "PK half");
  // The teacher's files, however close to ours their names come.
  const std::vector<std::string> theirs = {
      ".Bai.docx.0123456789ABCDEF.tmp",
      "Bai.docx." + hex + ".tmp",
      ".Bai.docx.0123456789abcde.tmp",
      ".Bai.docx." + hex + ".tmp.bak",
      ".ghi chú.txt." + hex + ".tmp",
      ".docx." + hex + ".tmp",
      "." + std::string(196, 'a') + "." + hex + ".tmp",  // the next letter would have fit
      "." + cut + "a." + hex + ".tmp",
      "Bai.docx",
  };
  for (const auto& name : theirs) write_text(dir / name, "the teacher's");
  // Names of ours on what is not a file we wrote: a link, a folder, a pipe.
  fs::create_symlink(dir / "Bai.docx", dir / (".Link.docx." + hex + ".tmp"));
  fs::create_directory(dir / (".Folder.docx." + hex + ".tmp"));
  write_text(dir / (".Folder.docx." + hex + ".tmp") / "inside.txt", "kept");
  ASSERT_EQ(::mkfifo((dir / (".Pipe.docx." + hex + ".tmp")).c_str(), 0600), 0);
  std::vector<std::string> kept = theirs;
  for (const char* n : {".Link", ".Folder", ".Pipe"}) kept.push_back(n + (".docx." + hex + ".tmp"));
  // Someone else's file (where the tests may give one away).
  const std::string foreign = ".Khác.docx." + hex + ".tmp";
  write_text(dir / foreign, "not ours");
  if (::chown((dir / foreign).c_str(), 65534, 65534) == 0) {
    kept.push_back(foreign);
  } else {
    fs::remove(dir / foreign);
  }
  for (const auto& name : dir.entries()) make_abandoned(dir / name);
  // One that a save through another view of the folder may still be writing.
  const std::string recent = ".Bai3.docx." + hex + ".tmp";
  write_text(dir / recent, "PK half");
  kept.push_back(recent);

  ASSERT_TRUE(save_to(dir / "Bai2", "PK new"));
  kept.push_back("Bai2.docx");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.entries(), kept);
  EXPECT_EQ(read_text(dir / "Bai.docx"), "the teacher's");
  EXPECT_EQ(read_text(dir / (".Folder.docx." + hex + ".tmp") / "inside.txt"), "kept");
}

namespace {

// Saves `target` in a child killed by the file size limit half-way through: what it left.
std::vector<std::string> left_by_a_killed_save(const fs::path& target) {
  pid_t child = ::fork();
  if (child == 0) {
    // Other tests of this process ignore the signal to see the write fail instead.
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit none{0, 0}, one_mib{1u << 20, 1u << 20};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &one_mib);
    (void)app::write_document({target, true}, std::vector<std::uint8_t>(2u << 20, 0x50));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  return entries_of(target.parent_path());
}

}  // namespace

TEST(WriteDocument, ATemporaryNameKeepsWholeLettersAndGoesOnceAbandoned) {
  struct Case {
    std::string name;
    std::string kept;  // what its temporary file's name keeps of it
  } cases[] = {
      {"Bai1.docx", "Bai1.docx"},
      // At most 200 bytes, ending between two letters of three, two or four bytes.
      {"a" + times(79, "ệ") + ".docx", "a" + times(66, "ệ")},
      {times(110, "à") + ".docx", times(100, "à")},
      {"ab" + times(60, "😀") + ".docx", "ab" + times(49, "😀")},
      // Letters written with combining marks: cut between code points.
      {"a" + times(45, "e\xCC\xA3\xCC\x82") + ".docx",
       "a" + times(39, "e\xCC\xA3\xCC\x82") + "e\xCC\xA3"},
      {times(250, "a") + ".docx", times(200, "a")},
      // A name that is not UTF-8 at all keeps 200 bytes.
      {times(210, "\xE0") + ".docx", times(200, "\xE0")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto left = left_by_a_killed_save(dir / c.name);
    ASSERT_EQ(left.size(), 1u) << c.name;
    const std::string& temp = left[0];
    EXPECT_TRUE(temp.starts_with("." + c.kept + ".") && temp.ends_with(".tmp") &&
                temp.size() == 1 + c.kept.size() + 1 + 16 + 4)
        << c.name << " left " << temp;
    EXPECT_EQ(fs::file_size(dir / temp), 1u << 20);

    // A save moments later may not tell it from a save still writing; once abandoned, the
    // next save into the folder, of whichever name, takes it away.
    ASSERT_TRUE(save_to(dir / "Bai2", "PK"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{temp, "Bai2.docx"})) << c.name;
    make_abandoned(dir / temp);
    ASSERT_TRUE(save_to(dir / "Bai3", "PK"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Bai2.docx", "Bai3.docx"})) << c.name;
  }
}

TEST(WriteDocument, SavesRunningAtOnceInOneFolderLeaveEachOthersFilesAlone) {
  TempDir dir;
  // A save under way elsewhere holds its temporary file locked.
  const fs::path busy = dir / ".Busy.docx.0123456789abcdef.tmp";
  write_text(busy, "PK half");
  int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  make_abandoned(busy);  // however long it has been writing
  ASSERT_TRUE(save_to(dir / "Bai1", "PK"));
  EXPECT_TRUE(fs::exists(busy));
  ::close(held);
  ASSERT_TRUE(save_to(dir / "Bai1.docx", "PK"));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Bai1.docx"}) << "once let go, it goes";

  // Several saves at once, of one name and of others: every one lands whole.
  const std::vector<std::uint8_t> doc(2u << 20, 0x51);
  std::atomic<int> failed{0};
  std::vector<std::thread> savers;
  for (int t = 0; t < 6; ++t) {
    savers.emplace_back([&, t] {
      fs::path name = dir / (t % 2 ? "Chung.docx" : "De" + std::to_string(t) + ".docx");
      for (int i = 0; i < 15; ++i) {
        if (!app::write_document({name, false}, doc)) ++failed;
      }
    });
  }
  for (auto& s : savers) s.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Bai1.docx", "Chung.docx", "De0.docx",
                                                     "De2.docx", "De4.docx"}));
  for (const char* name : {"Chung.docx", "De0.docx", "De2.docx", "De4.docx"}) {
    EXPECT_EQ(fs::file_size(dir / name), doc.size()) << name;
  }
}

namespace {

// Runs a program to its end (looked up in the system folders too): its exit status and what
// it printed.
std::pair<int, std::string> run(const std::vector<std::string>& argv) {
  return in_child([&] {
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin").c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::fprintf(stderr, "%s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  });
}

// A FUSE file system mounted at `point` for the length of a test. Where the machine cannot
// mount one, `why_not` says so and the test is skipped.
class FuseMount {
 public:
  FuseMount(const std::vector<std::string>& command, fs::path point) : point_(std::move(point)) {
    auto [status, text] = run(command);
    if (status == 0) {
      mounted_ = true;
    } else {
      why_not_ = "cannot mount through FUSE here (`" + command[0] + "` ended with " +
                 std::to_string(status) + "): " + text;
      if (status == 127) why_not_ += "scripts/install-deps.sh installs it\n";
    }
  }
  ~FuseMount() {
    // Lazily, so that a file a failed test left open cannot keep it.
    if (mounted_) run({"fusermount", "-u", "-z", point_});
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  fs::path point_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace

// A second view of a folder (bindfs here) does not pass locks through: a save into the
// folder cannot see that a save through the view holds its temporary file, nor the other
// way round.
TEST(WriteDocumentOnFuse, SavesIntoAFolderAndThroughAViewOfItNeverFailEachOther) {
  TempDir dir;
  const fs::path folder = dir / "folder", view = dir / "view";
  fs::create_directory(folder);
  fs::create_directory(view);
  FuseMount mount({"bindfs", folder, view}, view);
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();

  const std::vector<std::uint8_t> big(app::kMaxDocxBytes, 0x50), small(4096, 0x51);
  struct Case {
    const char* what;
    fs::path big_saves, small_saves;
  } cases[] = {
      {"big saves into the folder, small ones through the view", folder, view},
      {"big saves through the view, small ones into the folder", view, folder},
  };
  for (const auto& c : cases) {
    std::atomic<bool> done{false};
    std::atomic<int> small_failed{0}, small_done{0};
    std::thread small_saver([&] {
      while (!done) {
        if (!app::write_document({c.small_saves / "b.docx", false}, small)) ++small_failed;
        ++small_done;
      }
    });
    while (small_done == 0) std::this_thread::yield();
    int big_failed = 0;
    std::string failure;
    for (int i = 0; i < 20; ++i) {
      auto r = app::write_document({c.big_saves / "a.docx", false}, big);
      if (!r) {
        ++big_failed;
        failure = r.error().message;
      }
    }
    done = true;
    small_saver.join();
    EXPECT_EQ(big_failed, 0) << c.what << ", last: " << failure;
    EXPECT_EQ(small_failed.load(), 0) << c.what;
    std::error_code ec;
    EXPECT_EQ(fs::file_size(folder / "a.docx", ec), big.size()) << c.what;
    EXPECT_EQ(fs::file_size(folder / "b.docx", ec), small.size()) << c.what;
    EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"a.docx", "b.docx"})) << c.what;
    fs::remove(folder / "a.docx");
    fs::remove(folder / "b.docx");
  }
}

// A USB stick formatted exFAT stores names as UTF-16: it refuses half a letter, and takes
// a name of up to 255 UTF-16 code units however many bytes of UTF-8 that is; a longer one
// is refused as the new file it would have been.
TEST(WriteDocumentOnFuse, LongVietnameseNamesSaveOntoAnExfatStickUpToItsLimit) {
  TempDir dir;
  const fs::path image = dir / "stick.img", stick = dir / "stick";
  fs::create_directory(stick);
  std::ofstream(image).close();
  fs::resize_file(image, 64u << 20);
  if (auto [status, text] = run({"mkfs.exfat", image}); status != 0) {
    GTEST_SKIP() << "cannot make an exFAT image here (`mkfs.exfat` ended with " << status
                 << "): " << text;
  }
  // The FUSE driver reads only block devices: a loop device lends the image one.
  auto [looped, device] = run({"losetup", "--find", "--show", image});
  if (looped != 0) GTEST_SKIP() << "cannot lend the image a loop device here: " << device;
  while (!device.empty() && device.back() == '\n') device.pop_back();
  FuseMount mount({"mount.exfat-fuse", device, stick}, stick);
  // Let go at once: the device stays until the file system is unmounted, whatever happens.
  run({"losetup", "--detach", device});
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();

  const std::vector<std::string> names = {
      "a" + times(79, "ệ"),
      times(250, "ệ"),  // 255 code units with ".docx", 755 bytes
      "Giáo án " + times(40, "😀"),
      times(250, "a"),
  };
  std::vector<std::string> saved;
  for (const auto& name : names) {
    const std::string contents = "PK " + name;
    auto r = save_to(stick / name, contents);
    ASSERT_TRUE(r) << name << ": " << r.error().message;
    EXPECT_EQ(read_text(stick / (name + ".docx")), contents);
    saved.push_back(name + ".docx");
  }
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(entries_of(stick), saved);

  // One letter more than the stick takes, typed with or without the extension.
  const fs::path too_long = stick / (times(251, "ệ") + ".docx");
  for (const fs::path& chosen : {too_long, fs::path(too_long).replace_extension()}) {
    auto r = save_to(chosen, "PK");
    ASSERT_FALSE(r) << chosen;
    EXPECT_EQ(r.error().message, "không tạo được " + too_long.string() + ": " + kTooLong);
  }
  EXPECT_EQ(entries_of(stick), saved);

  // What a save cut short there leaves goes once abandoned.
  left_by_a_killed_save(stick / ("b" + times(79, "ệ") + ".docx"));
  auto temps = temps_in(stick);
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_TRUE(temps[0].starts_with(".b" + times(66, "ệ") + ".")) << temps[0];
  make_abandoned(stick / temps[0]);
  ASSERT_TRUE(save_to(stick / (names[0] + ".docx"), "PK again"));
  EXPECT_EQ(entries_of(stick), saved);
}

namespace {

// The dialog answers with a scripted choice; the opener notes what it was given.
class FakePlatform final : public app::SavePlatform {
 public:
  shell::Result<std::optional<fs::path>> choice = std::optional<fs::path>();
  std::optional<std::string> open_error;
  std::vector<app::SaveDialogRequest> shown;
  std::vector<fs::path> opened;

  shell::Result<std::optional<fs::path>> choose(const app::SaveDialogRequest& r) override {
    shown.push_back(r);
    return choice;
  }
  std::optional<std::string> open(const fs::path& file) override {
    opened.push_back(file);
    return open_error;
  }
};

app::SaveAndOpenDocxArgs args(std::string name, std::optional<std::string> dir = std::nullopt,
                              std::string bytes = "PK\x03\x04") {
  return {std::move(name), std::move(dir), bytes_of(bytes)};
}

}  // namespace

TEST(SaveAndOpen, CancelledDialogAnswersNullsInKeyOrder) {
  FakePlatform platform;
  auto r = app::save_and_open(args("De.docx"), platform);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value().dump(), R"({"path":null,"opened":false,"openError":null})");
  EXPECT_TRUE(platform.opened.empty());
}

TEST(SaveAndOpen, TheDialogGetsItsSettings) {
  TempDir dir;
  write_text(dir / "file.txt", "");
  struct Case {
    std::optional<std::string> default_dir;
    std::optional<std::string> start_dir;
  } cases[] = {
      {dir.path().string(), dir.path().string()},
      {(dir / "gone").string(), std::nullopt},
      {(dir / "file.txt").string(), std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    ASSERT_TRUE(app::save_and_open(args("../KHBD_Toan12_Bai1.docx", c.default_dir), platform));
    ASSERT_EQ(platform.shown.size(), 1u);
    const auto& shown = platform.shown.front();
    EXPECT_EQ(shown.title, "Lưu file Word");
    EXPECT_EQ(shown.filter_name, "Tài liệu Word");
    EXPECT_EQ(shown.extension, "docx");
    EXPECT_EQ(shown.proposed_name, "KHBD_Toan12_Bai1.docx");
    EXPECT_EQ(shown.start_dir, c.start_dir) << c.default_dir.value_or("(none)");
  }
}

TEST(SaveAndOpen, WritesOpensAndAnswersThePath) {
  TempDir dir;
  FakePlatform platform;
  platform.choice = std::optional<fs::path>(dir / "Bai1");
  auto r = app::save_and_open(args("Bai1.docx", std::nullopt, "PK document"), platform);
  ASSERT_TRUE(r) << r.error().message;
  Json expected_path = (dir / "Bai1.docx").string();
  EXPECT_EQ(r.value().dump(),
            R"({"path":)" + expected_path.dump() + R"(,"opened":true,"openError":null})");
  EXPECT_EQ(read_text(dir / "Bai1.docx"), "PK document");
  EXPECT_EQ(platform.opened, std::vector<fs::path>{dir / "Bai1.docx"});
}

TEST(SaveAndOpen, AnOpenFailureKeepsTheFileAndSaysWhy) {
  TempDir dir;
  FakePlatform platform;
  platform.choice = std::optional<fs::path>(dir / "De.DOCX");
  platform.open_error = "No application is registered as handling this file";
  auto r = app::save_and_open(args("De.docx"), platform);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value()["path"], (dir / "De.DOCX").string());
  EXPECT_EQ(r.value()["opened"], false);
  EXPECT_EQ(r.value()["openError"], "No application is registered as handling this file");
  EXPECT_TRUE(fs::exists(dir / "De.DOCX"));
}

TEST(SaveAndOpen, RefusalsWriteAndOpenNothing) {
  TempDir dir;
  write_text(dir / "Bai1.docx", "teacher's earlier file");
  struct Case {
    std::string chosen;
    std::string failure;
  } cases[] = {
      {"Bai1.pdf", app::kOnlyDocx},
      {"Bai1.", app::kOnlyDocx},
      {"Bai1", app::kDocxExists},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.choice = std::optional<fs::path>(dir / c.chosen);
    auto r = app::save_and_open(args("Bai1.docx"), platform);
    ASSERT_FALSE(r) << c.chosen;
    EXPECT_EQ(r.error().message, c.failure);
    EXPECT_TRUE(platform.opened.empty());
  }
  EXPECT_EQ(read_text(dir / "Bai1.docx"), "teacher's earlier file");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Bai1.docx"});

  FakePlatform broken;
  broken.choice = shell::Error{"hộp thoại lỗi"};
  auto r = app::save_and_open(args("De.docx"), broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "hộp thoại lỗi");
}

TEST(SaveAndOpen, APathThatIsNotTextComesBackWithReplacementCharacters) {
  TempDir dir;
  FakePlatform platform;
  platform.choice = std::optional<fs::path>(dir / "B\xe0i1.docx");  // Latin-1 "Bài1"
  auto r = app::save_and_open(args("Bai1.docx"), platform);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value()["path"], (dir / "B\xEF\xBF\xBDi1.docx").string());
  EXPECT_TRUE(fs::exists(dir / "B\xe0i1.docx"));
}

TEST(SaveAndOpen, OversizedDocumentsAreRefusedBeforeAnyDialog) {
  FakePlatform platform;
  app::SaveAndOpenDocxArgs big{"De.docx", std::nullopt,
                               std::vector<std::uint8_t>(app::kMaxDocxBytes + 1)};
  auto r = app::save_and_open(big, platform);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "tài liệu lớn hơn 15 MiB");
  EXPECT_TRUE(platform.shown.empty());

  // The argument reader stops at the bound before reading a single element.
  Json call{{"bytes", Json::array({1, 2, 3, "x"})}};
  try {
    app::ArgReader("save_and_open_docx", call).bytes("bytes", 3);
    FAIL() << "a fourth byte passed";
  } catch (const app::ArgError& e) {
    EXPECT_STREQ(e.what(),
                 "invalid args `bytes` for command `save_and_open_docx`: invalid length 4, "
                 "expected at most 3 bytes");
  }
}
