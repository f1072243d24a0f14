/*
 * Checks the pool that shares the indices of a loop among worker threads, with the calling thread
 * as one of them. The tests cover complete loops, loops ended early by a false return or an
 * exception, reuse of one pool afterwards, and the default number of workers. They read their
 * counters once ForEach has returned, so they depend on it waiting for its workers.
 */
#include "core/model/worker_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/cpu_count.h"

namespace {

TEST(WorkerPool, EveryIndexOnceOverManyLoopsOnAnyNumberOfWorkers) {
  for (int workers : {1, 2, 7}) {
    model::WorkerPool pool(workers);
    EXPECT_EQ(pool.workers(), workers);
    for (int loop = 0; loop < 50; ++loop) {
      // Counts run from 1 to 1814, so the early loops have fewer indices than seven workers, and
      // one pool serves all fifty.
      const std::int64_t count = 1 + loop * 37;
      std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
      std::atomic<int> badWorker{0};
      pool.ForEach(count, [&](int worker, std::int64_t i) {
        if (worker < 0 || worker >= workers) ++badWorker;
        ++seen[static_cast<std::size_t>(i)];
        return true;
      });
      EXPECT_EQ(badWorker.load(), 0);
      for (std::int64_t i = 0; i < count; ++i) {
        ASSERT_EQ(seen[static_cast<std::size_t>(i)].load(), 1) << "index " << i;
      }
    }
  }
}

TEST(WorkerPool, AStopHandsOutNoLaterIndexAndAnExceptionReachesTheCaller) {
  model::WorkerPool pool(4);
  std::atomic<std::int64_t> highest{-1};
  pool.ForEach(100000, [&](int, std::int64_t i) {
    std::int64_t h = highest.load();
    // This keeps the maximum across threads: a failed exchange reloads h, and the loop ends once h
    // is at least i.
    while (i > h && !highest.compare_exchange_weak(h, i)) {
    }
    return i < 10;
  });
  // Indices go out in order, and at most one per worker after the stop.
  EXPECT_GE(highest.load(), 10);
  EXPECT_LT(highest.load(), 10 + 4 + 1);
  EXPECT_THROW(pool.ForEach(1000,
                            [](int, std::int64_t i) -> bool {
                              if (i == 500) throw std::runtime_error("run 500");
                              return true;
                            }),
               std::runtime_error);
  // The pool still works after both.
  std::atomic<int> n{0};
  pool.ForEach(64, [&](int, std::int64_t) { return ++n, true; });
  EXPECT_EQ(n.load(), 64);
}

// The loop below has no end but the stop: it returns only because the
// exception thrown on another thread stopped it, and the exception is the
// caller's to handle (escaping its thread, it would end the process).
TEST(WorkerPool, AnExceptionOnAnotherThreadStopsTheLoopAndIsThrownToTheCaller) {
  model::WorkerPool pool(3);
  // With no other thread nothing would throw, and the caller would spin below without end.
  ASSERT_EQ(pool.workers(), 3);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> thrown{false};
  std::string what;
  try {
    pool.ForEach(std::numeric_limits<std::int64_t>::max(), [&](int, std::int64_t) -> bool {
      if (std::this_thread::get_id() != caller) {
        // The flag is set before the throw because the caller, held in its first index, waits for
        // it.
        thrown = true;
        throw std::bad_alloc();
      }
      while (!thrown) std::this_thread::yield();
      return true;
    });
  } catch (const std::bad_alloc& e) {
    what = e.what();
  }
  EXPECT_EQ(what, std::bad_alloc().what());
}

TEST(WorkerPool, TheDefaultCountIsTheProcessorsTheAffinityMaskAllows) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int limited = platform::UsableCpuCount();
  const int workers = model::WorkerPool().workers();
  // The mask is restored before the expectations, so that a failed one cannot leave later tests
  // confined to one processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(limited, 1);
  EXPECT_EQ(workers, 1);
  EXPECT_EQ(platform::UsableCpuCount(), CPU_COUNT(&all));
}

}  // namespace
