/*
 * Runs the indices of one loop at a time on a fixed set of threads plus the caller. ForEach
 * publishes the job under the mutex and wakes the threads, then all claim indices from one atomic
 * counter. It returns once each thread has reported back, so the fields of a job are never
 * replaced while in use.
 */
#include "core/model/worker_pool.h"

#include <algorithm>
#include <system_error>

#include "platform/cpu_count.h"

namespace model {

int DefaultWorkerCount() {
  return std::clamp(platform::UsableCpuCount(), 1, kMaxWorkers);
}

WorkerPool::WorkerPool(int workers) {
  if (workers <= 0) workers = DefaultWorkerCount();
  workers = std::clamp(workers, 1, kMaxWorkers);
  // The caller is worker 0: a pool of 4 starts threads 1 to 3.
  threads_.reserve(static_cast<std::size_t>(workers - 1));
  for (int w = 1; w < workers; ++w) {
    try {
      threads_.emplace_back([this, w] { Serve(w); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: go on with those there are
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Share(int worker) {
  for (;;) {
    if (stop_.load(std::memory_order_relaxed)) return;
    const std::int64_t i = next_.fetch_add(1, std::memory_order_relaxed);
    // Each worker leaves on its own claim past the end, so next_ may exceed count_.
    if (i >= count_) return;
    try {
      if (!(*body_)(worker, i)) stop_.store(true, std::memory_order_relaxed);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      stop_.store(true, std::memory_order_relaxed);
    }
  }
}

void WorkerPool::Serve(int worker) {
  // Comparing job numbers lets a thread that starts late or wakes spuriously still take each job
  // once.
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || job_ != seen; });
      if (quit_) return;
      seen = job_;
    }
    Share(worker);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) finished_.notify_one();
  }
}

void WorkerPool::ForEach(std::int64_t count, const Body& body) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = &body;
    count_ = count;
    next_.store(0);
    stop_.store(false);
    error_ = nullptr;
    // Counts every thread, even one that finds no index left, since it still reads body_ and
    // count_.
    busy_ = static_cast<int>(threads_.size());
    ++job_;
  }
  wake_.notify_all();
  Share(0);
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
    body_ = nullptr;
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace model
