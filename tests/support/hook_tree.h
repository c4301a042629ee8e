// A BBS node set up for the upload hook: a work directory holding
// quorvine.cfg, the directories it names, and a folder where uploaded
// archives arrive.
#ifndef QUORVINE_TESTS_SUPPORT_HOOK_TREE_H_
#define QUORVINE_TESTS_SUPPORT_HOOK_TREE_H_

#include <string>
#include <vector>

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
                 const std::vector<std::string>& options = {"--quiet"},
                 RunOptions run = {}) const {
    run.args = {"-C", work()};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.push_back("--archive");
    run.args.insert(run.args.end(), archives.begin(), archives.end());
    run.timeout_seconds = 120;
    return run_binary(quorvine_binary(), root.path_of("incoming"), run);
  }

  ScratchDir root;
};

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_HOOK_TREE_H_
