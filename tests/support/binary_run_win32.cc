#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace quorvine::test {
namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " failed, Windows error " + std::to_string(::GetLastError()));
}

// A handle that closes itself.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// A fresh temporary file, opened inheritable for the child's standard output
// or error and deleted when the last handle closes.
HANDLE capture_file() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH, dir) == 0 || ::GetTempFileNameW(dir, L"qvo", 0, name) == 0) {
    fail("GetTempFileNameW");
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = ::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("CreateFileW (capture)");
  return h;
}

std::string read_all(HANDLE h) {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) fail("SetFilePointerEx");
  std::string out;
  char buffer[8192];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return out;
}

// Quotes one argument the way the C runtime's command-line parser reads it
// back.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

// The child's environment block: the variables a Windows process needs to
// start, from this process, then the test's entries (a later entry of the
// same name replaces an earlier one; names compare without case).
std::wstring environment_block(const std::vector<std::string>& entries) {
  std::vector<std::wstring> vars;
  auto put = [&vars](const std::wstring& entry) {
    std::size_t eq = entry.find(L'=', 1);
    std::wstring name = entry.substr(0, eq);
    for (std::wstring& v : vars) {
      if (::_wcsnicmp(v.c_str(), name.c_str(), name.size()) == 0 && v.size() > name.size() &&
          v[name.size()] == L'=') {
        v = entry;
        return;
      }
    }
    vars.push_back(entry);
  };
  for (const wchar_t* name : {L"SystemRoot", L"windir", L"SystemDrive", L"TEMP", L"TMP",
                              L"USERPROFILE", L"WINEPREFIX", L"WINEDEBUG"}) {
    if (const wchar_t* value = ::_wgetenv(name)) put(std::wstring(name) + L"=" + value);
  }
  for (const std::string& entry : entries) put(wide(entry));
  std::wstring block;
  for (const std::wstring& v : vars) block += v + L'\0';
  block += L'\0';
  return block;
}

}  // namespace

BinaryRun run_binary(const std::string& binary, const std::string& cwd, const RunOptions& options) {
  if (options.child_setup || options.unprivileged) {
    throw std::logic_error("child_setup and unprivileged need POSIX");
  }
  Handle out(capture_file());
  Handle err(capture_file());
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr));
  if (in.h == INVALID_HANDLE_VALUE) fail("CreateFileW (NUL)");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.h;
  startup.hStdOutput = out.h;
  startup.hStdError = err.h;
  std::wstring application = wide(binary);
  std::wstring command_line = quoted(application);
  for (const std::string& arg : options.args) command_line += L" " + quoted(wide(arg));
  std::wstring directory = wide(cwd);
  std::wstring environment = environment_block(options.environment);
  PROCESS_INFORMATION process{};
  // Under wine a start can fail now and then with an internal error while
  // many tests start processes at once; a second try goes through. Nothing
  // of the child has run then.
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, environment.data(),
                         directory.c_str(), &startup, &process)) {
      break;
    }
    if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) fail("CreateProcessW " + binary);
    ::Sleep(100);
  }
  Handle child(process.hProcess);
  Handle thread(process.hThread);

  BinaryRun run;
  DWORD timeout_ms = static_cast<DWORD>(options.timeout_seconds) * 1000;
  bool kill_early = options.kill_after_microseconds >= 0 &&
                    options.kill_after_microseconds / 1000 < static_cast<long>(timeout_ms);
  DWORD limit_ms =
      kill_early ? static_cast<DWORD>(options.kill_after_microseconds / 1000) : timeout_ms;
  bool killed = false;
  if (::WaitForSingleObject(child.h, limit_ms) == WAIT_TIMEOUT) {
    run.timed_out = !kill_early;
    killed = true;
    ::TerminateProcess(child.h, 1);
    ::WaitForSingleObject(child.h, INFINITE);
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(child.h, &code)) fail("GetExitCodeProcess");
  // A killed run did not exit by itself: it has no exit status, as on POSIX.
  if (!killed) run.status = static_cast<int>(code);
  run.output = read_all(out.h);
  run.errors = read_all(err.h);
  return run;
}

}  // namespace quorvine::test
