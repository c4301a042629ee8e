// A tree walk whose files are read on a few threads and whose findings come
// back in the order of walk_tree: the root is walked here, each directory
// below it is walked whole on a thread of the pool, each file found in the
// root is read there too, and the findings are handed back in order. A
// directory met twice (a bind mount looping back) is passed over the second
// time, in the order one thread would have met it, so what is handed back
// is what walk_tree would have reported, whatever the number of threads.
#ifndef QUORVINE_STORE_ORDERED_WALK_H_
#define QUORVINE_STORE_ORDERED_WALK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "store/ordered_pool.h"
#include "store/tree_walk.h"

namespace quorvine::store {

template <class Result>
struct OrderedWalkCalls {
  // As TreeWalkCalls: which regular files are wanted, by name (on any
  // thread); what a wanted file, open for reading, or a directory that
  // could not be read, makes (on a thread of the pool).
  std::function<bool(std::string_view name)> wanted;
  std::function<Result(const std::string& path, host::File& file, const host::FileStatus& status,
                       std::error_code ec)>
      found;
  std::function<Result(const std::string& path, std::error_code ec)> trouble;
  // Each finding, on the caller's thread, in the order of walk_tree.
  std::function<void(Result&)> deliver;
};

// Walks `root` on `threads` threads (one: walk_tree itself, delivering each
// finding at once). False with `ec` set when the root cannot be opened as a
// directory.
template <class Result>
bool walk_tree_ordered(const std::string& root, unsigned threads,
                       const OrderedWalkCalls<Result>& calls, std::error_code& ec) {
  TreeWalkCalls walk;
  walk.wanted = calls.wanted;
  if (threads <= 1) {
    walk.found = [&](const std::string& path, host::File& file, const host::FileStatus& status,
                     std::error_code found_ec) {
      Result result = calls.found(path, file, status, found_ec);
      calls.deliver(result);
    };
    walk.trouble = [&](const std::string& path, std::error_code trouble_ec) {
      Result result = calls.trouble(path, trouble_ec);
      calls.deliver(result);
    };
    return walk_tree(root, walk, ec);
  }

  // What the pool is given: a directory to walk whole, a file to read, a
  // directory that could not be read, or the root's entering and leaving.
  struct Part {
    enum Kind { kDirectory, kFile, kTrouble, kEntered, kLeft } kind;
    std::string path;
    host::File file;
    std::error_code ec;
    int depth = 0;
    host::FileIdentity identity;
    host::FileStatus status;  // a file's, as its open saw it
  };
  // What a part found, in order: findings, and the directories entered and
  // left around them.
  struct Event {
    enum Kind { kFinding, kEntered, kLeft } kind;
    std::optional<Result> finding;
    host::FileIdentity identity;
  };
  using Events = std::vector<Event>;

  // Here, in order: the directories entered so far, and how deep inside one
  // entered before (to be passed over) the events are.
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  int passing_over = 0;
  const auto deliver = [&](Events& events) {
    for (Event& event : events) {
      if (passing_over > 0) {
        passing_over += event.kind == Event::kEntered ? 1 : event.kind == Event::kLeft ? -1 : 0;
        continue;
      }
      switch (event.kind) {
        case Event::kEntered:
          if (!seen.emplace(event.identity.device, event.identity.inode).second) passing_over = 1;
          break;
        case Event::kLeft:
          break;
        case Event::kFinding:
          calls.deliver(*event.finding);
          break;
      }
    }
  };
  const auto work = [&calls](Part& part) {
    Events events;
    const auto finding = [&events](Result result) {
      events.push_back(Event{Event::kFinding, std::move(result), {}});
    };
    switch (part.kind) {
      case Part::kDirectory: {
        TreeWalkCalls inside;
        inside.wanted = calls.wanted;
        inside.found = [&](const std::string& path, host::File& file,
                           const host::FileStatus& status, std::error_code found_ec) {
          finding(calls.found(path, file, status, found_ec));
        };
        inside.trouble = [&](const std::string& path, std::error_code trouble_ec) {
          finding(calls.trouble(path, trouble_ec));
        };
        inside.entered = [&events](const host::FileIdentity& identity) {
          events.push_back(Event{Event::kEntered, std::nullopt, identity});
        };
        inside.left = [&events] { events.push_back(Event{Event::kLeft, std::nullopt, {}}); };
        walk_open_directory(part.file, part.path, part.depth, inside);
        break;
      }
      case Part::kFile:
        finding(calls.found(part.path, part.file, part.status, part.ec));
        break;
      case Part::kTrouble:
        finding(calls.trouble(part.path, part.ec));
        break;
      case Part::kEntered:
        events.push_back(Event{Event::kEntered, std::nullopt, part.identity});
        break;
      case Part::kLeft:
        events.push_back(Event{Event::kLeft, std::nullopt, {}});
        break;
    }
    return events;
  };
  OrderedPool<Part, Events> pool(threads, work, deliver);
  walk.found = [&](const std::string& path, host::File& file, const host::FileStatus& status,
                   std::error_code found_ec) {
    pool.submit(Part{Part::kFile, path, std::move(file), found_ec, 0, {}, status});
  };
  walk.trouble = [&](const std::string& path, std::error_code trouble_ec) {
    pool.submit(Part{Part::kTrouble, path, {}, trouble_ec, 0, {}, {}});
  };
  walk.entered = [&](const host::FileIdentity& identity) {
    pool.submit(Part{Part::kEntered, {}, {}, {}, 0, identity, {}});
  };
  walk.left = [&] { pool.submit(Part{Part::kLeft, {}, {}, {}, 0, {}, {}}); };
  walk.take = [&](host::File& directory, const std::string& path, int depth) {
    pool.submit(Part{Part::kDirectory, path, std::move(directory), {}, depth, {}, {}});
    return true;
  };
  if (!walk_tree(root, walk, ec)) return false;
  pool.finish();
  return true;
}

}  // namespace quorvine::store

#endif  // QUORVINE_STORE_ORDERED_WALK_H_
