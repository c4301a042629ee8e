// A disk that fails a chosen call: the system's own disk underneath, every
// call recorded (its operation and path), and the `count`-th call of an
// operation refused with a chosen code instead of being made (a write that
// fails writes nothing).
#ifndef QUORVINE_TESTS_SUPPORT_FAULTY_DISK_H_
#define QUORVINE_TESTS_SUPPORT_FAULTY_DISK_H_

#include <cstddef>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/disk.h"

namespace quorvine::test {

class FaultyDisk final : public host::Disk {
 public:
  struct Call {
    host::DiskOp op;
    std::string path;  // what the call names ("" for a write and a batch sync)
  };

  FaultyDisk() = default;
  // Fails the `count`-th call of `op` (1 the first) with `error`; with
  // `on_path`, the `count`-th of those whose path ends with it.
  FaultyDisk(host::DiskOp op, int count, std::error_code error, std::string on_path = "")
      : fail_op_(op), fail_count_(count), error_(error), on_path_(std::move(on_path)) {}

  const std::vector<Call>& calls() const { return calls_; }
  // How many calls of `op` were made (the failed one among them).
  int count(host::DiskOp op) const;
  // Whether the chosen call came (and failed).
  bool failed() const { return failed_; }

  host::File create(const std::string& path, std::error_code& ec, bool owner_only,
                    const host::FileStatus* directory) override;
  std::size_t write(host::File& file, const char* data, std::size_t size,
                    std::error_code& ec) override;
  void rename(host::File& file, const std::string& from, const std::string& to,
              std::error_code& ec) override;
  void sync_file(host::File& file, std::error_code& ec) override;
  std::vector<std::error_code> sync_files(const std::vector<host::File*>& files) override;
  void sync_directory(host::File& renamed, const std::string& directory, const host::File* held,
                      std::error_code& ec) override;
  void remove(host::File& file, const std::string& path, std::error_code& ec) override;
  std::vector<std::string> list(const std::string& directory,
                                const std::function<bool(std::string_view)>& matches,
                                std::error_code& ec) override;
  void lock(host::File& file, bool wait, std::error_code& ec) override;

 private:
  // Records the call; true (with `ec` set) when it is the one to fail.
  bool fails(host::DiskOp op, const std::string& path, std::error_code& ec);

  host::SystemDisk system_;
  std::vector<Call> calls_;
  host::DiskOp fail_op_ = host::DiskOp::kCreate;
  int fail_count_ = 0;  // 0: none fails
  std::error_code error_;
  std::string on_path_;
  int counted_ = 0;
  bool failed_ = false;
};

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_FAULTY_DISK_H_
