#pragma once
// A page call for tests: the answer lands here instead of in a web view.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace testing_support {

struct Answer {
  bool ok = false;
  shell::Json value;
  std::optional<std::string> text;  // the answer's JSON text, when given as text
};

class CapturedReply final : public shell::Responder::Sink {
 public:
  void send(bool ok, shell::Json payload) override {
    {
      std::lock_guard lock(mutex_);
      answer_ = Answer{ok, std::move(payload)};
    }
    done_.notify_all();
  }

  void send_text(std::string json_text) override {
    {
      std::lock_guard lock(mutex_);
      // Numbers beyond a double are valid JSON that this reader refuses: such an answer is
      // read through its text alone.
      answer_ = Answer{true, shell::Json::parse(json_text, nullptr, false), json_text};
    }
    done_.notify_all();
  }

  std::optional<Answer> now() {
    std::lock_guard lock(mutex_);
    return answer_;
  }

  // Task answers arrive from worker threads.
  Answer wait() {
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, std::chrono::seconds(20), [this] { return answer_.has_value(); })) {
      ADD_FAILURE() << "no answer arrived";
      return Answer{false, "no answer"};
    }
    return *answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Answer> answer_;
};

struct TestCall {
  shell::CommandCall call;
  std::shared_ptr<CapturedReply> reply;
};

inline TestCall make_call(std::string name, shell::Json args = shell::Json::object(),
                          std::string label = "main", std::string origin = "mentaro://localhost") {
  auto reply = std::make_shared<CapturedReply>();
  return TestCall{shell::CommandCall{std::move(name),
                                     std::move(args),
                                     std::move(label),
                                     std::move(origin),
                                     shell::Responder(reply),
                                     nullptr,
                                     {}},
                  reply};
}

}  // namespace testing_support
