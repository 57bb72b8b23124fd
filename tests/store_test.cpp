// The key-value store plug-in over real files in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "call_capture.h"
#include "lib/resources.h"
#include "plugins/process.h"
#include "plugins/resources.h"
#include "plugins/store_plugin.h"
#include "shell/json_limits.h"

namespace fs = std::filesystem;
using shell::Json;
using testing_support::Answer;
using testing_support::make_call;

namespace {

// Fixture for the store plug-in. SetUp names a private folder for each test and clears it. dir_ is
// the folder handed to every plug-in. SetUp does not create dir_, so a test can check that a
// command left it unmade.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // Joining the process id and the test name keeps tests in separate processes, and separate
    // tests in one process, out of each other's folders.
    root_ =
        fs::temp_directory_path() / ("store-test-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that stopped before TearDown, so each test starts
    // from an empty root_.
    fs::remove_all(root_);
    // Only named here, never created. Tests that need a file already in place create the folder
    // themselves. BadCallsGetATextAndTouchNothing relies on it still being absent at the end.
    dir_ = root_ / "vn.norvane.mentaro";
  }
  // Removes the settings file, every aside copy, the lock file and any other file a test left in
  // the folder.
  void TearDown() override { fs::remove_all(root_); }

  // A fresh plug-in, as after a restart of the program.
  std::unique_ptr<app::StorePlugin> plugin() {
    // Every plug-in made here shares the fixture's table_, so a rid registered by one can be
    // looked up through table_ later in the same test.
    return std::make_unique<app::StorePlugin>(dir_, table_);
  }

  // Sends one command under the "plugin:store|" name and blocks on its reply, so an asynchronous
  // command reads like a plain function call in the tests.
  Answer call(app::StorePlugin& p, const std::string& command, Json args) {
    auto t = make_call("plugin:store|" + command, std::move(args));
    p.handle(command, t.call);
    return t.reply->wait();
  }

  // Loads with autoSave off and empty defaults, so the store holds only what is in the file. The
  // answer's value is the rid used by every later command.
  std::uint32_t load(app::StorePlugin& p, const std::string& path = "settings.json") {
    Answer a = call(
        p, "load",
        Json{{"path", path}, {"options", {{"autoSave", false}, {"defaults", Json::object()}}}});
    EXPECT_TRUE(a.ok) << a.value;
    return a.value.get<std::uint32_t>();
  }

  // Stores `text` as it is, as a large value from the page arrives.
  void set_text(app::StorePlugin& p, std::uint32_t rid, const std::string& key,
                const std::string& text) {
    // Only rid and key travel as JSON. The value goes in text_args, so the plug-in gets the exact
    // characters of `text` rather than a parsed tree.
    auto set = make_call("plugin:store|set", Json{{"rid", rid}, {"key", key}});
    set.call.text_args["value"] = text;
    p.handle("set", set.call);
    // ASSERT_TRUE in a void helper ends only this helper on failure. The calling test carries on,
    // with the failure recorded.
    ASSERT_TRUE(set.reply->wait().ok);
  }

  // The stored text of `key`, or "" when there is none.
  std::string stored(app::StorePlugin& p, std::uint32_t rid, const std::string& key) {
    // A get answers raw text of the form "[<value>,true]" for a present key and "[null,false]" for
    // an absent one.
    Answer got = call(p, "get", Json{{"rid", rid}, {"key", key}});
    EXPECT_TRUE(got.text) << key;
    // An absent key gives "", so tests compare with "" to mean "no such key".
    if (!got.text || *got.text == "[null,false]") return "";
    EXPECT_TRUE(got.text->ends_with(",true]"));
    // Drops the leading "[" and the trailing ",true]", seven characters in all. For "[5,true]"
    // (eight characters) this is substr(1, 1), giving "5".
    return got.text->substr(1, got.text->size() - 7);
  }

  Answer put_text(app::StorePlugin& p, std::uint32_t rid, const std::string& key,
                  const std::string& entry) {
    // Like set_text, but for list_put's entry argument. It returns the answer instead of
    // asserting, so tests can also check refusals.
    auto put = make_call("plugin:store|list_put", Json{{"rid", rid}, {"key", key}});
    put.call.text_args["entry"] = entry;
    p.handle("list_put", put.call);
    return put.reply->wait();
  }

  // Binary mode keeps every byte as stored, including marks, tabs, newlines and invalid UTF-8, so
  // byte-for-byte comparisons mean what they say.
  std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Sorted so tests can compare with a literal vector regardless of directory order.
  // directory_iterator throws if dir_ does not exist, so call this only after the folder is made.
  std::vector<fs::path> listing() {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // root_ is the test's own folder under the temporary directory; dir_ is the data folder inside
  // it.
  fs::path root_, dir_;
  // One resource table shared by the fixture's plug-ins, the ResourcesPlugin in
  // OneStorePerPathUntilClosed, and the direct table_.get<app::Store> lookups.
  app::ResourceTable table_;
};

}  // namespace

// The first plug-in is destroyed at the closing brace, after its save. The permission checks and
// the second plug-in then see only what reached the disk.
TEST_F(StoreTest, ValuesSurviveARoundTripThroughTheFile) {
  // One value of each JSON kind, a non-ASCII string with typographic quotes, nested arrays and
  // objects, and a 200,000-character string. They are stored under keys k0 to k8.
  const Json values[] = {nullptr,
                         true,
                         0,
                         -12,
                         3.25,
                         "Giáo án Toán 12 — “đạo hàm”",
                         Json::array({1, "a", nullptr}),
                         Json{{"id", "d1"}, {"items", {{{"x", 1}}}}},
                         std::string(200000, 'x')};
  {
    auto p = plugin();
    auto rid = load(*p);
    for (std::size_t i = 0; i < std::size(values); ++i) {
      EXPECT_TRUE(call(*p, "set",
                       Json{{"rid", rid}, {"key", "k" + std::to_string(i)}, {"value", values[i]}})
                      .ok);
    }
    // A successful save answers with a null value.
    Answer saved = call(*p, "save", Json{{"rid", rid}});
    EXPECT_TRUE(saved.ok) << saved.value;
    EXPECT_EQ(saved.value, nullptr);
  }
  // The file must be 0600 and the folder 0700, so only the owner can read or write the settings.
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "settings.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A new plug-in reads settings.json afresh. Every value must come back equal to what was set.
  auto p = plugin();
  auto rid = load(*p);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    Answer got = call(*p, "get", Json{{"rid", rid}, {"key", "k" + std::to_string(i)}});
    // get answers a pair: the value, then true for a key that exists.
    EXPECT_EQ(got.value, Json::array({values[i], true})) << i;
  }
  // An absent key answers null with false, so a stored null can be told apart from a missing key.
  EXPECT_EQ(call(*p, "get", Json{{"rid", rid}, {"key", "missing"}}).value,
            Json::array({nullptr, false}));
  // The file is a plain JSON object keyed as set. The Vietnamese string parses back as the same
  // string.
  EXPECT_EQ(Json::parse(file_text(dir_ / "settings.json"))["k5"], values[5]);
}

