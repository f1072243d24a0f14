// The threads of the run modes that make many model runs (Monte Carlo,
// calibration): started once per analysis and given one loop after another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace model {

// The worker count a run mode uses when none is asked for: the processors
// the process may run on.
int DefaultWorkerCount();

// The largest worker count accepted.
inline constexpr int kMaxWorkers = 256;

class WorkerPool {
 public:
  // `workers` threads in all, the calling thread one of them (0: the
  // default count; clamped to 1..kMaxWorkers). When the system gives fewer
  // threads, the pool goes on with those it has.
  explicit WorkerPool(int workers = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int workers() const { return 1 + static_cast<int>(threads_.size()); }

  // body(worker, index) for index 0 .. count - 1, handed out in ascending
  // order, on every worker (worker 0 is the calling thread); returns when
  // all are done. Once a body returns false no further index is handed out
  // (those handed out still finish). An exception thrown by a body stops the
  // loop the same way and is thrown again here.
  using Body = std::function<bool(int worker, std::int64_t index)>;
  void ForEach(std::int64_t count, const Body& body);

 private:
  void Serve(int worker);
  void Share(int worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const Body* body_ = nullptr;
  std::int64_t count_ = 0;
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> stop_{false};
  std::uint64_t job_ = 0;
  int busy_ = 0;
  bool quit_ = false;
  std::exception_ptr error_;
};

}  // namespace model
