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
//     an empty line ends it. A first ARG "<IN" gives PROGRAM the file IN through a pipe
//     as its standard input, and an OUT of "|FILE" takes its standard output through a
//     pipe into FILE: the programs meet real pipes, as in a shell's pipeline.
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

// Copies `from` into `to` on a thread of its own, then closes both.
struct Pump {
  HANDLE from, to;
  HANDLE thread = nullptr;
};

DWORD WINAPI pumpBytes(void* data) {
  auto* pump = static_cast<Pump*>(data);
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pump->from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    DWORD wrote = 0;
    if (!::WriteFile(pump->to, buffer, got, &wrote, nullptr)) break;
  }
  ::CloseHandle(pump->from);
  ::CloseHandle(pump->to);
  return 0;
}

// A pipe whose end `childReads` (or, when false, writes) the child inherits; `ours` is the
// other end.
HANDLE childPipeEnd(bool childReads, HANDLE* ours) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) return INVALID_HANDLE_VALUE;
  *ours = childReads ? write : read;
  ::SetHandleInformation(*ours, HANDLE_FLAG_INHERIT, 0);
  return childReads ? read : write;
}

void startPump(Pump& pump) {
  pump.thread = ::CreateThread(nullptr, 0, pumpBytes, &pump, 0, nullptr);
}

void endPump(Pump& pump) {
  if (!pump.thread) return;
  ::WaitForSingleObject(pump.thread, INFINITE);
  ::CloseHandle(pump.thread);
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
      Pump feed{}, drain{};
      HANDLE in = none;
      auto argsFrom = fields.begin() + 2;
      if (argsFrom != fields.end() && !argsFrom->empty() && (*argsFrom)[0] == L'<') {
        feed.from = ::CreateFileW(argsFrom->c_str() + 1, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        in = childPipeEnd(true, &feed.to);
        startPump(feed);
        ++argsFrom;
      }
      HANDLE out = INVALID_HANDLE_VALUE;
      if (!fields[0].empty() && fields[0][0] == L'|') {
        drain.to = ::CreateFileW(fields[0].c_str() + 1, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        out = childPipeEnd(false, &drain.from);
        startPump(drain);
      } else {
        out = inheritable(fields[0], GENERIC_WRITE, CREATE_ALWAYS);
      }
      const HANDLE err = inheritable(fields[1], GENERIC_WRITE, CREATE_ALWAYS);
      std::vector<std::wstring> args{argv[first]};
      args.insert(args.end(), argsFrom, fields.end());
      status = run(args, in, out, err);
      // The child's ends go, so that the pumps see the pipes end.
      if (in != none) ::CloseHandle(in);
      ::CloseHandle(out);
      ::CloseHandle(err);
      endPump(feed);
      endPump(drain);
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