// The file holds numbers at the ends of their ranges, escapes, control characters, a quoted key
// and invalid entries inside a list. The store must read it and, with no change, write back
// exactly the same bytes.
TEST_F(StoreTest, AFileWrittenByTheEarlierStoreOpensAndIsWrittenUnchanged) {
  // What the store wrote before it kept values as text: the whole tree, dumped compact.
  Json data = {
      {"account.user", {{"id", "demo"}, {"fullName", "Nguyễn Thị Lan"}}},
      {"acct:demo:lessonPlanDrafts",
       Json::array({Json{{"id", "d2"}, {"title", "Giáo án “đạo hàm” $\\frac{a}{b}$\n\t\u0001"}},
                    Json{{"id", "d1"}, {"numbers", {0, -12, 3.25, 1.5e300, 18446744073709551615u}}},
                    "an invalid entry", nullptr})},
      {"acct:demo:examDrafts", Json::array()},
      {"key \"quoted\" \\ Đề", true},
      {"storage.legacyDone", false},
  };
  const std::string written = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  fs::create_directories(dir_);
  // A temporary ofstream in binary mode writes the bytes and closes at the end of the statement,
  // before the plug-in opens the file.
  std::ofstream(dir_ / "settings.json", std::ios::binary) << written;

  auto p = plugin();
  auto rid = load(*p);
  for (auto& [key, value] : data.items()) {
    EXPECT_EQ(call(*p, "get", Json{{"rid", rid}, {"key", key}}).value, Json::array({value, true}))
        << key;
  }
  // No extra keys appear on load; the count is exactly the five in `data`.
  EXPECT_EQ(call(*p, "keys", Json{{"rid", rid}}).value.size(), data.size());
  ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
  // Saving an unchanged store must reproduce the bytes exactly, numbers such as 1.5e300 and
  // 18446744073709551615 included.
  EXPECT_EQ(file_text(dir_ / "settings.json"), written);

  // A change writes the same bytes as the earlier store would have.
  call(*p, "set", Json{{"rid", rid}, {"key", "acct:demo:examDrafts"}, {"value", {{{"id", "e1"}}}}});
  call(*p, "delete", Json{{"rid", rid}, {"key", "storage.legacyDone"}});
  ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
  // The same two changes are made on `data`, so its dump gives the exact bytes the store is
  // expected to write.
  data["acct:demo:examDrafts"] = {{{"id", "e1"}}};
  data.erase("storage.legacyDone");
  EXPECT_EQ(file_text(dir_ / "settings.json"),
            data.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The hand-written file is indented and repeats "a". The later "a" wins, and entries come back
// ordered by key, with "a" before "b" although "b" is first in the file.
TEST_F(StoreTest, AnIndentedFileWithARepeatedKeyReadsAsAnyJsonReaderWould) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "settings.json") << "{\n  \"b\": [1,\n    2],\n  \"a\": \"first\",\n"
                                           "  \"a\": {\"x\": null}\n}\n";
  auto p = plugin();
  auto rid = load(*p);
  // entries answers [key, value] pairs.
  EXPECT_EQ(call(*p, "entries", Json{{"rid", rid}}).value,
            Json::parse(R"([["a",{"x":null}],["b",[1,2]]])"));
  ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
  // Compared as parsed JSON, so this checks the content of the rewrite: one "a" with the later
  // value.
  EXPECT_EQ(Json::parse(file_text(dir_ / "settings.json")),
            Json::parse(R"({"a":{"x":null},"b":[1,2]})"));
}

// text_arg names the argument of a command that arrives as raw text: "value" for set, and none
// (empty) for get.
TEST_F(StoreTest, AValueGivenAsTextIsStoredAndAnsweredAsIs) {
  auto p = plugin();
  EXPECT_EQ(p->text_arg("set"), "value");
  EXPECT_EQ(p->text_arg("get"), "");
  auto rid = load(*p);
  // A school year of drafts: the text is kept, not parsed and written out again.
  std::string list = "[";
  // 2,000 drafts of about 540 bytes each, roughly a megabyte, with escaped quotes in every title.
  for (int i = 0; i < 2000; ++i) {
    if (i) list += ",";
    list += R"({"id":"d)" + std::to_string(i) + R"(","title":"Đề \"số\" )" + std::to_string(i) +
            R"(","body":")" + std::string(500, 'x') + R"("})";
  }
  list += "]";
  auto set = make_call("plugin:store|set", Json{{"rid", rid}, {"key", "drafts"}});
  set.call.text_args["value"] = list;
  p->handle("set", set.call);
  ASSERT_TRUE(set.reply->wait().ok);
  // get still answers a value equal to the parsed list.
  EXPECT_EQ(call(*p, "get", Json{{"rid", rid}, {"key", "drafts"}}).value,
            Json::array({Json::parse(list), true}));
  ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
  // The file holds the list text byte for byte after the key. The given text is written as it
  // came, not re-serialised.
  EXPECT_EQ(file_text(dir_ / "settings.json"), R"({"drafts":)" + list + "}");
}

// A path maps to one rid while open. A second load of the same path answers the same rid. Once the
// resource is closed, the path no longer resolves, the old rid fails and a new load gets a new
// rid.
TEST_F(StoreTest, OneStorePerPathUntilClosed) {
  auto p = plugin();
  // ResourcesPlugin works on the same table_, so closing through it removes the store the store
  // plug-in registered.
  app::ResourcesPlugin resources(table_);
  auto rid = load(*p);
  // No second store is opened for the same path.
  EXPECT_EQ(load(*p), rid);
  EXPECT_EQ(call(*p, "get_store", Json{{"path", "settings.json"}}).value, rid);
  // Only settings.json is a valid name. The refusal arrives as the answer's value text.
  EXPECT_EQ(call(*p, "get_store", Json{{"path", "other.json"}}).value,
            "tên tệp kho không hợp lệ: other.json");

  auto close = make_call("plugin:resources|close", Json{{"rid", rid}});
  // The first close succeeds. The second must fail with a message naming the rid, because the
  // resource is already gone.
  resources.handle("close", close.call);
  EXPECT_TRUE(close.reply->wait().ok);
  auto again = make_call("plugin:resources|close", Json{{"rid", rid}});
  resources.handle("close", again.call);
  EXPECT_EQ(again.reply->wait().value, "không có tài nguyên nào mang mã " + std::to_string(rid));

  // After the close, get_store answers null rather than an error.
  EXPECT_EQ(call(*p, "get_store", Json{{"path", "settings.json"}}).value, nullptr);
  Answer stale = call(*p, "get", Json{{"rid", rid}, {"key", "a"}});
  EXPECT_FALSE(stale.ok);
  // A fresh load after the close gets a new rid, not the closed one.
  EXPECT_NE(load(*p), rid);
}

// Walks the remaining commands on a store whose defaults hold {"d":1}. keys, values and entries
// follow key order, and defaults count as entries.
TEST_F(StoreTest, TheOtherOperations) {
  auto p = plugin();
  Answer a =
      call(*p, "load", Json{{"path", "settings.json"}, {"options", {{"defaults", {{"d", 1}}}}}});
  ASSERT_TRUE(a.ok);
  // The rid stays a Json and is passed back as it came in each argument object.
  auto rid = a.value;
  call(*p, "set", Json{{"rid", rid}, {"key", "a"}, {"value", "x"}});
  EXPECT_EQ(call(*p, "has", Json{{"rid", rid}, {"key", "a"}}).value, true);
  EXPECT_EQ(call(*p, "keys", Json{{"rid", rid}}).value, Json::array({"a", "d"}));
  EXPECT_EQ(call(*p, "values", Json{{"rid", rid}}).value, Json::array({"x", 1}));
  EXPECT_EQ(call(*p, "entries", Json{{"rid", rid}}).value, Json::parse(R"([["a","x"],["d",1]])"));
  EXPECT_EQ(call(*p, "length", Json{{"rid", rid}}).value, 2);
  EXPECT_EQ(call(*p, "delete", Json{{"rid", rid}, {"key", "a"}}).value, true);
  EXPECT_EQ(call(*p, "delete", Json{{"rid", rid}, {"key", "a"}}).value, false);
  // clear removes every entry, the default "d" included, so length is 0.
  call(*p, "clear", Json{{"rid", rid}});
  EXPECT_EQ(call(*p, "length", Json{{"rid", rid}}).value, 0);
  // reset brings back only the defaults: "d" returns and nothing else.
  call(*p, "reset", Json{{"rid", rid}});
  EXPECT_EQ(call(*p, "entries", Json{{"rid", rid}}).value, Json::parse(R"([["d",1]])"));
  call(*p, "set", Json{{"rid", rid}, {"key", "saved"}, {"value", 1}});
  call(*p, "save", Json{{"rid", rid}});
  call(*p, "set", Json{{"rid", rid}, {"key", "unsaved"}, {"value", 2}});
  // reload re-reads the file. "unsaved" is dropped, while "saved" and "d", both in memory at the
  // save, remain.
  EXPECT_TRUE(call(*p, "reload", Json{{"rid", rid}}).ok);
  EXPECT_EQ(call(*p, "keys", Json{{"rid", rid}}).value, Json::array({"d", "saved"}));
}

