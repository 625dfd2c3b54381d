// record_command.exe: stands in for a program that a test must not run.
// Placed under that program's name, it appends one JSON line to the file of
// its own path plus ".log": its path, its command line and the image of the
// process that started it, then ends with 0.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <memory>
#include <string>

#include "json_text.h"

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string Json(const std::wstring& text) { return json_text::Quoted(text); }

std::wstring ParentImage() {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return L"";
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent));
  if (!process) return L"";
  wchar_t path[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  return QueryFullProcessImageNameW(process.get(), 0, path, &size) ? std::wstring(path, size) : L"";
}

}  // namespace

int main() {
  wchar_t self[MAX_PATH * 2];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  const std::wstring path(self, length);
  std::unique_ptr<std::FILE, FileCloser> log(_wfopen((path + L".log").c_str(), L"ab"));
  if (!log) return 1;
  std::fprintf(log.get(), "{\"image\":%s,\"command_line\":%s,\"parent\":%s}\n", Json(path).c_str(),
               Json(GetCommandLineW()).c_str(), Json(ParentImage()).c_str());
  return 0;
}
