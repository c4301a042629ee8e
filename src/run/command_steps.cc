#include "run/command_steps.h"

#include <system_error>
#include <utility>

#include "base/sites.h"
#include "host/error_map.h"
#include "host/file_system.h"
#include "host/listing.h"
#include "host/replacement.h"
#include "run/work_files.h"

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

// FILE_ID.DIZ of a configured directory, resolved.
std::string description_in(const std::string& directory) {
  return host::resolve_path(concat({directory, kDescriptionSuffix}));
}

// The host directory that holds the configured directory's description.
std::string host_directory_of(const std::string& directory) {
  return host::split_path(description_in(directory)).directory;
}

bool has_separator(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

// Puts a copy of the current directory's new file in place of `name` in the
// host directory `directory`.
std::error_code replace_description(const std::string& directory, const std::string& name,
                                    host::Durability durability) {
  std::error_code ec;
  host::replace_atomically(host::resolve_path(kNewFileName), directory, name, ec, durability);
  return ec;
}

void append_to_log(const char* work_file, const std::string& log_path) {
  std::error_code ignored;
  host::append_file(host::resolve_path(work_file), host::resolve_path(log_path),
                    host::AppendUntil::kFirstEndMark, ignored);
}

void remove_work_file(const char* name) {
  std::error_code ignored;
  host::remove_file(host::resolve_path(name), ignored);
}

}  // namespace

CommandSteps::CommandSteps(LineObserver before_command, bool durable_copies)
    : before_command_(std::move(before_command)),
      copies_(durable_copies ? host::Durability::kSynced : host::Durability::kWorkFile) {}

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
  for (const std::string& name :
       host::list_regular_files(host_directory_of(config.search_dir), is_description_name, ec)) {
    listing += name + "\r\n";
  }
  const std::string work_list = host::resolve_path(kWorkListName);
  host::write_new_file(work_list, listing, ec);
  work_list_refusal_ = ec;
  if (!ec) return;
  std::error_code not_removed;
  host::remove_file(work_list, not_removed);
  if (not_removed && host::status_no_follow(work_list).kind != host::FileKind::kMissing) {
    raise_host_error(host::error_number_for(host::HostOp::kOpenCreate, ec),
                     sites::kListDescriptions, work_list, ec);
  }
}

void CommandSteps::clear_target(const Config& config) {
  command(step_lines::clear_target(config));
  if (same_directories(config)) return;
  std::error_code ignored;
  host::remove_file(description_in(config.target_dir), ignored);
}

std::optional<std::string> CommandSteps::fetch_description(const Config& config,
                                                           std::string_view entry,
                                                           std::error_code* failure) {
  command(step_lines::fetch_description(config, entry));
  // A fetch that fails leaves no work copy behind, so that a stale
  // "file_id.diz" (from a run that was cut short) is never cleaned and
  // published in its place.
  std::string destination = host::resolve_path(kWorkCopyName);
  std::error_code failed;
  if (has_separator(entry) || entry.empty()) {
    failed = std::make_error_code(std::errc::invalid_argument);
  } else {
    const std::string source =
        host::join_path(host_directory_of(config.search_dir), std::string(entry));
    host::copy_regular_file(source, destination, kMaxWorkCopy, failed);
  }
  if (!failed) return destination;
  if (failure != nullptr) *failure = failed;
  std::error_code ignored;
  host::remove_file(destination, ignored);
  return std::nullopt;
}

void CommandSteps::keep_old_copy(const std::string& fetched) {
  command({sites::kKeepOldCopy, concat({"copy ", kWorkCopyName, ",", kOldCopyName, " > nul"})});
  std::error_code ignored;
  host::copy_regular_file(fetched, host::resolve_path(kOldCopyName), kMaxWorkCopy, ignored);
}

void CommandSteps::log_old_text(const Config& config) {
  command(step_lines::log_old_text(config));
  append_to_log(kOldCopyName, config.log_path);
}

void CommandSteps::log_new_text(const Config& config) {
  command(step_lines::log_new_text(config));
  append_to_log(kNewFileName, config.log_path);
}

std::error_code CommandSteps::return_to_search(const Config& config, std::string_view entry) {
  command(step_lines::return_to_search(config));
  if (entry.empty() || has_separator(entry))
    return std::make_error_code(std::errc::invalid_argument);
  return replace_description(host_directory_of(config.search_dir), std::string(entry), copies_);
}

void CommandSteps::return_to_target(const Config& config, std::string_view entry) {
  command(step_lines::return_to_target(config));
  if (same_directories(config)) {
    if (!entry.empty() && !has_separator(entry)) {
      replace_description(host_directory_of(config.target_dir), std::string(entry), copies_);
    }
    return;
  }
  const host::PathParts parts = host::split_path(description_in(config.target_dir));
  replace_description(parts.directory, parts.name, copies_);
}

void CommandSteps::drop_new_file() {
  command({sites::kDropNewFile, concat({"del ", kNewFileName, " > nul"})});
  remove_work_file(kNewFileName);
}

void CommandSteps::drop_work_copies() {
  command({sites::kDropWorkCopies, concat({"del ", kDescriptionStem, ".* > nul"})});
  std::error_code ignored;
  host::remove_matching(".", is_work_copy_name, ignored);
}

void CommandSteps::drop_work_list() {
  command({sites::kDropWorkList, concat({"del ", kWorkListName})});
  remove_work_file(kWorkListName);
}

bool is_work_copy_name(std::string_view name) {
  return host::equal_ignoring_case(name, kWorkCopyName) ||
         host::equal_ignoring_case(name, kOldCopyName);
}

bool is_description_name(std::string_view name) {
  return host::equal_ignoring_case(name, kDescriptionName);
}

std::string description_directory(const std::string& configured) {
  return host_directory_of(configured);
}

bool same_directories(const Config& config) {
  std::error_code target_ec, search_ec;
  const host::FileIdentity target =
      host::identity_of_directory(host_directory_of(config.target_dir), target_ec);
  const host::FileIdentity search =
      host::identity_of_directory(host_directory_of(config.search_dir), search_ec);
  return !target_ec && !search_ec && target == search;
}

}  // namespace quorvine::run
