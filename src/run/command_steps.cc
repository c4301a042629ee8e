#include "run/command_steps.h"

#include <system_error>
#include <utility>

#include "base/sites.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "report/process_log.h"
#include "run/work_files.h"
#include "store/listing.h"
#include "store/name_scope.h"
#include "store/replacement.h"

namespace quorvine::run {
namespace {

std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

bool has_separator(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

}  // namespace

CommandSteps::CommandSteps(host::Disk& disk, LineObserver before_command, bool durable_copies,
                           store::NameScope* names)
    : before_command_(std::move(before_command)),
      disk_(&disk),
      copies_(durable_copies ? store::Durability::kSynced : store::Durability::kWorkFile),
      names_(names) {}

std::string CommandSteps::resolve(std::string_view name) const {
  return names_ != nullptr ? names_->resolve(name) : host::resolve_path(name);
}

std::string CommandSteps::host_directory_of(const std::string& directory) const {
  return description_directory(directory, names_);
}

std::string CommandSteps::description_in(const std::string& directory) const {
  return resolve(concat({directory, kDescriptionSuffix}));
}

bool CommandSteps::same_directories(const Config& config) const {
  if (names_ != nullptr) {
    // Both held (the run locks them): the scope knows them.
    const auto target = names_->identity_of(host_directory_of(config.target_dir));
    const auto search = names_->identity_of(host_directory_of(config.search_dir));
    if (target && search) return *target == *search;
  }
  return run::same_directories(config);
}

bool CommandSteps::keeps_work_files() const {
  return names_ != nullptr && names_->identity_of(".").has_value();
}

const files::FileInHand* CommandSteps::known(const std::string& path) const {
  for (const files::FileInHand& file : known_) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

void CommandSteps::remember(std::string path, std::string bytes, const host::FileStatus& status) {
  forget(path);
  if (keeps_work_files()) known_.push_back({std::move(path), std::move(bytes), status});
}

void CommandSteps::forget(const std::string& path) {
  std::erase_if(known_, [&](const files::FileInHand& file) { return file.path == path; });
}

void CommandSteps::forget_known(const host::FileIdentity& identity) {
  if (identity == host::FileIdentity{}) return;
  std::erase_if(known_,
                [&](const files::FileInHand& file) { return file.status.identity == identity; });
}

std::error_code CommandSteps::replace_description(const std::string& directory,
                                                  const std::string& name) {
  std::error_code ec;
  const std::string new_file = resolve(kNewFileName);
  if (const files::FileInHand* file = known(new_file)) {
    store::replace_with_bytes(*disk_, file->bytes, directory, name, ec, copies_, names_);
  } else {
    store::replace_atomically(*disk_, new_file, directory, name, ec, copies_, names_);
  }
  return ec;
}

void CommandSteps::append_to_log(const char* work_file, const Config& config,
                                 report::LogRecord* record) {
  const std::string path = resolve(work_file);
  if (record == nullptr) {
    std::error_code ignored;
    store::append_file(path, resolve(config.log_path), store::AppendUntil::kFirstEndMark, ignored);
  } else if (const files::FileInHand* file = known(path)) {
    record->append(file->bytes);
  } else {
    record->append_file(path);
  }
}

void CommandSteps::remove_work_file(const char* name) {
  std::error_code ignored;
  const std::string path = resolve(name);
  forget(path);
  store::remove_file(path, ignored, names_);
}

namespace step_lines {

CommandLine list_descriptions(const Config& config) {
  return {sites::kListDescriptions,
          concat({"dir/b ", config.search_dir, kDescriptionSuffix, " > ", kWorkListName})};
}

CommandLine clear_target(const Config& config) {
  return {sites::kClearTarget, concat({"del ", config.target_dir, kDescriptionSuffix, " > nul"})};
}

CommandLine fetch_description(const Config& config, std::string_view entry) {
  return {sites::kFetchDescription,
          concat({"copy ", config.search_dir, "\\", entry, ",", kWorkCopyName, " > nul"})};
}

CommandLine log_old_text(const Config& config) {
  return {sites::kLogOldText, concat({"type ", kOldCopyName, " >> ", config.log_path})};
}

CommandLine log_new_text(const Config& config) {
  return {sites::kLogNewText, concat({"type ", kNewFileName, " >> ", config.log_path})};
}

CommandLine return_to_search(const Config& config) {
  return {sites::kReturnToSearch,
          concat({"copy ", kNewFileName, ",", config.search_dir, kDescriptionSuffix, " > nul"})};
}

CommandLine return_to_target(const Config& config) {
  return {sites::kReturnToTarget,
          concat({"copy ", kNewFileName, ",", config.target_dir, kDescriptionSuffix, " > nul"})};
}

}  // namespace step_lines

void CommandSteps::command(const CommandLine& line) const {
  if (line.text.size() > kMaxCommandLine) raise_error(kIllegalFunctionCall, line.site);
  if (before_command_) before_command_(line.text);
}

void CommandSteps::list_descriptions(const Config& config) {
  command(step_lines::list_descriptions(config));
  std::error_code ec;
  std::string listing;
  for (const std::string& name : store::list_regular_files(host_directory_of(config.search_dir),
                                                           is_description_name, ec, names_)) {
    listing += name + "\r\n";
  }
  const std::string work_list = resolve(kWorkListName);
  work_list_.reset();
  host::FileStatus written;
  store::write_new_file(*disk_, work_list, listing, ec, names_, &written);
  work_list_refusal_ = ec;
  if (!ec) {
    if (keeps_work_files()) work_list_ = files::FileInHand{work_list, std::move(listing), written};
    return;
  }
  std::error_code not_removed;
  store::remove_file(work_list, not_removed, names_);
  if (not_removed && host::status_no_follow(work_list).kind != host::FileKind::kMissing) {
    raise_host_error(host::error_number_for(host::HostOp::kOpenCreate, ec),
                     sites::kListDescriptions, work_list, ec);
  }
}

void CommandSteps::clear_target(const Config& config) {
  command(step_lines::clear_target(config));
  if (same_directories(config)) return;
  std::error_code ignored;
  store::remove_file(description_in(config.target_dir), ignored, names_);
}

std::optional<std::string> CommandSteps::fetch_description(const Config& config,
                                                           std::string_view entry,
                                                           std::error_code* failure) {
  command(step_lines::fetch_description(config, entry));
  // A fetch that fails leaves no work copy behind, so that a stale
  // "file_id.diz" (from a run that was cut short) is never cleaned and
  // published in its place.
  std::string destination = resolve(kWorkCopyName);
  std::error_code failed;
  if (has_separator(entry) || entry.empty()) {
    failed = std::make_error_code(std::errc::invalid_argument);
  } else {
    const std::string source =
        host::join_path(host_directory_of(config.search_dir), std::string(entry));
    std::optional<std::string> bytes =
        store::read_regular_source(source, kMaxWorkCopy, failed, names_);
    host::FileStatus written;
    if (bytes) store::write_new_file(*disk_, destination, *bytes, failed, names_, &written);
    if (!failed) remember(destination, std::move(*bytes), written);
  }
  if (!failed) return destination;
  if (failure != nullptr) *failure = failed;
  forget(destination);
  std::error_code ignored;
  store::remove_file(destination, ignored, names_);
  return std::nullopt;
}

void CommandSteps::keep_old_copy(const std::string& fetched) {
  command({sites::kKeepOldCopy, concat({"copy ", kWorkCopyName, ",", kOldCopyName, " > nul"})});
  std::error_code ec;
  const std::string old_copy = resolve(kOldCopyName);
  forget(old_copy);
  if (const files::FileInHand* file = known(fetched)) {
    host::FileStatus written;
    std::string bytes = file->bytes;
    store::write_new_file(*disk_, old_copy, bytes, ec, names_, &written);
    if (!ec) remember(old_copy, std::move(bytes), written);
  } else {
    store::copy_regular_file(*disk_, fetched, old_copy, kMaxWorkCopy, ec, names_);
  }
}

void CommandSteps::log_old_text(const Config& config, report::LogRecord* record) {
  command(step_lines::log_old_text(config));
  append_to_log(kOldCopyName, config, record);
}

void CommandSteps::log_new_text(const Config& config, report::LogRecord* record) {
  command(step_lines::log_new_text(config));
  append_to_log(kNewFileName, config, record);
}

const files::FileInHand* CommandSteps::new_file() const { return known(resolve(kNewFileName)); }

void CommandSteps::new_file_written(std::string bytes, const host::FileStatus& status) {
  const std::string new_file = resolve(kNewFileName);
  forget(new_file);
  // A device at the name took the bytes but holds none of them.
  if (status.kind == host::FileKind::kRegular) remember(new_file, std::move(bytes), status);
}

std::error_code CommandSteps::return_to_search(const Config& config, std::string_view entry) {
  command(step_lines::return_to_search(config));
  if (entry.empty() || has_separator(entry))
    return std::make_error_code(std::errc::invalid_argument);
  return replace_description(host_directory_of(config.search_dir), std::string(entry));
}

void CommandSteps::return_to_target(const Config& config, std::string_view entry) {
  command(step_lines::return_to_target(config));
  if (same_directories(config)) {
    if (!entry.empty() && !has_separator(entry)) {
      replace_description(host_directory_of(config.target_dir), std::string(entry));
    }
    return;
  }
  const host::PathParts parts = host::split_path(description_in(config.target_dir));
  replace_description(parts.directory, parts.name);
}

void CommandSteps::drop_new_file() {
  command({sites::kDropNewFile, concat({"del ", kNewFileName, " > nul"})});
  remove_work_file(kNewFileName);
}

void CommandSteps::drop_work_copies() {
  command({sites::kDropWorkCopies, concat({"del ", kDescriptionStem, ".* > nul"})});
  std::erase_if(known_, [](const files::FileInHand& file) {
    return is_work_copy_name(host::split_path(file.path).name);
  });
  std::error_code ignored;
  store::remove_matching(".", is_work_copy_name, ignored, names_);
}

void CommandSteps::drop_work_list() {
  command({sites::kDropWorkList, concat({"del ", kWorkListName})});
  work_list_.reset();
  remove_work_file(kWorkListName);
}

bool is_work_copy_name(std::string_view name) {
  return host::equal_ignoring_case(name, kWorkCopyName) ||
         host::equal_ignoring_case(name, kOldCopyName);
}

bool is_work_file_name(std::string_view name) {
  for (const char* own : kWorkFileNames) {
    if (host::equal_ignoring_case(name, own)) return true;
  }
  return false;
}

bool is_description_name(std::string_view name) {
  return host::equal_ignoring_case(name, kDescriptionName);
}

std::string description_directory(const std::string& configured, store::NameScope* names) {
  const std::string name = concat({configured, kDescriptionSuffix});
  if (names != nullptr) return names->resolve_directory_of(name);
  return host::split_path(host::resolve_path(name)).directory;
}

bool same_directories(const Config& config) {
  std::error_code target_ec, search_ec;
  const host::FileIdentity target =
      host::identity_of_directory(description_directory(config.target_dir), target_ec);
  const host::FileIdentity search =
      host::identity_of_directory(description_directory(config.search_dir), search_ec);
  return !target_ec && !search_ec && target == search;
}

}  // namespace quorvine::run