// 200 sets, each followed by a save, are sent before any answer is awaited. Then eight threads
// call the store directly. Every write must land, and no temporary file may stay behind.
TEST_F(StoreTest, OverlappingSetsAndSavesAllLand) {
  auto p = plugin();
  auto rid = load(*p);
  // As the page does it: each set followed by a save, none awaited before the next.
  std::vector<testing_support::TestCall> pending;
  // Replies are kept in `pending` and awaited only after all 400 calls have been handed over.
  for (int i = 0; i < 200; ++i) {
    auto set = make_call("plugin:store|set",
                         Json{{"rid", rid}, {"key", "p" + std::to_string(i)}, {"value", i}});
    p->handle("set", set.call);
    pending.push_back(std::move(set));
    auto save = make_call("plugin:store|save", Json{{"rid", rid}});
    p->handle("save", save.call);
    pending.push_back(std::move(save));
  }
  for (auto& c : pending) EXPECT_TRUE(c.reply->wait().ok);

  // And straight on the store from many threads.
  auto store = table_.get<app::Store>(rid);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop variable changes. store and the other locals are
    // captured by reference, which holds because every thread is joined before they go out of
    // scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        store->set("t" + std::to_string(t) + "-" + std::to_string(i), i);
        EXPECT_TRUE(store->save().ok());
      }
    });
  }
  for (auto& th : threads) th.join();

  Json on_disk = Json::parse(file_text(dir_ / "settings.json"));
  // 200 "p" keys from the commands plus 8 × 25 "t" keys from the threads make 400.
  EXPECT_EQ(on_disk.size(), 400u);
  EXPECT_EQ(on_disk["p199"], 199);
  EXPECT_EQ(on_disk["t7-24"], 24);
  EXPECT_EQ(listing(), std::vector<fs::path>{"settings.json"});  // no temporary files left
}

TEST_F(StoreTest, AnUnparsableFileIsMovedAsideNeverOverwritten) {
  // Taken by value from a list of string literals, so each `bad` is its own std::string.
  for (const std::string bad : {"{\"a\": 1,", "[1, 2]", "", "\"text\""}) {
    // Each case starts with an empty folder, so listing() sees only this case's files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "settings.json") << bad;
    auto p = plugin();
    auto rid = load(*p);
    EXPECT_EQ(call(*p, "length", Json{{"rid", rid}}).value, 0) << bad;
    auto names = listing();
    // Exactly one name: settings.json was moved, not copied, and nothing new is written before the
    // first save.
    ASSERT_EQ(names.size(), 1u) << bad;
    EXPECT_TRUE(names[0].string().starts_with("settings.json.corrupt-")) << names[0];
    EXPECT_EQ(file_text(dir_ / names[0]), bad);
    // The page is told where, to tell the teacher.
    EXPECT_EQ(call(*p, "set_aside", Json{{"rid", rid}}).value,
              Json({{"kind", "unreadable"}, {"path", (dir_ / names[0]).string()}}))
        << bad;

    call(*p, "set", Json{{"rid", rid}, {"key", "fresh"}, {"value", true}});
    EXPECT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
    // The later save must leave the aside copy exactly as it was.
    EXPECT_EQ(file_text(dir_ / names[0]), bad);
    EXPECT_EQ(Json::parse(file_text(dir_ / "settings.json")), Json({{"fresh", true}}));
  }
}

// Files written by other tools or by hand: valid JSON, though the page never writes it so.
TEST_F(StoreTest, AFileAnotherToolWroteLoadsWithEveryDraftAndIsKeptAsWritten) {
  // The three bytes of a UTF-8 byte-order mark.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string plain_drafts =
      R"([{"id":"d2","title":"Giáo án “đạo hàm”","n":1.5},{"id":"d1","title":"Đề 1"}])";
  // 1e309, -999…9 with 400 nines, 2.5E+400 and 0e999 are valid JSON but beyond a double. Reading
  // them as doubles would lose them, so the test expects them back as written.
  const std::string large_drafts = R"([{"id":"d2","title":"Giáo án “đạo hàm”","n":1e309},)"
                                   R"({"id":"d1","title":"Đề 1","big":-)" +
                                   std::string(400, '9') + R"(,"e":[2.5E+400,0e999]}])";
  // Halves of surrogate pairs alone, as JSON.stringify writes a broken emoji: valid JSON.
  const std::string broken_drafts =
      R"([{"id":"d2","title":"Giáo án \ud83d","n":1.5},{"id":"x\udc00","t":"\\ud800 \uDBFF"},)"
      R"({"id":"d1","title":"Đề 1 \ud83d\ude00 \ud83d\ud83d\ude00 \ud83d"}])";
  // A mark, a large number and lone surrogates together in one file.
  const std::string all_drafts = R"([{"id":"d2","title":"\ud83d","n":1e309},{"id":"d1","big":-)" +
                                 std::string(400, '9') + R"(,"t":"\udc00 \ud83d"}])";
  // The expected file is compact with keys in sorted order. account.user also holds 1e309, so a
  // save can be compared byte for byte with `text`.
  auto file_of = [](const std::string& drafts) {
    // Compact, keys in order: as the store writes it back.
    return R"({"account.user":{"id":"demo","n":1e309},"acct:demo:examDrafts":[],)"
           R"("acct:demo:lessonPlanDrafts":)" +
           drafts + "}";
  };
  // mark is put before the file's text: the UTF-8 mark or nothing.
  struct Case {
    const char* what;
    std::string mark;
    std::string drafts;
  } cases[] = {
      {"a byte-order mark", bom, plain_drafts},
      {"numbers beyond a double", "", large_drafts},
      {"lone surrogate escapes", "", broken_drafts},
      {"all three", bom, all_drafts},
  };
  const std::string key = "acct:demo:lessonPlanDrafts";
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string text = file_of(c.drafts);
    std::ofstream(dir_ / "settings.json", std::ios::binary) << c.mark + text;
    auto p = plugin();
    auto rid = load(*p);
    // The file stays where it was, with no corrupt- copy beside it.
    EXPECT_EQ(listing(), std::vector<fs::path>{"settings.json"}) << c.what << ": not set aside";
    EXPECT_EQ(call(*p, "length", Json{{"rid", rid}}).value, 3) << c.what;
    // An empty omit list answers the stored list exactly, inside {"list":…}.
    Answer view = call(*p, "list_view", Json{{"rid", rid}, {"key", key}, {"omit", Json::array()}});
    ASSERT_TRUE(view.ok) << c.what << ": " << view.value;
    EXPECT_EQ(view.text, R"({"list":)" + c.drafts + "}") << c.what;
    // Expected answer: the drafts text from d1's record to its end, which includes the closing
    // "]", after "[". This works because d1 is the last draft in every case.
    Answer found = call(*p, "list_find", Json{{"rid", rid}, {"key", key}, {"id", "d1"}});
    EXPECT_EQ(found.text, R"({"list":[)" + c.drafts.substr(c.drafts.find(R"({"id":"d1")")) + "}")
        << c.what;
    // The raw text of a top-level value comes back unchanged, 1e309 included.
    EXPECT_EQ(stored(*p, rid, "account.user"), R"({"id":"demo","n":1e309})") << c.what;

    // Written back as it was read, the mark left out.
    ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok) << c.what;
    // The save writes `text` without the mark.
    EXPECT_EQ(file_text(dir_ / "settings.json"), text) << c.what;

    // A draft saved now goes first; the others stay as written, and the file reads again.
    const std::string entry = R"({"id":"d3","n":-1e400,"t":"\ud83d"})";
    Answer put = put_text(*p, rid, key, entry);
    ASSERT_TRUE(put.ok) << c.what << ": " << put.value;
    // The new id "d3" matches no record, so nothing is removed. The result is the entry, a comma,
    // then the old list from just after its "[".
    const std::string after = "[" + entry + "," + c.drafts.substr(1);
    EXPECT_EQ(stored(*p, rid, key), after) << c.what;
    ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok) << c.what;
    // The first plug-in is destroyed before the reopen. The reopened one gets its own table, as a
    // restarted program would.
    p.reset();
    app::ResourceTable fresh;
    app::StorePlugin reopened(dir_, fresh);
    auto rid2 = load(reopened);
    EXPECT_EQ(stored(reopened, rid2, key), after) << c.what;
    EXPECT_EQ(listing(), std::vector<fs::path>{"settings.json"}) << c.what;
  }

  // A lone surrogate in a key or an id reads as U+FFFD, as the page's calls name them.
  {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "settings.json", std::ios::binary)
        << R"({"k\ud83d":[{"id":"a\udc00","v":1},{"id":"b","v":2}]})";
    auto p = plugin();
    auto rid = load(*p);
    EXPECT_EQ(call(*p, "keys", Json{{"rid", rid}}).value, Json::array({"k\xEF\xBF\xBD"}));
    Answer found = call(*p, "list_find",
                        Json{{"rid", rid}, {"key", "k\xEF\xBF\xBD"}, {"id", "a\xEF\xBF\xBD"}});
    EXPECT_EQ(found.text, R"({"list":[{"id":"a\udc00","v":1}]})");
    ASSERT_TRUE(put_text(*p, rid, "k\xEF\xBF\xBD", R"({"id":"a\ud800","v":3})").ok);
    EXPECT_EQ(stored(*p, rid, "k\xEF\xBF\xBD"), R"([{"id":"a\ud800","v":3},{"id":"b","v":2}])");
  }

  // What is not JSON is still set aside, as it was.
  for (const std::string& bad : std::vector<std::string>{
           bom + "{\"a\":1,", bom + bom + "{}", "\xFF\xFE{}", " " + bom + "{}", "{\"a\":1e309.}",
           "{\"a\":1e309 2}", bom, R"({"a":"\ud83d\x"})", R"({"a":"\ud83d)", "{\"a\":\"x\"\xFF}"}) {
    // Each text breaks the JSON grammar or carries a mark outside the leading position. Every one
    // is set aside as corrupt, its bytes unchanged, and the store starts empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "settings.json", std::ios::binary) << bad;
    auto p = plugin();
    auto rid = load(*p);
    EXPECT_EQ(call(*p, "length", Json{{"rid", rid}}).value, 0) << bad;
    auto names = listing();
    ASSERT_EQ(names.size(), 1u) << bad;
    EXPECT_TRUE(names[0].string().starts_with("settings.json.corrupt-")) << names[0];
    EXPECT_EQ(file_text(dir_ / names[0]), bad);
  }
}

