#include "store/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvine::store {
namespace {

// Jobs that end out of order (the early ones sleep longest) come back in
// the order given, on the caller's thread, whatever the number of threads.
TEST(OrderedPool, DeliversInTheOrderGivenOnTheCallersThread) {
  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> delivered;
    bool all_on_caller = true;
    {
      OrderedPool<int, int> pool(
          threads,
          [](int& job) {
            std::this_thread::sleep_for(std::chrono::microseconds((50 - job % 50) * 20));
            return job * 3;
          },
          [&](int& result) {
            all_on_caller = all_on_caller && std::this_thread::get_id() == caller;
            delivered.push_back(result);
          });
      for (int i = 0; i < 200; ++i) pool.submit(i);
      pool.finish();
    }
    ASSERT_EQ(delivered.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(delivered[i], i * 3) << i;
    EXPECT_TRUE(all_on_caller);
  }
}

TEST(OrderedPool, OneThreadWorksOnTheCallersThreadAtOnce) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> events;
  OrderedPool<int, int> pool(
      1,
      [&](int& job) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        events.push_back("work " + std::to_string(job));
        return job;
      },
      [&](int& result) { events.push_back("deliver " + std::to_string(result)); });
  pool.submit(1);
  pool.submit(2);
  EXPECT_EQ(events, (std::vector<std::string>{"work 1", "deliver 1", "work 2", "deliver 2"}));
}

// No more than the window's jobs are given and not yet delivered: a long
// walk holds a few results, not all of them.
TEST(OrderedPool, HoldsAtMostTheWindowUndelivered) {
  std::atomic<int> outstanding{0};
  std::atomic<int> most{0};
  OrderedPool<int, int> pool(
      4,
      [&](int& job) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return job;
      },
      [&](int&) { --outstanding; }, 6);
  for (int i = 0; i < 100; ++i) {
    pool.submit(i);
    // Counted after the submit, which may have delivered some.
    const int now = ++outstanding;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
  pool.finish();
  EXPECT_EQ(outstanding.load(), 0);
  EXPECT_LE(most.load(), 6);
  EXPECT_GE(most.load(), 2);  // the threads did work ahead
}

// A job's failure comes out where its result would have been delivered:
// after the results before it, before those after it.
TEST(OrderedPool, AFailureIsThrownInItsPlace) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::vector<int> delivered;
    bool thrown = false;
    {
      OrderedPool<int, int> pool(
          threads,
          [](int& job) {
            if (job == 5) throw std::runtime_error("job 5");
            return job;
          },
          [&](int& result) { delivered.push_back(result); });
      try {
        for (int i = 0; i < 20; ++i) pool.submit(i);
        pool.finish();
      } catch (const std::runtime_error& error) {
        thrown = true;
        EXPECT_STREQ(error.what(), "job 5");
      }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4}));
  }
}

// Ended early, the pool delivers nothing more and starts no further job.
TEST(OrderedPool, EndedEarlyDropsTheJobsNotStarted) {
  std::atomic<int> worked{0};
  int delivered = 0;
  {
    OrderedPool<int, int> pool(
        2,
        [&](int& job) {
          ++worked;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          return job;
        },
        [&](int&) { ++delivered; }, 50);
    for (int i = 0; i < 40; ++i) pool.submit(i);
  }
  EXPECT_LT(worked.load(), 40);
  EXPECT_LT(delivered, 40);
}

TEST(OrderedPool, DefaultThreadsAreTheCoresAtMostEight) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(default_threads(), std::min(cores, 8u));
}

}  // namespace
}  // namespace quorvine::store
