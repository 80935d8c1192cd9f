// What zuv-upgrade.exe carries for the system (its manifest and version
// information), and what the manifest does to a program under Wine: this
// test program links the same manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/win32/win32_frontend.h"
#include "win32_test_support.h"

namespace zuv::win32::test {
namespace {

// The built program, from the environment the test runs in.
std::wstring program_path() { return wine_path(std::getenv("ZUV_PROGRAM_EXE")); }

// The program's manifest (resource 1 of type RT_MANIFEST), or "".
std::string manifest_of(const std::wstring& path) {
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return {};
  std::string text;
  if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = ::LoadResource(module, found)) {
      const auto* bytes = static_cast<const char*>(::LockResource(loaded));
      if (bytes) text.assign(bytes, ::SizeofResource(module, found));
    }
  }
  ::FreeLibrary(module);
  return text;
}

// The element of the manifest that starts with the text (up to its end).
std::string element(const std::string& manifest, const std::string& start) {
  const std::size_t at = manifest.find(start);
  if (at == std::string::npos) return {};
  const std::size_t end = manifest.find('>', at);
  return manifest.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// The text between an element's start tag (named, with any attributes) and
// its end tag.
std::string element_text(const std::string& manifest, const std::string& name) {
  const std::size_t open = manifest.find("<" + name);
  if (open == std::string::npos) return {};
  const std::size_t from = manifest.find('>', open);
  const std::size_t to = manifest.find("</" + name + ">", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return manifest.substr(from + 1, to - from - 1);
}

TEST(Manifest, AsksForCommonControls6PerMonitorV2AndNoElevation) {
  const std::string m = manifest_of(program_path());
  ASSERT_FALSE(m.empty()) << "no manifest resource in ZUV_PROGRAM_EXE";
  const std::string controls =
      element(m, "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\"");
  ASSERT_FALSE(controls.empty()) << m;
  EXPECT_NE(controls.find("version=\"6.0.0.0\""), std::string::npos) << controls;
  EXPECT_NE(controls.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << controls;
  // Per-monitor v2 first; system awareness where the system knows only that.
  EXPECT_EQ(element_text(m, "dpiAwareness"), "PerMonitorV2, System");
  EXPECT_EQ(element_text(m, "dpiAware"), "true");
  EXPECT_NE(element(m, "<requestedExecutionLevel").find("level=\"asInvoker\""), std::string::npos);
  // Windows 7, 8, 8.1 and 10/11.
  for (const char* os :
       {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
    EXPECT_NE(m.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos) << os;
}

// The manifest at work: the system gave this process the common controls of
// version 6, from the side-by-side store (without the manifest it is the
// system folder's version 5). The DPI awareness cannot be told apart here:
// Wine makes every process per-monitor aware, with or without a manifest, so
// the manifest's text above is what is checked of it.
TEST(Manifest, TheSystemLoadsTheCommonControlsOfVersion6) {
  win_register_controls();
  HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(controls, path, MAX_PATH);
  std::wstring lower = path;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(::towlower(c));
  EXPECT_NE(lower.find(L"\\winsxs\\"), std::wstring::npos) << narrow(path);
  EXPECT_NE(lower.find(L"common-controls"), std::wstring::npos) << narrow(path);
}

// A string of the version information's U.S. English, Unicode table.
std::string version_string(const std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || !value) return {};
  return narrow(static_cast<const wchar_t*>(value));
}

TEST(VersionInformation, NamesTheProjectsVersionTheMakerAndTheProduct) {
  const std::wstring path = program_path();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version information in ZUV_PROGRAM_EXE";
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, ZUV_EXPECT_VERSION ".0");
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  EXPECT_EQ(version_string(info, L"FileVersion"), ZUV_EXPECT_VERSION);
  EXPECT_EQ(version_string(info, L"ProductVersion"), ZUV_EXPECT_VERSION);
  EXPECT_EQ(version_string(info, L"CompanyName"), ZUV_EXPECT_MAKER);
  EXPECT_EQ(version_string(info, L"ProductName"), ZUV_EXPECT_PRODUCT);
  EXPECT_EQ(version_string(info, L"FileDescription"), ZUV_EXPECT_PRODUCT);
  EXPECT_EQ(version_string(info, L"OriginalFilename"), ZUV_EXPECT_FILE);
  const std::string copyright = version_string(info, L"LegalCopyright");
  EXPECT_EQ(copyright.rfind("Copyright \xC2\xA9 ", 0), 0u) << copyright;
  EXPECT_NE(copyright.find(ZUV_EXPECT_MAKER), std::string::npos) << copyright;
}

}  // namespace
}  // namespace zuv::win32::test