namespace {

// UTF-8 text (of letters below U+10000) as UTF-16 with its byte-order mark.
std::string utf16_of(const std::string& utf8, bool big_endian) {
  // Starts with the mark for the chosen order: FE FF for big-endian, FF FE for little-endian.
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, otherwise
    // three. Four-byte sequences are not handled.
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    unsigned cp = n == 1 ? b : n == 2 ? b & 0x1F : b & 0x0F;
    // Each continuation byte adds its low six bits. For "á" (C3 A1): cp = (0x03 << 6) | 0x21 =
    // 0xE1, written as E1 00 in little-endian.
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += n;
    // Splits the code unit into its two bytes. The order they are appended depends on big_endian.
    char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// The "@" of UTF-16 LE text replaced by the first half of a surrogate pair alone.
std::string lone_surrogate(std::string utf16) {
  // Finds the "@" code unit (40 00 in little-endian) and puts 00 D8 in its place, the unit U+D800
  // with no second half. The text must contain an "@".
  return utf16.replace(utf16.find(std::string("@\0", 2)), 2, "\x00\xD8", 2);
}

}  // namespace

// Each case holds invalid UTF-8 or UTF-16 text. The store must keep every draft and rewrite
// settings.json as UTF-8. The original bytes go to a copy beside it, and the page is told how many
// characters became U+FFFD. A second start must do none of this again.
TEST_F(StoreTest, ADamagedCharacterOrUtf16KeepsEveryDraftAndTheBytesBesideSayingWhatWasLost) {
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  auto file_of = [](const std::string& title) {
    return R"({"account.user":{"id":"demo","name":"Cô Lan"},"acct:demo:lessonPlanDrafts":)"
           R"([{"id":"d2","title":")" +
           title + R"("},{"id":"d1","title":"Đề kiểm tra 1"}]})";
  };
  const std::string clean = file_of("Giáo án: Hàm số");
  struct Case {
    const char* what;
    std::string bytes;
    std::string read;  // the file as read and written back
    // How many U+FFFD characters the read put in. Zero means nothing was lost. In the Windows-1258
    // case, the bytes E1, E1, E0, F4 and EC each fail as UTF-8, which makes 5.
    std::size_t replaced;
  } cases[] = {
      {"an invalid byte in a title", file_of("Giáo án: H\xFFm số"),
       file_of("Giáo án: H" + bad + "m số"), 1},
      {"a letter cut short", file_of("Giáo án: H\xC3m số"), file_of("Giáo án: H" + bad + "m số"),
       1},
      {"an encoded surrogate", file_of("Giáo \xED\xA0\xBD"), file_of("Giáo " + bad + bad + bad), 3},
      {"a byte-order mark and an invalid byte", "\xEF\xBB\xBF" + file_of("Giáo án\xFF"),
       file_of("Giáo án" + bad), 1},
      // Saved by an old editor in Windows-1258: every letter with a mark is lost.
      {"a title in Windows-1258", file_of("Gi\xE1o \xE1n: H\xE0m s\xF4\xEC"),
       file_of("Gi" + bad + "o " + bad + "n: H" + bad + "m s" + bad + bad), 5},
      {"UTF-16 LE with its mark", utf16_of(clean, false), clean, 0},
      {"UTF-16 BE with its mark", utf16_of(clean, true), clean, 0},
      {"UTF-16 LE with half a pair", lone_surrogate(utf16_of(file_of("Giáo án @"), false)),
       file_of("Giáo án " + bad), 1},
  };
  const std::string key = "acct:demo:lessonPlanDrafts";
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "settings.json", std::ios::binary) << c.bytes;
    auto p = plugin();
    auto rid = load(*p);
    // From the first "[{" up to but not including the final "}". For a read ending in "…}]}", the
    // slice ends at "]", giving the stored text of the drafts list.
    const std::string drafts =
        c.read.substr(c.read.find("[{"), c.read.size() - c.read.find("[{") - 1);
    EXPECT_EQ(stored(*p, rid, key), drafts) << c.what;
    EXPECT_EQ(stored(*p, rid, "account.user"), R"({"id":"demo","name":"Cô Lan"})") << c.what;

    // The bytes as they were stay beside, under a name that says whether anything was lost;
    // the file itself is UTF-8 again.
    auto names = listing();
    // Sorted names put settings.json first, since it is a prefix of its copies, so names[1] is the
    // copy.
    ASSERT_EQ(names.size(), 2u) << c.what;
    EXPECT_TRUE(names[1].string().starts_with(c.replaced ? "settings.json.corrupt-"
                                                         : "settings.json.utf16-"))
        << c.what << ": " << names[1];
    EXPECT_EQ(file_text(dir_ / names[1]), c.bytes) << c.what;
    EXPECT_EQ(file_text(dir_ / "settings.json"), c.read) << c.what;
    // The page is told what was lost and where the bytes are, to tell the teacher; a file
    // read whole has nothing to tell.
    Json told = nullptr;
    // A UTF-16 file converted with no loss expects null from set_aside.
    if (c.replaced) {
      told = {{"kind", "mended"}, {"path", (dir_ / names[1]).string()}, {"replaced", c.replaced}};
    }
    EXPECT_EQ(call(*p, "set_aside", Json{{"rid", rid}}).value, told) << c.what;

    // The next start finds nothing to mend, copies nothing more and has nothing to tell.
    p.reset();
    app::ResourceTable fresh;
    app::StorePlugin reopened(dir_, fresh);
    auto rid2 = load(reopened);
    EXPECT_EQ(stored(reopened, rid2, key), drafts) << c.what;
    EXPECT_EQ(call(reopened, "set_aside", Json{{"rid", rid2}}).value, nullptr) << c.what;
    // After the second start the folder holds exactly the same two files.
    EXPECT_EQ(listing(), names) << c.what;
  }
}

// When a chosen aside name already exists, the next call picks a different name that begins with
// the first one.
TEST_F(StoreTest, AsideNamesNeverCollide) {
  fs::create_directories(dir_);
  auto file = dir_ / "settings.json";
  auto first = app::aside_name(file, "corrupt");
  // Creating the first name's file forces the second call to avoid it.
  std::ofstream(first) << "x";
  auto second = app::aside_name(file, "corrupt");
  EXPECT_NE(first, second);
  EXPECT_TRUE(second.filename().string().starts_with(first.filename().string()));
}

// A folder where the file should be fails the load with the read error text. Nothing is moved or
// copied.
TEST_F(StoreTest, AFileThatCannotBeReadFailsTheLoadAndStaysPut) {
  fs::create_directories(dir_ / "settings.json");  // a folder where the file should be
  auto p = plugin();
  Answer a = call(*p, "load", Json{{"path", "settings.json"}});
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.value.get<std::string>().starts_with("không đọc được tệp ")) << a.value;
  EXPECT_TRUE(fs::is_directory(dir_ / "settings.json"));
  // Still one entry, the folder itself: no corrupt- copy was made.
  EXPECT_EQ(listing().size(), 1u);
}

