#include "run/check/check.h"

#include <optional>
#include <string_view>
#include <system_error>

#include "base/run_error.h"
#include "files/file_channels.h"
#include "host/file_system.h"
#include "report/shown_text.h"
#include "run/check/check_list.h"
#include "run/cleaning_steps.h"
#include "run/command_steps.h"
#include "run/work_files.h"
#include "store/listing.h"

namespace quorvine::run {
namespace {

struct Entry {
  const char* key;
  const char* role;
  std::string_view value;
};

std::string said(const Entry& entry) {
  return std::string(entry.key) + " " + report::quoted(entry.value) + " (" + entry.role + ")";
}

// FILE_ID or FILE_ID.anything, any case: the names the run's step
// "del FILE_ID.*" names, of which the run deletes only its own work copies.
bool named_like_work_copy(std::string_view name) {
  constexpr std::string_view kStem = kDescriptionStem;
  return name.size() >= kStem.size() &&
         host::equal_ignoring_case(name.substr(0, kStem.size()), kStem) &&
         (name.size() == kStem.size() || name[kStem.size()] == '.');
}

bool same(const host::PathFacts& a, const host::PathFacts& b) {
  return a.kind != host::Kind::kMissing && b.kind != host::Kind::kMissing &&
         a.identity == b.identity;
}

// The run error that opening `name` through the file layer meets before the
// system is asked (empty name, drive letter, forbidden byte), if any.
std::optional<int> name_error(std::string_view name) {
  try {
    files::FileChannels::check_name(name, Site{});
  } catch (const RunError& error) {
    return error.number;
  }
  return std::nullopt;
}

class EntryCheck {
 public:
  EntryCheck(const CheckFacts& facts, Findings& out) : facts_(facts), out_(out) {}

  void add(Verdict verdict, std::string text) { out_.push_back(Finding{verdict, std::move(text)}); }

  // Findings common to the three directory entries; true when the directory
  // is usable.
  bool directory(const Entry& entry, const host::PathFacts& dir, bool written,
                 bool holds_description = true) {
    if (entry.value.empty()) {
      add(Verdict::kNote, std::string(entry.key) +
                              " is empty: the paths built from it start at the root directory");
    }
    if (host::names_a_drive(entry.value)) {
      add(Verdict::kProblem, said(entry) +
                                 " begins with a drive letter, which names no directory on this "
                                 "system: write this machine's path");
    }
    const std::string where = said(entry) + ": " + report::quoted(dir.absolute);
    if (dir.kind == host::Kind::kMissing) {
      add(Verdict::kProblem, where + " does not exist");
      return false;
    }
    if (dir.kind != host::Kind::kDirectory) {
      add(Verdict::kProblem, where + " is not a directory");
      return false;
    }
    if (!dir.readable) {
      add(Verdict::kProblem, where + " cannot be read by this user");
      return false;
    }
    if (written && !dir.writable) {
      add(Verdict::kProblem, where + " cannot be written by this user" + unwritable_because(dir));
      return false;
    }
    add(Verdict::kOk, where + (written ? " exists and can be written" : " exists"));
    if (holds_description && same(dir, facts_.work_dir)) {
      add(Verdict::kProblem,
          std::string(entry.key) +
              " is the work directory: the run would delete the description there along with "
              "its work copies (run quorvine from a directory of its own)");
    }
    return true;
  }

  void log(const Entry& entry) {
    const host::PathFacts& file = facts_.log_file;
    const std::string where = said(entry) + ": " + report::quoted(file.absolute);
    if (std::optional<int> number = name_error(entry.value)) {
      add(Verdict::kProblem, said(entry) + ": a run stops at its first description with " +
                                 std::string(error_message(*number)));
      return;
    }
    if (file.kind == host::Kind::kNullDevice) {
      add(Verdict::kOk, said(entry) + " is the null device: no log is kept");
      return;
    }
    if (file.kind == host::Kind::kMissing) {
      const host::PathFacts& dir = facts_.log_dir;
      if (dir.kind != host::Kind::kDirectory) {
        add(Verdict::kProblem, where +
                                   ": its directory does not exist, so a run stops at its "
                                   "first description with Path not found");
      } else if (!dir.writable) {
        add(Verdict::kProblem, where +
                                   " does not exist, and its directory cannot be written by "
                                   "this user" +
                                   unwritable_because(dir));
      } else {
        add(Verdict::kOk, where + " does not exist yet: the first description creates it");
      }
    } else if (file.kind == host::Kind::kDirectory) {
      add(Verdict::kProblem, where + " is a directory, not a file");
    } else if (file.kind != host::Kind::kRegular) {
      add(Verdict::kProblem, where + " is not a regular file");
    } else if (!file.writable) {
      add(Verdict::kProblem, where + " cannot be appended by this user" + unwritable_because(file));
    } else {
      add(Verdict::kOk, where + " can be appended");
    }
    if (same(facts_.log_dir, facts_.work_dir) && is_work_file_name(facts_.log_name)) {
      add(Verdict::kProblem, said(entry) + " names the work file " +
                                 report::quoted(facts_.log_name) +
                                 ": a run overwrites or deletes it");
    }
  }

