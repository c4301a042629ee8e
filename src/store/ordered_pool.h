// Work done on a few threads, handed back in the order it was given: the
// walks read, decode and clean their files on the pool, and the caller
// writes what they found, logs and renames on its own thread in the order a
// single thread would have done it. With one thread no thread is started and
// each job is done and handed back at once, on the caller's thread.
#ifndef QUORVINE_STORE_ORDERED_POOL_H_
#define QUORVINE_STORE_ORDERED_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quorvine::store {

// The threads a walk uses unless told: the machine's cores, at most 8.
unsigned default_threads();

// `work` runs on the pool's threads and must touch nothing the caller's
// thread uses; `deliver` runs on the caller's thread (inside submit() and
// finish()), once for each job, in the order of submission. At most
// `window` jobs are given and not yet delivered (4 a thread unless told):
// submit() waits for the oldest one when that many are. What `work` throws
// is thrown by the submit() or finish() that would have delivered its
// result, in its place. The destructor drops the jobs not yet started and
// waits for the ones started; nothing more is delivered then.
template <class Job, class Result>
class OrderedPool {
 public:
  using Work = std::function<Result(Job&)>;
  using Deliver = std::function<void(Result&)>;

  OrderedPool(unsigned threads, Work work, Deliver deliver, std::size_t window = 0)
      : work_(std::move(work)),
        deliver_(std::move(deliver)),
        window_(window > 0 ? window : 4 * static_cast<std::size_t>(threads)) {
    if (threads <= 1) return;
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  ~OrderedPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void submit(Job job) {
    if (threads_.empty()) {
      Result result = work_(job);
      deliver_(result);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (slots_.size() >= window_) deliver_front(lock);
    slots_.emplace_back(std::move(job));
    ++given_;
    lock.unlock();
    work_ready_.notify_one();
    lock.lock();
    // What is done already goes out now, so that results do not wait for
    // the end of a long walk.
    while (!slots_.empty() && slots_.front().done) deliver_front(lock);
  }

  // Delivers every job given.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!slots_.empty()) deliver_front(lock);
  }

 private:
  struct Slot {
    explicit Slot(Job given) : job(std::move(given)) {}
    std::optional<Job> job;
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };

  // Waits for the oldest job and delivers it, the lock released meanwhile.
  void deliver_front(std::unique_lock<std::mutex>& lock) {
    job_done_.wait(lock, [this] { return slots_.front().done; });
    Slot slot = std::move(slots_.front());
    slots_.pop_front();
    ++delivered_;
    lock.unlock();
    // Relocked whatever deliver_ does, for the caller's loop.
    struct Relock {
      std::unique_lock<std::mutex>& lock;
      ~Relock() { lock.lock(); }
    } relock{lock};
    if (slot.error) std::rethrow_exception(slot.error);
    deliver_(*slot.result);
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] { return stopping_ || started_ < given_; });
      if (stopping_) return;
      // A deque's elements stay where they are while others are added at
      // the back or taken from the front, and this one leaves only once
      // done.
      Slot& slot = slots_[started_++ - delivered_];
      lock.unlock();
      try {
        slot.result.emplace(work_(*slot.job));
      } catch (...) {
        slot.error = std::current_exception();
      }
      slot.job.reset();
      lock.lock();
      slot.done = true;
      job_done_.notify_all();
    }
  }

  const Work work_;
  const Deliver deliver_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  // The jobs given and not yet delivered, oldest first.
  std::deque<Slot> slots_;
  std::size_t given_ = 0;      // jobs ever given
  std::size_t started_ = 0;    // of those, taken by a thread
  std::size_t delivered_ = 0;  // of those, handed back
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quorvine::store

#endif  // QUORVINE_STORE_ORDERED_POOL_H_
