#pragma once
// A small fixed pool of worker threads. Tasks run in the order they were queued, on
// whichever thread is free. The program's pools live for the whole process.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app {

class ThreadPool {
 public:
  ThreadPool(std::size_t threads, std::string name);
  ~ThreadPool();  // finishes the queued tasks, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::string name_;
};

// Short command tasks.
ThreadPool& worker_pool();
// Tasks that wait on something outside the program (credential store, dialogs, a browser
// redirect) and must not hold up the short ones.
ThreadPool& blocking_pool();

}  // namespace app