// First checks that a write failing part-way leaves the old file and no temporary file. Then
// checks that a good save gives a new inode, meaning a new file renamed into place, with mode
// 0600.
TEST_F(StoreTest, SaveReplacesTheFileWholeOrNotAtAll) {
  auto p = plugin();
  auto rid = load(*p);
  call(*p, "set", Json{{"rid", rid}, {"key", "a"}, {"value", 1}});
  ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
  const auto before = file_text(dir_ / "settings.json");
  struct stat st {};
  ::stat((dir_ / "settings.json").c_str(), &st);
  // The inode of the current file, compared after the next good save.
  const ino_t old_inode = st.st_ino;

  // A write that fails half-way (file size limit): the old file stays as it was.
  call(*p, "set", Json{{"rid", rid}, {"key", "big"}, {"value", std::string(100000, 'b')}});
  ::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ is ignored in the line above, so writing past RLIMIT_FSIZE fails with an error instead
  // of ending the test process. The old limit is kept to restore it.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // 4096 bytes is below the size of the 100,000-byte value, so the write fails part-way.
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The save is called directly, so it runs on this thread between lowering and restoring the
  // limit.
  auto store = table_.get<app::Store>(rid);
  auto failed = store->save();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // The limit is already restored here, so a failing check cannot leave later tests under it.
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(file_text(dir_ / "settings.json"), before);
  EXPECT_EQ(listing(), std::vector<fs::path>{"settings.json"});

  // A good write puts a new file in place of the old one (rename, not rewrite).
  ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
  ::stat((dir_ / "settings.json").c_str(), &st);
  // A different inode shows the file was replaced by rename, not rewritten in place.
  EXPECT_NE(st.st_ino, old_inode);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Json::parse(file_text(dir_ / "settings.json"))["big"].get<std::string>().size(),
            100000u);
}

// 990 nested arrays around a 0. A compact file stays under 4 bytes a level. The reopened plug-in
// must read the value back, so this depth stays within what the reader accepts.
TEST_F(StoreTest, DeeplyNestedValuesKeepTheFileSmall) {
  // An indented file grows with the square of the depth, a compact one by a few bytes a level.
  constexpr int kDepth = 990;
  Json deep = 0;
  // Each step moves the previous tree into a one-element array, adding one level without copying
  // it.
  for (int i = 0; i < kDepth; ++i) deep = Json::array({std::move(deep)});
  auto p = plugin();
  auto rid = load(*p);
  call(*p, "set", Json{{"rid", rid}, {"key", "deep"}, {"value", deep}});
  ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
  // 4 × 990 = 3,960 bytes: roughly two brackets a level plus the key and braces.
  EXPECT_LT(fs::file_size(dir_ / "settings.json"), 4u * kDepth);

  app::ResourceTable fresh;
  app::StorePlugin reopened(dir_, fresh);
  // Read by a second plug-in on its own table, while the first still exists.
  auto rid2 = load(reopened);
  EXPECT_EQ(call(reopened, "get", Json{{"rid", rid2}, {"key", "deep"}}).value,
            Json::array({deep, true}));
}

// Too deep, one level past kMaxJsonDepth, or larger than kMaxSettingsBytes: each is set aside as
// corrupt, and a fresh save still works.
TEST_F(StoreTest, FilesBeyondTheLimitsAreSetAsideLikeCorruptOnes) {
  const std::string deep = "{\"deep\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The object adds one level to the kMaxJsonDepth arrays, one more than the limit.
  const std::string just_over = "{\"v\":" + std::string(shell::kMaxJsonDepth, '[') +
                                std::string(shell::kMaxJsonDepth, ']') + "}";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> write;
  } cases[] = {
      {"nested 100,000 deep", [&](const fs::path& f) { std::ofstream(f) << deep; }},
      {"one level beyond the limit", [&](const fs::path& f) { std::ofstream(f) << just_over; }},
      {"larger than the size limit",
       [](const fs::path& f) {
         std::ofstream(f) << "{}";
         fs::resize_file(f, app::kMaxSettingsBytes + 1);  // sparse: no disk used
       }},
  };
  // Each case starts with an empty folder before its file is made.
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.write(dir_ / "settings.json");
    auto p = plugin();
    auto rid = load(*p);
    EXPECT_EQ(call(*p, "length", Json{{"rid", rid}}).value, 0) << c.what;
    auto names = listing();
    ASSERT_EQ(names.size(), 1u) << c.what;
    // The copy takes the same "corrupt-" name as for unparsable files.
    EXPECT_TRUE(names[0].string().starts_with("settings.json.corrupt-")) << c.what;
    call(*p, "set", Json{{"rid", rid}, {"key", "fresh"}, {"value", true}});
    EXPECT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok) << c.what;
  }
}

// A pipe, a link to a device that never ends, and a folder must each fail the load promptly with
// the read error, and stay where they are.
TEST_F(StoreTest, ASpecialFileInTheSettingsPlaceIsRefusedAtOnce) {
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;
  } cases[] = {
      {"a named pipe", [](const fs::path& f) { return ::mkfifo(f.c_str(), 0600) == 0; }},
      {"a link to /dev/zero",
       [](const fs::path& f) {
         fs::create_symlink("/dev/zero", f);
         return true;
       }},
      {"a folder", [](const fs::path& f) { return fs::create_directory(f); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path file = dir_ / "settings.json";
    // mkfifo answers 0 on success. The other makers answer true.
    ASSERT_TRUE(c.make(file)) << c.what;
    auto p = plugin();
    auto t = make_call("plugin:store|load", Json{{"path", "settings.json"}});
    p->handle("load", t.call);
    // Before, a pipe blocked the load for good and /dev/zero read until memory ran out.
    auto answer = std::async(std::launch::async, [&] { return t.reply->wait(); });
    // The future comes from std::async, and its destructor waits for the task. Opening the pipe
    // for writing releases a reader blocked in open, so the test can end.
    if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      int unblock = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked pipe go
      if (unblock >= 0) ::close(unblock);
      FAIL() << c.what << ": the load did not answer";
    }
    // Reached only when the answer came within five seconds.
    Answer a = answer.get();
    EXPECT_FALSE(a.ok) << c.what;
    EXPECT_TRUE(a.value.get<std::string>().starts_with("không đọc được tệp ")) << a.value;
    EXPECT_EQ(listing(), std::vector<fs::path>{"settings.json"}) << c.what << ": left in place";
  }
}

// start sets the folder to 0700, takes a lock file, removes leftover temporary files of
// settings.json and reads the file. A second program on the same folder is refused until the first
// is gone.
TEST_F(StoreTest, StartMakesTheFolderPrivateLocksItAndClearsKilledWrites) {
  fs::create_directories(dir_);
  ::chmod(dir_.c_str(), 0755);  // as the engine of older versions made it
  std::ofstream(dir_ / "settings.json") << R"({"kept":1})";
  // Both names are ".settings.json." followed by six characters. The test expects both removed.
  for (const char* name : {".settings.json.Ab12Cd", ".settings.json.zzzzzz"}) {
    std::ofstream(dir_ / name) << "half a write";
  }
  // Not the store's temporary files: left alone.
  for (const char* name : {".settings.json.toolong1", "notes.txt", ".other.json.Ab12Cd"}) {
    std::ofstream(dir_ / name) << "x";
  }

  auto p = plugin();
  ASSERT_TRUE(p->start().ok());
  struct stat st {};
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The two six-character temporary files are gone, and settings.json.lock has appeared.
  EXPECT_EQ(listing(), (std::vector<fs::path>{".other.json.Ab12Cd", ".settings.json.toolong1",
                                              "notes.txt", "settings.json", "settings.json.lock"}));
  // The file was read at start; the page's load finds it.
  auto rid = load(*p);
  EXPECT_EQ(call(*p, "get", Json{{"rid", rid}, {"key", "kept"}}).value, Json::array({1, true}));

  // A second program on the same folder is refused while the first one runs.
  app::ResourceTable other_table;
  // A second plug-in on its own table but the same folder.
  app::StorePlugin second(dir_, other_table);
  auto refused = second.start();
  ASSERT_FALSE(refused.ok());
  // The refusal names the folder in the error message.
  EXPECT_EQ(refused.error().message, "Tavira AI đang chạy với thư mục dữ liệu " + dir_.string() +
                                         "; mỗi thư mục dữ liệu chỉ mở được một chương trình.");
  // Destroying the first plug-in lets a new start succeed, so the lock lasts only as long as the
  // plug-in.
  p.reset();
  app::StorePlugin third(dir_, other_table);
  EXPECT_TRUE(third.start().ok());
}

