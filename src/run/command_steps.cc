#include "run/command_steps.h"

#include <initializer_list>
#include <system_error>
#include <utility>

#include "host/directory.h"
#include "host/file_system.h"
#include "base/sites.h"

namespace quorvine::run {
namespace {

// The description's name in a configured directory, as the lines write it.
constexpr std::string_view kDescriptionSuffix = "\\file_id.diz";

std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

std::string description_in(const std::string& directory) {
  return host::resolve_path(concat({directory, kDescriptionSuffix}));
}

bool has_separator(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Puts a copy of the current directory's `work_file` in place of the
// description of `directory`, under the name it resolves to.
void replace_description(const std::string& directory, const char* work_file) {
  host::PathParts parts = host::split_path(description_in(directory));
  std::error_code ignored;
  host::replace_atomically(host::resolve_path(work_file), parts.directory, parts.name, ignored);
}

void append_to_log(const char* work_file, const std::string& log_path) {
  std::error_code ignored;
  host::append_file(host::resolve_path(work_file), host::resolve_path(log_path), ignored);
}

void remove_work_file(const char* name) {
  std::error_code ignored;
  host::remove_file(host::resolve_path(name), ignored);
}

}  // namespace

void run_command(std::string_view command_line, Site site, const std::function<void()>& before,
                 const std::function<void()>& effect) {
  if (command_line.size() > kMaxCommandLine) raise_error(kIllegalFunctionCall, site);
  if (before) before();
  if (effect) effect();
}

CommandSteps::CommandSteps(std::function<void()> before_command)
    : before_command_(std::move(before_command)) {}

void CommandSteps::run(std::string_view line, Site site,
                       const std::function<void()>& effect) const {
  run_command(line, site, before_command_, effect);
}

void CommandSteps::list_descriptions(const Config& config) {
  run(list_descriptions_line(config), sites::kListDescriptions, [&] {
    std::string found = description_in(config.search_dir);
    std::string listing;
    if (host::is_regular_file_no_follow(found)) listing = host::split_path(found).name + "\r\n";
    std::error_code ignored;
    host::write_new_file(host::resolve_path(kWorkListName), listing, ignored);
  });
}

void CommandSteps::clear_target(const Config& config) {
  run(clear_target_line(config), sites::kClearTarget, [&] {
    std::string target = description_in(config.target_dir);
    std::string search = description_in(config.search_dir);
    std::error_code target_ec, search_ec;
    host::FileIdentity target_dir =
        host::identity_of_directory(host::split_path(target).directory, target_ec);
    host::FileIdentity search_dir =
        host::identity_of_directory(host::split_path(search).directory, search_ec);
    if (!target_ec && !search_ec && target_dir == search_dir) return;
    std::error_code ignored;
    host::remove_file(target, ignored);
  });
}

void CommandSteps::fetch_description(const Config& config, std::string_view entry) {
  run(fetch_description_line(config, entry), sites::kFetchDescription, [&] {
    // A fetch that fails leaves no work copy behind, so that a stale
    // "file_id.diz" (from a run that was cut short) is never cleaned and
    // published in its place.
    std::string destination = host::resolve_path(kWorkCopyName);
    std::error_code failed;
    if (has_separator(entry)) {
      failed = std::make_error_code(std::errc::invalid_argument);
    } else {
      std::string source = host::resolve_path(concat({config.search_dir, "\\", entry}));
      host::copy_regular_file(source, destination, failed);
    }
    std::error_code ignored;
    if (failed) host::remove_file(destination, ignored);
  });
}

void CommandSteps::keep_old_copy() {
  run(keep_old_copy_line(), sites::kKeepOldCopy, [] {
    std::error_code ignored;
    host::copy_regular_file(host::resolve_path(kWorkCopyName), host::resolve_path(kOldCopyName),
                            ignored);
  });
}

void CommandSteps::log_old_text(const Config& config) {
  run(log_old_text_line(config), sites::kLogOldText,
      [&] { append_to_log(kOldCopyName, config.log_path); });
}

void CommandSteps::log_new_text(const Config& config) {
  run(log_new_text_line(config), sites::kLogNewText,
      [&] { append_to_log(kNewFileName, config.log_path); });
}

void CommandSteps::return_to_search(const Config& config) {
  run(return_to_search_line(config), sites::kReturnToSearch,
      [&] { replace_description(config.search_dir, kNewFileName); });
}

void CommandSteps::return_to_target(const Config& config) {
  run(return_to_target_line(config), sites::kReturnToTarget,
      [&] { replace_description(config.target_dir, kNewFileName); });
}

void CommandSteps::drop_new_file() {
  run(drop_new_file_line(), sites::kDropNewFile, [] { remove_work_file(kNewFileName); });
}

void CommandSteps::drop_work_copies() {
  run(drop_work_copies_line(), sites::kDropWorkCopies, [] {
    std::error_code ignored;
    host::remove_matching(".", is_work_copy_name, ignored);
  });
}

void CommandSteps::drop_work_list() {
  run(drop_work_list_line(), sites::kDropWorkList, [] { remove_work_file(kWorkListName); });
}

std::string CommandSteps::list_descriptions_line(const Config& config) {
  return concat({"dir/b ", config.search_dir, "\\file_id.diz > quorvine.lst"});
}

std::string CommandSteps::clear_target_line(const Config& config) {
  return concat({"del ", config.target_dir, "\\file_id.diz > nul"});
}

std::string CommandSteps::fetch_description_line(const Config& config, std::string_view entry) {
  return concat({"copy ", config.search_dir, "\\", entry, ",file_id.diz > nul"});
}

std::string CommandSteps::keep_old_copy_line() { return "copy file_id.diz,file_id.old > nul"; }

std::string CommandSteps::log_old_text_line(const Config& config) {
  return concat({"type file_id.old >> ", config.log_path});
}

std::string CommandSteps::log_new_text_line(const Config& config) {
  return concat({"type zox_id.diz >> ", config.log_path});
}

std::string CommandSteps::return_to_search_line(const Config& config) {
  return concat({"copy zox_id.diz,", config.search_dir, "\\file_id.diz > nul"});
}

std::string CommandSteps::return_to_target_line(const Config& config) {
  return concat({"copy zox_id.diz,", config.target_dir, "\\file_id.diz > nul"});
}

std::string CommandSteps::drop_new_file_line() { return "del zox_id.diz > nul"; }

std::string CommandSteps::drop_work_copies_line() { return "del file_id.* > nul"; }

std::string CommandSteps::drop_work_list_line() { return "del quorvine.lst"; }

bool work_copy_present(std::string_view entry) {
  if (entry.empty() || has_separator(entry)) return false;
  return host::is_regular_file_no_follow(host::resolve_path(entry));
}

bool is_work_copy_name(std::string_view name) {
  constexpr std::string_view kStem = "file_id";
  if (name.size() < kStem.size()) return false;
  for (std::size_t i = 0; i < kStem.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(kStem[i])) {
      return false;
    }
  }
  return name.size() == kStem.size() || name[kStem.size()] == '.';
}

}  // namespace quorvine::run