  void list(std::string_view list_path) {
    const host::PathFacts& file = facts_.list_file;
    const std::string where = "the list " + report::quoted(file.absolute);
    if (std::optional<int> number = name_error(list_path)) {
      add(Verdict::kProblem, "the list's path " + report::quoted(list_path) +
                                 ": a run stops before any description with " +
                                 std::string(error_message(*number)));
    } else if (file.kind == host::Kind::kMissing) {
      if (facts_.list_dir.kind == host::Kind::kDirectory) {
        add(Verdict::kProblem,
            where + " does not exist: a run stops before any description with File not found");
      } else {
        add(Verdict::kProblem, where +
                                   " cannot be found: a run stops before any description "
                                   "with Path not found");
      }
    } else if (file.kind != host::Kind::kRegular) {
      add(Verdict::kProblem, where + " is not a regular file");
    } else if (!file.readable) {
      add(Verdict::kProblem, where + " cannot be read by this user");
    } else {
      add(Verdict::kOk, where + " can be read");
    }
  }

  // The step `step` and its line `line`: on Windows the line is shown as
  // the command it is; elsewhere the step is named.
  void command(const char* step, const std::string& line) {
    std::string text =
        host::step_lines_are_commands()
            ? "command line " + report::quoted(line) + ": " + std::to_string(line.size()) + " of " +
                  std::to_string(kMaxCommandLine) + " characters"
            : std::string(step) + ": its length " + std::to_string(line.size()) + " of the " +
                  std::to_string(kMaxCommandLine) + " characters a step may take";
    if (line.size() > kMaxCommandLine) {
      add(Verdict::kProblem,
          text + ": a run stops there with Illegal function call (shorten the entry)");
    } else {
      add(Verdict::kOk, text + ", " + std::to_string(kMaxCommandLine - line.size()) + " to spare");
    }
  }

