// What the Wine tests of tarnward-cli.exe need done from inside Windows:
//   wine_test_helper hold FILE RELEASE
//     opens FILE without sharing, as a mail program may hold its address book, prints
//     "held", and keeps it open until the file RELEASE exists (at most a minute).
//   wine_test_helper env NAME=VALUE... -- PROGRAM ARGS...
//     runs PROGRAM with those variables set ("NAME=" removes one) and exits with its
//     status: Wine gives a process started from a Unix shell the prefix's APPDATA, whatever
//     the shell says, but a process started by another inherits its environment.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// One argument quoted as the C run-time splits a command line.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

int hold(const wchar_t* file, const wchar_t* release) {
  const HANDLE h =
      ::CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: error %lu\n", ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (int i = 0; i < 1200 && ::GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++i)
    ::Sleep(50);
  ::CloseHandle(h);
  return 0;
}

int runWith(int argc, wchar_t** argv) {
  int i = 2;
  for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
    const std::wstring setting = argv[i];
    const auto eq = setting.find(L'=');
    if (eq == std::wstring::npos) return 2;
    const std::wstring name = setting.substr(0, eq), value = setting.substr(eq + 1);
    ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  if (i + 1 >= argc) return 2;
  std::wstring line;
  for (int j = i + 1; j < argc; ++j) line += (line.empty() ? L"" : L" ") + quoted(argv[j]);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  std::vector<wchar_t> command(line.begin(), line.end());
  command.push_back(L'\0');
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &child)) {
    std::fprintf(stderr, "cannot start: error %lu\n", ::GetLastError());
    return 127;
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(child.hProcess, &status);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  return int(status);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  const std::wstring what = argv[1];
  if (what == L"hold" && argc == 4) return hold(argv[2], argv[3]);
  if (what == L"env") return runWith(argc, argv);
  return 2;
}