// With a 2 MiB value in the store, ten set/save pairs are queued without waiting. on_exit must
// return only after every one has been answered.
TEST_F(StoreTest, ExitWaitsForQueuedWrites) {
  auto p = plugin();
  auto rid = load(*p);
  // 2 << 20 is 2,097,152 characters, so each save takes long enough that later writes are still
  // waiting.
  call(*p, "set", Json{{"rid", rid}, {"key", "bulk"}, {"value", std::string(2 << 20, 'x')}});
  std::vector<testing_support::TestCall> pending;
  for (int n = 1; n <= 10; ++n) {
    for (auto& [command, args] : std::vector<std::pair<std::string, Json>>{
             {"set", Json{{"rid", rid}, {"key", "n"}, {"value", n}}},
             {"save", Json{{"rid", rid}}}}) {
      pending.push_back(make_call("plugin:store|" + command, args));
      p->handle(command, pending.back().call);
    }
  }
  // on_exit is called while writes are still queued.
  p->on_exit();
  // Every write was answered before on_exit returned, and the last one is on disk.
  for (auto& c : pending) {
    // now() gives the answer only if it has already arrived; it does not wait.
    auto now = c.reply->now();
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(now->ok);
  }
  EXPECT_EQ(Json::parse(file_text(dir_ / "settings.json"))["n"], 10);
}

// Each bad call fails with its exact message. The folder is never created, and nothing escapes
// root_.
TEST_F(StoreTest, BadCallsGetATextAndTouchNothing) {
  auto p = plugin();
  // The successful load at the start of this test leaves the folder uncreated too: loading a
  // missing file writes nothing.
  auto rid = load(*p);
  struct Case {
    const char* command;
    Json args;
    std::string failure;
  } cases[] = {
      {"get", Json{{"key", "a"}}, "command plugin:store|get missing required key rid"},
      {"get", Json{{"rid", "1"}, {"key", "a"}},
       "invalid args `rid` for command `plugin:store|get`: invalid type: string \"1\", expected "
       "an unsigned integer"},
      {"set", Json{{"rid", rid}, {"key", "a"}},
       "command plugin:store|set missing required key value"},
      {"set", Json{{"rid", rid}, {"key", 1}, {"value", 1}},
       "invalid args `key` for command `plugin:store|set`: invalid type: integer 1, expected a "
       "string"},
      {"get", Json{{"rid", 999}, {"key", "a"}}, "không có kho nào mang mã 999"},
      {"load", Json{{"path", "../escape.json"}}, "tên tệp kho không hợp lệ: ../escape.json"},
      {"load", Json{{"path", "/etc/passwd"}}, "tên tệp kho không hợp lệ: /etc/passwd"},
      {"load", Json{{"path", "a/b.json"}}, "tên tệp kho không hợp lệ: a/b.json"},
      {"load", Json{{"path", ".."}}, "tên tệp kho không hợp lệ: .."},
      {"load", Json{{"path", "settings.json"}, {"options", {{"autoSave", 100}}}},
       "kho không hỗ trợ tự lưu"},
      {"load", Json{{"path", "settings.json"}, {"options", {{"defaults", {1}}}}},
       "defaults của kho phải là một đối tượng"},
      // Only the settings file: not the engine's files, nor any other name.
      {"load", Json{{"path", "hsts-storage.sqlite"}},
       "tên tệp kho không hợp lệ: hsts-storage.sqlite"},
      {"load", Json{{"path", "x.json"}}, "tên tệp kho không hợp lệ: x.json"},
      {"load", Json{{"path", std::string(1000, 'n')}},
       "tên tệp kho không hợp lệ: " + std::string(shell::kMaxEchoBytes, 'n') + "…"},
      {"get_store", Json{{"path", "settings.json.lock"}},
       "tên tệp kho không hợp lệ: settings.json.lock"},
      {"frobnicate", Json{{"rid", rid}}, "Command plugin:store|frobnicate not found"},
      {"list_view", Json{{"rid", rid}, {"key", "a"}},
       "command plugin:store|list_view missing required key omit"},
      {"list_view", Json{{"rid", rid}, {"key", "a"}, {"omit", "body"}},
       "invalid args `omit` for command `plugin:store|list_view`: invalid type: string \"body\", "
       "expected a sequence"},
      {"list_view", Json{{"rid", rid}, {"key", "a"}, {"omit", {"body", 1}}},
       "invalid args `omit` for command `plugin:store|list_view`: invalid type: integer 1 at "
       "index 1, expected a string"},
      {"list_view", Json{{"rid", rid}, {"omit", Json::array()}},
       "command plugin:store|list_view missing required key key"},
      {"list_find", Json{{"rid", rid}, {"key", "a"}, {"id", 5}},
       "invalid args `id` for command `plugin:store|list_find`: invalid type: integer 5, expected "
       "a string"},
      {"list_find", Json{{"key", "a"}, {"id", "5"}},
       "command plugin:store|list_find missing required key rid"},
      {"list_put", Json{{"rid", rid}, {"key", "a"}},
       "command plugin:store|list_put missing required key entry"},
      {"list_put", Json{{"rid", 999}, {"key", "a"}, {"entry", {{"id", "a"}}}},
       "không có kho nào mang mã 999"},
  };
  // Each case fails, and its answer value is exactly the expected message.
  for (const auto& c : cases) {
    Answer a = call(*p, c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command << c.args.dump();
    EXPECT_EQ(a.value, c.failure) << c.command << c.args.dump();
  }
  // No call, the successful load included, created the data folder.
  EXPECT_FALSE(fs::exists(dir_));  // nothing was written anywhere
  EXPECT_FALSE(fs::exists(root_ / "escape.json"));
}

// list_view turns the object or array value of each omitted key into {} or [] inside every record.
// Other values, records that are not objects, and spacing inside records stay as stored.
TEST_F(StoreTest, ListViewGivesLargeMembersOfEachRecordAsEmpty) {
  auto p = plugin();
  auto rid = load(*p);
  // The omit list used by most cases: two members that are objects or arrays in the data, and "s",
  // a string left as is.
  const std::vector<std::string> draft_omit = {"body", "tags", "s"};
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::vector<std::string> omit;
    std::string answer;
  } cases[] = {
      {"objects and arrays left out, the rest as stored",
       R"([{"id":"a","body":{"x":{"body":[1]}},"tags":["t"],"n":1,"s":"x","body":"late"},)"
       R"({"id":"b","body":[1,2],"body":{"y":1}},"text",5,null,["body"],{}])",
       draft_omit,
       R"({"list":[{"id":"a","body":{},"tags":[],"n":1,"s":"x","body":"late"},)"
       R"({"id":"b","body":[],"body":{}},"text",5,null,["body"],{}]})"},
      {"nothing to leave out",
       R"([{"id":"a","body":{"x":1}}, 2 ])",
       {},
       R"({"list":[{"id":"a","body":{"x":1}},2]})"},
      {"keys compare unescaped",
       R"([{"a\u0062":{"k":1},"ab ":[1],"AB":[2]}])",
       {"ab"},
       R"({"list":[{"a\u0062":{},"ab ":[1],"AB":[2]}]})"},
      {"Vietnamese keys and text",
       R"([{"id":"Đề 1","nội dung":{"câu":["Đạo hàm"]},"tiêu đề":"Giáo án “đạo hàm”"}])",
       {"nội dung"},
       R"({"list":[{"id":"Đề 1","nội dung":{},"tiêu đề":"Giáo án “đạo hàm”"}]})"},
      {"blanks inside records kept",
       "[ {\"body\" : {\"x\": 1} , \"n\":\t2 } ]",
       {"body"},
       "{\"list\":[{\"body\" : {} , \"n\":\t2 }]}"},
      {"an empty list", "[]", draft_omit, R"({"list":[]})"},
      {"no such key", std::nullopt, draft_omit, R"({"absent":true})"},
      {"null", "null", draft_omit, R"({"notList":true})"},
      {"an object", R"({"body":[1]})", draft_omit, R"({"notList":true})"},
      {"a string", R"("[1]")", draft_omit, R"({"notList":true})"},
  };
  for (const auto& c : cases) {
    // Each case uses its own key, named after the case, so cases do not see each other's values.
    const std::string key = std::string("view:") + c.what;
    // nullopt leaves the key unset, for the "absent" answer.
    if (c.stored) set_text(*p, rid, key, *c.stored);
    Answer a = call(*p, "list_view", Json{{"rid", rid}, {"key", key}, {"omit", c.omit}});
    ASSERT_TRUE(a.ok) << c.what << ": " << a.value;
    EXPECT_EQ(a.text, c.answer) << c.what;
    // A view must not change the stored text.
    EXPECT_EQ(stored(*p, rid, key), c.stored.value_or("")) << c.what << ": the value is unchanged";
  }
}

