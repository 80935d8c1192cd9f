// zuv-robot: plays the user of a Windows program of this project from a
// script, through window messages, and writes what it sees. Under Wine it
// drives zuv-upgrade.exe in whole runs.
//
//   zuv-robot [--timeout SECONDS] SCRIPT PROGRAM [ARGUMENTS...]
//
// The script has one reaction a line, each for the next opening of a dialog
// with that template id, or for the next message box:
//
//   141: click 1028
//   101: type 1000 "10.78.0.2"; click 1
//   box: ok
//
// Actions: click ID, type ID "TEXT" (character by character into the field,
// after giving it the focus; into an address field's number boxes), enter,
// escape (to the focus), close (the close box), pause MS. Boxes are dismissed with OK whether the
// script names them or not.
//
// Output, one line an event: open ID "TITLE" followed by text ID CTRL "TEXT"
// for each single-line field that holds a text, title ID "TITLE" (as
// sampled), react ID ACTIONS, box "CAPTION" "TEXT", exit STATUS (or
// "timeout"). The
// exit status is the program's, or 124 on time-out, 2 on misuse.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/win32/win32_frontend.h"
#include "win32_test_support.h"

namespace {

using namespace zuv::win32;
using namespace zuv::win32::test;

struct Reaction {
  std::string text;                               // as written, for the output
  std::vector<std::vector<std::string>> actions;  // words of each action
};

// Splits an action into words; a quoted word keeps its blanks.
std::vector<std::string> words(const std::string& action) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < action.size()) {
    while (i < action.size() && action[i] == ' ') ++i;
    if (i >= action.size()) break;
    if (action[i] == '"') {
      std::size_t end = action.find('"', i + 1);
      if (end == std::string::npos) end = action.size();
      out.push_back(action.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = action.find(' ', i);
      if (end == std::string::npos) end = action.size();
      out.push_back(action.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

bool load_script(const char* path, std::map<std::string, std::deque<Reaction>>* reactions) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t colon = line.find(':');
    if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
    Reaction r;
    r.text = line.substr(colon + 1);
    std::stringstream actions(r.text);
    std::string action;
    while (std::getline(actions, action, ';')) {
      std::vector<std::string> w = words(action);
      if (!w.empty()) r.actions.push_back(w);
    }
    (*reactions)[line.substr(0, colon)].push_back(r);
  }
  return true;
}

std::string quoted(const std::wstring& text) {
  std::string out = "\"";
  for (char c : narrow(text.c_str())) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  return out + "\"";
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A control's text in another process: asked of the control itself.
std::wstring control_text(HWND control) {
  wchar_t text[512] = {};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                        10000, &ignored);
  text[511] = L'\0';
  return text;
}

// The single-line text fields of a dialog that hold a text.
void say_fields(HWND dialog, int id) {
  for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (class_of(c) != "Edit" || (::GetWindowLongPtrW(c, GWL_STYLE) & ES_MULTILINE)) continue;
    const std::wstring text = control_text(c);
    if (!text.empty())
      say("text " + std::to_string(id) + " " + std::to_string(::GetDlgCtrlID(c)) + " " +
          quoted(text));
  }
}

void act(HWND dialog, const std::vector<std::string>& w) {
  const DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
  DWORD_PTR ignored = 0;
  if (w[0] == "click" && w.size() == 2) {
    ::PostMessageW(::GetDlgItem(dialog, std::atoi(w[1].c_str())), BM_CLICK, 0, 0);
  } else if (w[0] == "type" && w.size() == 3) {
    // Characters go to the field itself, not to whatever has the focus:
    // another program on the same display may take the activation. In an
    // address field they go to its number boxes, a "." moving on to the
    // next box as the field does.
    HWND control = ::GetDlgItem(dialog, std::atoi(w[1].c_str()));
    ::SendMessageTimeoutW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE,
                          SMTO_NORMAL, 10000, &ignored);
    std::vector<HWND> targets =
        class_of(control) == "SysIPAddress32" ? address_boxes(control) : std::vector<HWND>{control};
    std::size_t at = 0;
    for (char c : w[2]) {
      if (targets.size() > 1 && c == '.') {
        if (at + 1 < targets.size()) ++at;
        continue;
      }
      ::SendMessageTimeoutW(targets[at], WM_CHAR, static_cast<WPARAM>(c), 1, SMTO_NORMAL, 10000,
                            &ignored);
    }
  } else if (w[0] == "enter" || w[0] == "escape") {
    HWND focus = focus_of(thread);
    post_key(focus ? focus : dialog, w[0] == "enter" ? VK_RETURN : VK_ESCAPE);
  } else if (w[0] == "close") {
    ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (w[0] == "pause" && w.size() == 2) {
    ::Sleep(static_cast<DWORD>(std::atoi(w[1].c_str())));
  } else if (w[0] != "ok") {
    say("error unknown action " + w[0]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  int timeout_s = 300;
  if (argc > 2 && std::string(argv[1]) == "--timeout") {
    timeout_s = std::atoi(argv[2]);
    arg = 3;
  }
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: zuv-robot [--timeout SECONDS] SCRIPT PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  std::map<std::string, std::deque<Reaction>> reactions;
  if (!load_script(argv[arg], &reactions)) {
    std::fprintf(stderr, "zuv-robot: cannot read %s\n", argv[arg]);
    return 2;
  }
  std::wstring command;
  for (int i = arg + 1; i < argc; ++i) {
    if (!command.empty()) command += L' ';
    command += L"\"" + widen(argv[i]) + L"\"";
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
    std::fprintf(stderr, "zuv-robot: cannot start %s (%lu)\n", argv[arg + 1], ::GetLastError());
    return 2;
  }

  std::set<HWND> seen;
  std::map<HWND, std::wstring> titles;
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeout_s) * 1000u;
  int status = 124;
  for (;;) {
    if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
      // What was on screen last is already written; the status follows.
      DWORD code = 0;
      ::GetExitCodeProcess(pi.hProcess, &code);
      status = static_cast<int>(code);
      say("exit " + std::to_string(status));
      break;
    }
    if (::GetTickCount64() >= end) {
      say("timeout");
      ::TerminateProcess(pi.hProcess, 124);
      break;
    }
    for (HWND dialog : dialogs_of(pi.dwProcessId)) {
      const int id = template_id_of(dialog);
      const std::wstring title = text_of(dialog);
      if (seen.insert(dialog).second) {
        say("open " + std::to_string(id) + " " + quoted(title));
        say_fields(dialog, id);
        titles[dialog] = title;
        auto& queue = reactions[std::to_string(id)];
        if (!queue.empty()) {
          Reaction r = queue.front();
          queue.pop_front();
          // Let the opening settle (the first paint, the focus).
          ::Sleep(200);
          say("react " + std::to_string(id) + r.text);
          for (const auto& w : r.actions) act(dialog, w);
        }
      } else if (titles[dialog] != title) {
        titles[dialog] = title;
        say("title " + std::to_string(id) + " " + quoted(title));
      }
    }
    for (HWND box : message_boxes(pi.dwProcessId)) {
      if (!seen.insert(box).second) continue;
      say("box " + quoted(text_of(box)) + " " + quoted(box_text(box)));
      auto& queue = reactions["box"];
      if (!queue.empty()) queue.pop_front();
      ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }
    ::Sleep(20);
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return status;
}
