#include "lib/thread_pool.h"

#include <pthread.h>

#include <algorithm>

namespace app {

ThreadPool::ThreadPool(std::size_t threads, std::string name) : name_(std::move(name)) {
  threads = std::max<std::size_t>(threads, 1);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { work(); });
    pthread_setname_np(threads_.back().native_handle(), name_.substr(0, 15).c_str());
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void ThreadPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A task answers its own failures; one that throws must not take the pool down.
    }
  }
}

// Never destroyed: the process ends with _Exit while tasks may still be waiting.
ThreadPool& worker_pool() {
  static auto* pool =
      new ThreadPool(std::clamp(std::thread::hardware_concurrency(), 2u, 8u), "mentaro-work");
  return *pool;
}

ThreadPool& blocking_pool() {
  static auto* pool = new ThreadPool(16, "mentaro-block");
  return *pool;
}

}  // namespace app
