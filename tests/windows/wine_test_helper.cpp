// What the Wine tests of tarnward-cli.exe need done from inside Windows:
//   wine_test_helper hold FILE RELEASE
//     opens FILE without sharing, as a mail program may hold its address book, prints
//     "held", and keeps it open until the file RELEASE exists (at most a minute).
//   wine_test_helper env NAME=VALUE... -- PROGRAM ARGS...
//     runs PROGRAM with those variables set ("NAME=" removes one) and exits with its
//     status: Wine gives a process started from a Unix shell the prefix's APPDATA, whatever
//     the shell says, but a process started by another inherits its environment.
//   wine_test_helper serve NAME=VALUE... -- PROGRAM
//     the same for many runs of PROGRAM, one process for them all: reads lines
//     "OUT<tab>ERR<tab>ARG<tab>ARG..." (UTF-8) from its input, runs PROGRAM ARGS with its
//     output in the files OUT and ERR, and answers each line with PROGRAM's exit status;
//     an empty line ends it.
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

// Sets the NAME=VALUE arguments from argv[2] up to "--"; the index after it, or 0.
int setVariables(int argc, wchar_t** argv) {
  int i = 2;
  for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
    const std::wstring setting = argv[i];
    const auto eq = setting.find(L'=');
    if (eq == std::wstring::npos) return 0;
    const std::wstring name = setting.substr(0, eq), value = setting.substr(eq + 1);
    ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  return i + 1 < argc ? i + 1 : 0;
}

// Runs `args` (program first) with the given standard handles; its exit status.
int run(const std::vector<std::wstring>& args, HANDLE in, HANDLE out, HANDLE err) {
  std::wstring line;
  for (const auto& a : args) line += (line.empty() ? L"" : L" ") + quoted(a);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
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

int runWith(int argc, wchar_t** argv) {
  const int first = setVariables(argc, argv);
  if (first == 0) return 2;
  return run(std::vector<std::wstring>(argv + first, argv + argc), ::GetStdHandle(STD_INPUT_HANDLE),
             ::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE));
}

std::wstring fromUtf8(const std::string& text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int serve(int argc, wchar_t** argv) {
  const int first = setVariables(argc, argv);
  if (first == 0 || first + 1 != argc) return 2;
  const HANDLE none = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  char buffer[65536];
  while (std::fgets(buffer, sizeof buffer, stdin)) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) break;
    std::vector<std::wstring> fields;
    for (std::size_t at = 0;;) {
      const auto tab = line.find('\t', at);
      fields.push_back(fromUtf8(line.substr(at, tab - at)));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    int status = 2;
    if (fields.size() >= 2) {
      const HANDLE out = inheritable(fields[0], GENERIC_WRITE, CREATE_ALWAYS);
      const HANDLE err = inheritable(fields[1], GENERIC_WRITE, CREATE_ALWAYS);
      std::vector<std::wstring> args{argv[first]};
      args.insert(args.end(), fields.begin() + 2, fields.end());
      status = run(args, none, out, err);
      ::CloseHandle(out);
      ::CloseHandle(err);
    }
    std::printf("%d\n", status);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  const std::wstring what = argv[1];
  if (what == L"hold" && argc == 4) return hold(argv[2], argv[3]);
  if (what == L"env") return runWith(argc, argv);
  if (what == L"serve") return serve(argc, argv);
  return 2;
}
