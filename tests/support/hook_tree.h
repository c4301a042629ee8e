// A BBS node set up for the upload hook: a work directory holding
// quorvine.cfg, the directories it names, and a folder where uploaded
// archives arrive.
#ifndef QUORVINE_TESTS_SUPPORT_HOOK_TREE_H_
#define QUORVINE_TESTS_SUPPORT_HOOK_TREE_H_

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/lock.h"
#include "support/binary_run.h"
#include "support/scratch_dir.h"

namespace quorvine::test {

// The ad line every hook tree's list holds.
inline constexpr char kAdLine[] = "Uploaded to The Night BBS";

class HookTree {
 public:
  HookTree() {
    for (const char* d : {"work", "upload", "files", "lists", "logs", "incoming"}) root.make_dir(d);
    root.write("work/quorvine.cfg", root.path_of("upload") + "\r\n" + root.path_of("files") +
                                        "\r\n" + root.path_of("lists") + "\r\n" +
                                        root.path_of("logs/quorvine.log") + "\r\nspare\r\n");
    root.write("lists/quorvine.bad", std::string(kAdLine) + "\r\n");
  }

  std::string work() const { return root.path_of("work"); }
  std::string incoming(const std::string& name) const { return root.path_of("incoming/" + name); }
  std::string log() const { return root.read("logs/quorvine.log").value_or(""); }

  // quorvine -C WORK [options...] --archive ARCHIVES..., started in
  // incoming/ with the archives as given.
  BinaryRun hook(const std::vector<std::string>& archives,
                 const std::vector<std::string>& options = {"--quiet"}, RunOptions run = {}) const {
    run.args = {"-C", work()};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.push_back("--archive");
    run.args.insert(run.args.end(), archives.begin(), archives.end());
    run.timeout_seconds = 120;
    return run_binary(quorvine_binary(), root.path_of("incoming"), run);
  }

  struct BulkAndNode {
    BinaryRun bulk;
    BinaryRun node;
  };
  // A bulk call on `bulk` (with `bulk_options`) and a node's hook on `node`
  // that comes while the bulk call holds the work directory. The bulk call
  // is held at its first archive (its log record waits for the log's lock)
  // until the node's hook waits for its turn, holding the work directory's
  // turnstile, its configuration; then both go on.
  BulkAndNode bulk_call_with_node_waiting(const std::vector<std::string>& bulk,
                                          const std::string& node,
                                          const std::vector<std::string>& bulk_options = {
                                              "--quiet"}) const {
    root.write("logs/quorvine.log", "");
    std::error_code ec;
    host::HeldLock log = host::HeldLock::lock_file(root.path_of("logs/quorvine.log"), ec);
    BulkAndNode runs;
    if (!log.held()) {
      runs.bulk.errors = runs.node.errors = "the log could not be locked: " + ec.message();
      runs.bulk.status = runs.node.status = -1;
      return runs;
    }
    std::thread bulk_call([&] { runs.bulk = hook(bulk, bulk_options); });
    for (int i = 0; i < 12'000; ++i) {
      if (!host::HeldLock::try_lock_directory(work(), ec).held()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::thread node_hook([&] { runs.node = hook({node}); });
    // The waiting node holds the turnstile until it gets in; the bulk call
    // takes it only for a moment when it takes the directory again, a moment
    // that an emulator under load stretches: held for 200 ms on end is the
    // node's.
    for (int i = 0, held_for = 0; i < 4'000 && held_for < 40; ++i) {
      const bool free = host::HeldLock::try_lock_file(root.path_of("work/quorvine.cfg"), ec).held();
      held_for = free ? 0 : held_for + 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    log = host::HeldLock();
    node_hook.join();
    bulk_call.join();
    return runs;
  }

  ScratchDir root;
};

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_HOOK_TREE_H_
