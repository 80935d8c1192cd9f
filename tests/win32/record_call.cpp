// zuv-record-call: stands in for a system program in the tests, where Wine's
// own does nothing worth checking (netsh, in the installer tests). Appends
// its command line, as it got it, to a file beside itself named after it
// ("netsh.exe" writes "netsh.exe.log") and ends with status 0.
#include <windows.h>

#include <cstdio>
#include <string>

#include "frontend/win32/win32_frontend.h"

int main() {
  wchar_t self[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  const std::wstring log = std::wstring(self) + L".log";
  FILE* f = _wfopen(log.c_str(), L"ab");
  if (!f) return 0;
  const std::string line = zuv::win32::narrow(::GetCommandLineW()) + "\n";
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
  return 0;
}
