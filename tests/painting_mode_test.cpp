// The engine paints on the CPU only where the machine has no GPU render node, and a value
// the user set for the switch is never replaced.
#include "shell/painting_mode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "env_guard.h"

namespace fs = std::filesystem;
using shell::kCpuPaintingVariable;

namespace {

// A stand-in for /dev/dri with the given entries (files; the names are what counts).
class FakeDri {
 public:
  explicit FakeDri(std::initializer_list<const char*> entries) {
    dir_ = fs::temp_directory_path() /
           ("painting-mode-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "dri");
    for (const char* name : entries) {
      if (std::string(name).ends_with("/")) {
        fs::create_directories(dir_ / "dri" / name);
      } else {
        std::ofstream(dir_ / "dri" / name).put('\0');
      }
    }
  }
  ~FakeDri() { fs::remove_all(dir_); }
  fs::path dri() const { return dir_ / "dri"; }
  fs::path missing() const { return dir_ / "no-dri"; }

 private:
  static inline int next_ = 0;
  fs::path dir_;
};

// The real environment variable, put back as it was after each test.
class PaintingSwitch : public ::testing::Test {
 protected:
  std::optional<std::string> current() const { return env_.current(); }

 private:
  EnvGuard env_{kCpuPaintingVariable};
};

}  // namespace

TEST(PaintingMode, RenderNodeIsFoundByItsName) {
  struct Case {
    std::initializer_list<const char*> entries;
    bool render_node;
  };
  const Case cases[] = {
      {{}, false},
      {{"card0"}, false},                          // a display card without a render node
      {{"card0", "by-path/"}, false},              // udev's links folder is no node
      {{"card0", "renderD128"}, true},             //
      {{"renderD129"}, true},                      // any render node counts
      {{"card1", "by-path/", "renderD128"}, true}  //
  };
  for (const auto& c : cases) {
    FakeDri fake(c.entries);
    EXPECT_EQ(shell::has_render_node(fake.dri()), c.render_node);
  }
  FakeDri fake({});
  EXPECT_FALSE(shell::has_render_node(fake.missing())) << "a machine without /dev/dri at all";
}

TEST(PaintingMode, CpuPaintingOnlyWithoutRenderNodeAndOnlyWhenTheUserSetNothing) {
  FakeDri gpu({"card0", "renderD128"});
  FakeDri no_gpu({"card0"});
  struct Case {
    fs::path dri;
    const char* user_value;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {no_gpu.dri(), nullptr, "1"},       {no_gpu.missing(), nullptr, "1"},
      {gpu.dri(), nullptr, std::nullopt},  // a GPU: nothing changes
      {no_gpu.dri(), "0", std::nullopt},   // the user asked for the GPU path
      {no_gpu.dri(), "", std::nullopt},    // set, though empty: still the user's
      {no_gpu.dri(), "1", std::nullopt},   // already what we would set
      {gpu.dri(), "1", std::nullopt},      // the user's choice on a GPU machine stays too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::cpu_painting_value(c.dri, c.user_value), c.expected)
        << c.dri << " user=" << (c.user_value ? c.user_value : "(unset)");
  }
}

TEST_F(PaintingSwitch, SetInTheEnvironmentWithoutRenderNode) {
  FakeDri no_gpu({"card0"});
  shell::choose_painting_mode(no_gpu.dri());
  EXPECT_EQ(current(), "1");
}

TEST_F(PaintingSwitch, LeftUnsetWhereAGpuExists) {
  FakeDri gpu({"renderD128"});
  shell::choose_painting_mode(gpu.dri());
  EXPECT_EQ(current(), std::nullopt);
}

TEST_F(PaintingSwitch, AValueTheUserSetIsKept) {
  FakeDri no_gpu({});
  for (const char* user : {"0", "", "false"}) {
    setenv(kCpuPaintingVariable, user, 1);
    shell::choose_painting_mode(no_gpu.dri());
    EXPECT_EQ(current(), user);
  }
}
