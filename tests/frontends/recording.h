// Shared by the tests of every windowing front end (Qt, Win32, scripted): a dialog
// procedure that records what it is told, and on which thread.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/windowing.h"

namespace zuv::test {

// What a dialog procedure was told, in order, and on which threads.
struct Record {
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  void add(const std::string& event);
  std::vector<std::string> list();
  std::vector<std::thread::id> thread_list();
  void clear();
};
Record& record();

// Records every event in record() and ends a modal dialog at a command:
// command 1 gives 1, command 2 gives 0, any other its id; the close box is
// left to the port (command 2). When the creation parameter points to the id
// 141, the core's welcome procedure decides instead, after the recording.
ProcResult recording_proc(DialogHandle dialog, const DialogEvent& event);
// Records but never ends the dialog.
ProcResult recording_modeless_proc(DialogHandle dialog, const DialogEvent& event);

}  // namespace zuv::test