// list_find answers the records whose last "id" is the given string, compared after unescaping.
// Records keep their stored text, and records that are not objects are skipped.
TEST_F(StoreTest, ListFindGivesTheRecordsWithThatStringId) {
  auto p = plugin();
  auto rid = load(*p);
  // The list mixes numeric ids, non-object items, repeated "id" keys, an escaped "5", "50" and an
  // id nested one level down. Each of these is a different matching case.
  set_text(*p, rid, "drafts",
           R"([{"id":5,"t":1},{"id":"5","t":2},"5",["5"],{"id":"5","id":6},)"
           R"({"id":6,"id":"5","t":3},{"t":4,"id":"\u0035"},{"id":"50"},{"x":{"id":"5"}}])");
  set_text(*p, rid, "null", "null");
  struct Case {
    std::string key, id, answer;
  } cases[] = {
      {"drafts", "5",
       R"({"list":[{"id":"5","t":2},{"id":6,"id":"5","t":3},{"t":4,"id":"\u0035"}]})"},
      {"drafts", "50", R"({"list":[{"id":"50"}]})"},
      {"drafts", "6", R"({"list":[]})"},
      {"drafts", "", R"({"list":[]})"},
      {"null", "5", R"({"notList":true})"},
      {"missing", "5", R"({"absent":true})"},
  };
  // Each answer is compared with the exact text expected.
  for (const auto& c : cases) {
    Answer a = call(*p, "list_find", Json{{"rid", rid}, {"key", c.key}, {"id", c.id}});
    ASSERT_TRUE(a.ok) << c.key << " " << c.id << ": " << a.value;
    EXPECT_EQ(a.text, c.answer) << c.key << " " << c.id;
  }
}

// list_put removes every record whose last id equals the entry's and puts the entry first. The
// other records keep their stored text; space between items is dropped, space inside a record is
// kept. A stored value that is not a list answers false and stays unchanged.
TEST_F(StoreTest, ListPutPutsTheEntryFirstInPlaceOfThoseWithItsId) {
  auto p = plugin();
  // list_put takes its entry as raw text; list_view takes nothing as text.
  EXPECT_EQ(p->text_arg("list_put"), "entry");
  EXPECT_EQ(p->text_arg("list_view"), "");
  auto rid = load(*p);
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::string entry;
    bool as_text;
    Json answer;
    std::optional<std::string> after;  // none: unchanged
  } cases[] = {
      {"no such key", std::nullopt, R"({"id":"a","v":1})", false, true, R"([{"id":"a","v":1}])"},
      {"an empty list", "[]", R"({"id":"a"})", false, true, R"([{"id":"a"}])"},
      {"replaced and moved to the front, the rest kept as stored",
       R"([{"id":"b"},{"id":"a","old":true},"bad",null,{"id":5},{"x":1},{"id":"a"},["a"],)"
       R"( {"id" : "c"} ,{"id":"b","id":"a"}])",
       R"({"id":"a","new":"Giáo án"})", false, true,
       R"([{"id":"a","new":"Giáo án"},{"id":"b"},"bad",null,{"id":5},{"x":1},["a"],)"
       R"({"id" : "c"}])"},
      {"an entry as text, its last id counting", R"([{"id":"a"},{"id":"x"}])",
       " {\"id\":5, \"id\":\"a\"}\n", true, true, R"([{"id":5, "id":"a"},{"id":"x"}])"},
      {"a stored null", "null", R"({"id":"a"})", false, false, std::nullopt},
      {"a stored object", R"({"id":"a"})", R"({"id":"a"})", false, false, std::nullopt},
      {"a stored string", R"("[]")", R"({"id":"a"})", true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string key = std::string("put:") + c.what;
    if (c.stored) set_text(*p, rid, key, *c.stored);
    Answer a = c.as_text ? put_text(*p, rid, key, c.entry)
                         : call(*p, "list_put",
                                Json{{"rid", rid}, {"key", key}, {"entry", Json::parse(c.entry)}});
    ASSERT_TRUE(a.ok) << c.what << ": " << a.value;
    EXPECT_EQ(a.value, c.answer) << c.what;
    // Expected after the put: `after` if the case gives one, otherwise the text stored before,
    // otherwise "" for a key never set.
    EXPECT_EQ(stored(*p, rid, key), c.after.value_or(c.stored.value_or(""))) << c.what;
  }

  // Kept only in memory until the page saves; then a fresh program reads the new list.
  const auto before = fs::exists(dir_ / "settings.json") ? file_text(dir_ / "settings.json") : "";
  ASSERT_TRUE(put_text(*p, rid, "drafts", R"({"id":"d1","title":"Đề 1"})").ok);
  ASSERT_TRUE(put_text(*p, rid, "drafts", R"({"id":"d2"})").ok);
  ASSERT_TRUE(put_text(*p, rid, "drafts", R"({"id":"d1","title":"Đề 1, sửa"})").ok);
  // Three puts later, the file is still the same.
  EXPECT_EQ(fs::exists(dir_ / "settings.json") ? file_text(dir_ / "settings.json") : "", before);
  const std::string expected = R"([{"id":"d1","title":"Đề 1, sửa"},{"id":"d2"}])";
  // d1 was put again, so it replaced the earlier d1 and moved before d2.
  EXPECT_EQ(call(*p, "get", Json{{"rid", rid}, {"key", "drafts"}}).text, "[" + expected + ",true]");
  ASSERT_TRUE(call(*p, "save", Json{{"rid", rid}}).ok);
  p.reset();
  app::ResourceTable fresh;
  app::StorePlugin reopened(dir_, fresh);
  auto rid2 = load(reopened);
  EXPECT_EQ(stored(reopened, rid2, "drafts"), expected);
}

// An entry that is not an object whose last "id" is a string is refused with the same message, for
// a list and for a missing key alike. Text entries that are not valid JSON or are too deeply
// nested get a suffix on that message.
TEST_F(StoreTest, ListPutRefusesAnEntryWithoutAStringIdAndChangesNothing) {
  auto p = plugin();
  auto rid = load(*p);
  const std::string list = R"([{"id":"a"},"x"])";
  set_text(*p, rid, "drafts", list);
  const std::string shape = "mục ghi vào danh sách phải là một đối tượng có id dạng chuỗi";
  // An object holding kMaxJsonDepth − 1 nested arrays, refused as too deep.
  const std::string deep = R"({"id":"a","v":)" + std::string(shell::kMaxJsonDepth - 1, '[') +
                           std::string(shell::kMaxJsonDepth - 1, ']') + "}";
  struct Case {
    std::string entry;
    bool as_text;
    std::string failure;
  } cases[] = {
      {"[1]", false, shape},
      {R"("a")", false, shape},
      {"null", false, shape},
      {"{}", false, shape},
      {R"({"id":5})", false, shape},
      {R"({"id":null})", false, shape},
      {R"({"x":{"id":"a"}})", false, shape},
      {R"({"id":"a","id":5})", true, shape},
      {R"({"id":"a"} x)", true, shape + ": not valid JSON"},
      {deep, true, shape + ": nested deeper than 999 levels"},
  };
  for (const auto& c : cases) {
    // The same refusal is expected whether the key holds a list or does not exist.
    for (const std::string key : {"drafts", "missing"}) {
      Answer a = c.as_text
                     ? put_text(*p, rid, key, c.entry)
                     : call(*p, "list_put",
                            Json{{"rid", rid}, {"key", key}, {"entry", Json::parse(c.entry)}});
      EXPECT_FALSE(a.ok) << c.entry;
      EXPECT_EQ(a.value, c.failure) << c.entry.substr(0, 40);
    }
  }
  EXPECT_EQ(stored(*p, rid, "drafts"), list);
  // A refused put does not create the missing key.
  EXPECT_EQ(call(*p, "has", Json{{"rid", rid}, {"key", "missing"}}).value, false);
}