 private:
  const CheckFacts& facts_;
  Findings& out_;
};

std::string description_path(const std::string& directory) {
  std::string name = directory;
  name += kDescriptionSuffix;
  return host::resolve_path(name);
}

}  // namespace

std::string unwritable_because(const host::PathFacts& facts) {
  if (facts.writing_group.empty()) return "";
  const std::string group = report::quoted(facts.writing_group);
  if (facts.joined_later) {
    return ": the group " + group +
           " may, and this user is in it, but this process was "
           "started before the user joined: start the BBS (or log in) again";
  }
  return ": the group " + group + " may: add this user to it (adduser USER " + facts.writing_group +
         "), then start the BBS again, as a new group reaches only "
         "processes started after it";
}

std::vector<std::string> command_lines(const Config& config) {
  std::vector<std::string> lines;
  for (const CommandLine& line :
       {step_lines::list_descriptions(config), step_lines::clear_target(config),
        step_lines::fetch_description(config, "FILE_ID.DIZ"), step_lines::log_old_text(config),
        step_lines::log_new_text(config), step_lines::return_to_search(config),
        step_lines::return_to_target(config)}) {
    lines.push_back(line.text);
  }
  return lines;
}

CheckFacts gather_facts(const Config& config) {
  CheckFacts facts;
  facts.work_dir = host::probe_path(".");
  std::string search = description_path(config.search_dir);
  facts.search_dir = host::probe_path(host::split_path(search).directory);
  facts.search_holds_description = host::is_regular_file_no_follow(search);
  facts.target_dir =
      host::probe_path(host::split_path(description_path(config.target_dir)).directory);
  std::string list = host::resolve_path(ad_list_path(config.list_dir));
  facts.list_dir = host::probe_path(host::split_path(list).directory);
  facts.list_file = host::probe_path(list);
  std::string log = host::resolve_path(config.log_path);
  host::PathParts log_parts = host::split_path(log);
  facts.log_dir = host::probe_path(log_parts.directory);
  facts.log_file = host::probe_path(log);
  facts.log_name = log_parts.name;
  std::error_code ec;
  facts.work_dir_names = store::list_regular_files(
      ".",
      [](std::string_view name) { return is_work_file_name(name) || named_like_work_copy(name); },
      ec);
  return facts;
}

Findings check_entries(const Config& config, const CheckFacts& facts) {
  Findings findings;
  EntryCheck check(facts, findings);
  const Entry search{"search_dir",
                     "the upload directory: FILE_ID.DIZ is found and written back here",
                     config.search_dir};
  const Entry target{"target_dir",
                     "the second directory: FILE_ID.DIZ is deleted and written anew here",
                     config.target_dir};
  const Entry list{"list_dir", "the directory of quorvine.bad", config.list_dir};
  const Entry log{"log_path", "the processing log", config.log_path};

  const std::string work = "the work directory " + report::quoted(facts.work_dir.absolute);
  if (facts.work_dir.kind == host::Kind::kDirectory && !facts.work_dir.writable) {
    check.add(Verdict::kProblem, work +
                                     " cannot be written by this user, so a run cannot make its "
                                     "work files" +
                                     unwritable_because(facts.work_dir));
  } else {
    check.add(Verdict::kOk, work + " can be written");
  }
  std::vector<std::string> own, other;
  for (const std::string& name : facts.work_dir_names) {
    (is_work_file_name(name) ? own : other).push_back(report::quoted(name));
  }
  auto listed = [](const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
  };
  if (!own.empty()) {
    check.add(Verdict::kNote, work + " holds " + listed(own) +
                                  ", the names of the run's work files: a run writes over them "
                                  "and deletes them (work files a failed run left, or files of "
                                  "yours to move elsewhere)");
  }
  if (!other.empty()) {
    check.add(Verdict::kNote, work + " holds " + listed(other) +
                                  ", named like the run's work copies: a run leaves them alone "
                                  "and deletes only its own, but keep the work directory to "
                                  "QUORVINE's files");
  }
  if (check.directory(search, facts.search_dir, true)) {
    if (facts.search_holds_description) {
      check.add(Verdict::kOk, "search_dir holds a FILE_ID.DIZ now");
    } else {
      check.add(Verdict::kNote,
                "search_dir holds no FILE_ID.DIZ now: a run would clean nothing "
                "(and still delete target_dir's)");
    }
  }
  if (check.directory(target, facts.target_dir, true) && same(facts.target_dir, facts.search_dir)) {
    check.add(Verdict::kNote,
              "target_dir is the same directory as search_dir: the description is cleaned in "
              "place");
  }
  // The list directory may be the work directory: quorvine.bad is no work file.
  check.directory(list, facts.list_dir, false, false);
  check.list(ad_list_path(config.list_dir));
  check.log(log);
  check.add(Verdict::kOk,
            "spare_entry " + report::quoted(config.spare_entry) + ": read and never used");

  // The steps of command_lines, in its order.
  static const char* const kSteps[] = {
      "the listing of search_dir",  "the deletion of target_dir's FILE_ID.DIZ",
      "the copy from search_dir",   "the log's old text",
      "the log's new text",         "the copy back to search_dir",
      "the copy back to target_dir"};
  const std::vector<std::string> lines = command_lines(config);
  for (std::size_t i = 0; i < lines.size() && i < std::size(kSteps); ++i) {
    check.command(kSteps[i], lines[i]);
  }
  return findings;
}

int run_check(host::Console& console) {
  Findings findings;
  host::PathFacts work = host::probe_path(".");
  std::optional<Config> config;
  {
    files::FileChannels channels;
    try {
      bool byte_order_mark = false;
      config = read_config(channels, &byte_order_mark);
      findings.push_back(Finding{
          Verdict::kOk, "quorvine.cfg in " + report::quoted(work.absolute) + ": five entries"});
      if (byte_order_mark) {
        findings.push_back(
            Finding{Verdict::kNote,
                    "quorvine.cfg starts with a UTF-8 byte-order mark: a run passes over it"});
      }
    } catch (const RunError& error) {
      std::string text = "quorvine.cfg in " + report::quoted(work.absolute) + ": ";
      if (error.number == kFileNotFound) {
        text += "there is none, so a run stops at once with File not found";
      } else {
        text += "a run stops reading it with " + std::string(error_message(error.number));
        if (error.number == kInputPastEnd) text += " (it holds fewer than five entries)";
      }
      findings.push_back(Finding{Verdict::kProblem, text});
    }
    try {
      channels.close_all();
    } catch (const RunError&) {
      // An input channel writes nothing back; there is nothing to report.
    }
  }
  if (config) {
    CheckFacts facts = gather_facts(*config);
    Findings entries = check_entries(*config, facts);
    findings.insert(findings.end(), entries.begin(), entries.end());
    if (facts.list_file.kind == host::Kind::kRegular && facts.list_file.readable) {
      bool cut = false;
      std::error_code ec;
      std::optional<std::string> bytes = host::read_regular_file(
          host::resolve_path(ad_list_path(config->list_dir)), kListReadLimit, cut, ec);
      if (bytes) {
        Findings list = check_list(std::move(*bytes), cut ? kListReadLimit : 0);
        findings.insert(findings.end(), list.begin(), list.end());
      } else {
        findings.push_back(Finding{Verdict::kProblem, "the list cannot be read: " + ec.message()});
      }
    }
  }
  for (const Finding& finding : findings) console.write(finding_line(finding));
  console.flush();
  return has_problem(findings) ? 1 : 0;
}

}  // namespace quorvine::run