// A list of about a megabyte and a 1 MiB entry given as text. The entry takes d100's place at the
// front, and list_find finds it.
TEST_F(StoreTest, ALargeEntryGivenAsTextIsPut) {
  auto p = plugin();
  auto rid = load(*p);
  std::string list = "[";
  for (int i = 0; i < 200; ++i) {
    if (i) list += ",";
    list += R"({"id":"d)" + std::to_string(i) + R"(","body":")" + std::string(5000, 'x') + R"("})";
  }
  list += "]";
  set_text(*p, rid, "drafts", list);
  // 1 << 20 is 1,048,576 characters of body.
  const std::string entry = R"({"id":"d100","body":")" + std::string(1 << 20, 'y') + R"("})";
  Answer a = put_text(*p, rid, "drafts", entry);
  ASSERT_TRUE(a.ok) << a.value;
  const std::string now = stored(*p, rid, "drafts");
  const std::string old_d100 = R"({"id":"d100","body":")" + std::string(5000, 'x') + R"("})";
  std::string expected = "[" + entry + "," + list.substr(1);
  // find(old_d100) − 1 is the comma before the old d100. Erasing it with the record removes d100
  // cleanly, since d100 is not the list's first item.
  expected.erase(expected.find(old_d100) - 1, old_d100.size() + 1);
  EXPECT_EQ(now, expected);
  Answer found = call(*p, "list_find", Json{{"rid", rid}, {"key", "drafts"}, {"id", "d100"}});
  EXPECT_EQ(found.text, R"({"list":[)" + entry + "]}");
}

// Twenty rounds of put, save and view are sent without waiting. Each answer reflects the state at
// its own turn in the order sent.
TEST_F(StoreTest, ListCommandsAnswerInTheOrderSent) {
  auto p = plugin();
  auto rid = load(*p);
  set_text(*p, rid, "drafts", R"([{"id":"a","body":{"v":0}}])");
  // As the page may do it: a put, a save and a view, none awaited before the next.
  std::vector<testing_support::TestCall> calls;
  // The entry is passed as JSON, so the stored record's keys come out sorted: body, id, n.
  for (int n = 1; n <= 20; ++n) {
    calls.push_back(make_call(
        "plugin:store|list_put",
        Json{{"rid", rid}, {"key", "drafts"}, {"entry", {{"id", "a"}, {"n", n}, {"body", {1}}}}}));
    p->handle("list_put", calls.back().call);
    calls.push_back(make_call("plugin:store|save", Json{{"rid", rid}}));
    p->handle("save", calls.back().call);
    calls.push_back(make_call("plugin:store|list_view",
                              Json{{"rid", rid}, {"key", "drafts"}, {"omit", {"body"}}}));
    p->handle("list_view", calls.back().call);
  }
  // Calls come in threes: put, save, view. Round k = i / 3 + 1 expects n = k in its view.
  for (std::size_t i = 0; i < calls.size(); i += 3) {
    EXPECT_EQ(calls[i].reply->wait().value, true);
    EXPECT_TRUE(calls[i + 1].reply->wait().ok);
    const std::string n = std::to_string(i / 3 + 1);
    EXPECT_EQ(calls[i + 2].reply->wait().text, R"({"list":[{"body":[],"id":"a","n":)" + n + "}]}");
  }
  // The file ends with the last round's entry; the body is [1], shown in the views as [].
  EXPECT_EQ(Json::parse(file_text(dir_ / "settings.json"))["drafts"],
            Json::parse(R"([{"body":[1],"id":"a","n":20}])"));
}

// app_data_dir uses XDG_DATA_HOME only when it is absolute. A relative or unset value falls back
// to HOME/.local/share.
TEST(StoreDataDir, FollowsXdgDataHome) {
  setenv("HOME", "/home/teacher", 1);
  setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(app::app_data_dir("vn.norvane.mentaro"), "/data/xdg/vn.norvane.mentaro");
  // A relative XDG_DATA_HOME is ignored, just as if it were unset.
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  EXPECT_EQ(app::app_data_dir("vn.norvane.mentaro"),
            "/home/teacher/.local/share/vn.norvane.mentaro");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(app::app_data_dir("vn.norvane.mentaro"),
            "/home/teacher/.local/share/vn.norvane.mentaro");
}

namespace {

// Notes what the process plug-in asks of the application around its restart.
class ExitLog final : public shell::App {
 public:
  // Records "prepare" and "cancel", and the test's exec function adds "exec" between them.
  std::vector<std::string> steps;
  const shell::Context& context() const override { return context_; }
  void emit(const std::string&, const Json&) override {}
  // Runs the posted work at once on the calling thread.
  void post(std::function<void()> fn) override { fn(); }
  void prepare_exit() override { steps.push_back("prepare"); }
  void cancel_exit() override { steps.push_back("cancel"); }
  // Aborts, because the test never expects the application loop to be run.
  [[noreturn]] void run(std::function<void(App&, const shell::RunEvent&)>) override {
    std::abort();
  }

 private:
  shell::Context context_;
};

}  // namespace

// The exec function records the program and arguments, then returns an error text as if the exec
// failed. The test expects an answer holding that text and the steps prepare, exec, cancel.
TEST(ProcessPlugin, RestartRunsTheSameProgramWithItsArguments) {
  std::string program;
  std::vector<std::string> argv;
  ExitLog log;
  // A returned string is the exec failure's message, which the plug-in puts into its answer.
  app::ProcessPlugin plugin([&](const std::string& p, const std::vector<std::string>& a) {
    program = p;
    argv = a;
    log.steps.push_back("exec");
    return std::string("No such file or directory");
  });
  auto restart = make_call("plugin:process|restart");
  // Sets the application the plug-in calls for prepare_exit and cancel_exit.
  restart.call.app = &log;
  plugin.handle("restart", restart.call);
  // The program is the running executable itself, read from /proc/self/exe.
  EXPECT_EQ(program, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(argv, app::own_command_line());
  // The failed exec's text appears after the plug-in's own prefix.
  EXPECT_EQ(restart.reply->wait().value, "không khởi động lại được: No such file or directory");
  // Still running: what was let go for the new program is taken back.
  EXPECT_EQ(log.steps, (std::vector<std::string>{"prepare", "exec", "cancel"}));

  // exit is not among the process plug-in's commands.
  auto exit = make_call("plugin:process|exit", Json{{"code", 0}});
  plugin.handle("exit", exit.call);
  EXPECT_EQ(exit.reply->wait().value, "Command plugin:process|exit not found");
}

// With save set to true, list_put writes the file within the same command. A target that is not a
// list writes nothing. A failed write is the put's failure.
TEST_F(StoreTest, ListPutWithSaveWritesTheFileInTheSameStep) {
  auto p = plugin();
  auto rid = load(*p);
  // Sends list_put with save set to true and waits for the answer.
  auto put_and_save = [&](const std::string& key, const Json& entry) {
    return call(*p, "list_put", Json{{"rid", rid}, {"key", key}, {"entry", entry}, {"save", true}});
  };
  Answer a = put_and_save("drafts", Json{{"id", "d1"}, {"title", "Đề 1"}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, true);
  EXPECT_EQ(Json::parse(file_text(dir_ / "settings.json"))["drafts"],
            Json::parse(R"([{"id":"d1","title":"Đề 1"}])"));

  // Not a list: nothing changes and the file is not written again.
  set_text(*p, rid, "other", "null");
  // The file's text and inode before the call on a null value.
  const auto before = file_text(dir_ / "settings.json");
  struct stat st {};
  ::stat((dir_ / "settings.json").c_str(), &st);
  const ino_t inode = st.st_ino;
  // A put on a value that is not a list still answers ok, with false.
  a = put_and_save("other", Json{{"id", "x"}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, false);
  ::stat((dir_ / "settings.json").c_str(), &st);
  // Same inode and same bytes: the file was not rewritten.
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(file_text(dir_ / "settings.json"), before);

  // A write that fails is the put's failure, and the file stays as it was.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The 100,000-byte body is far above the 4096-byte limit, so the write in this put fails.
  a = put_and_save("drafts", Json{{"id", "d2"}, {"body", std::string(100000, 'b')}});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_FALSE(a.ok);
  // The failure message names settings.json.
  EXPECT_NE(a.value.get<std::string>().find("settings.json"), std::string::npos) << a.value;
  EXPECT_EQ(file_text(dir_ / "settings.json"), before);

  // save accepts only a boolean or null; the integer 1 is refused.
  EXPECT_EQ(call(*p, "list_put",
                 Json{{"rid", rid}, {"key", "drafts"}, {"entry", {{"id", "a"}}}, {"save", 1}})
                .value,
            "invalid args `save` for command `plugin:store|list_put`: invalid type: integer 1, "
            "expected a boolean or null");
}
