// The scripted front end: a windowing implementation that plays a user from a
// script and records everything shown as a transcript. Tests only.
//
// A script is a list of reactions, one per line, each for the next opening of
// a dialog with that id:
//
//   141: click 1028
//   101: type 1000 "10.1.0.13"; select 1017 2; click 1
//   114: wait 5; click 2
//   box: wait 3
//
// Actions: type CTRL "TEXT" (replaces the field's text, as typed: the
// upper-casing field upper-cases, the IPv4 field takes only what its number
// boxes take), select CTRL INDEX, click CTRL, focus CTRL (gives a tab stop
// the focus), space (presses the focused control, if it is a button), enter
// and escape (the keys: the command they give in the dialog, see
// frontend/common/dialog_rules.h), close (the close box), wait N (let N
// messages, or N idle turns of its loop, pass first in a modal dialog, or N
// pumps in a modeless one). A modal dialog opened without a reaction left is
// a script error. Quoted texts take \r, \n, \" and \\.
//
// A line "box: wait N" is the reaction to the next message box (any thread):
// the user dismisses it once N of its thread's messages (commands, timer
// ticks) have reached their dialogs while it showed. A box without a reaction
// is dismissed at once.
//
// Transcript lines (one per event, in order):
//   open ID "CAPTION"         end ID RESULT          destroy ID
//   title ID "TEXT"           text ID CTRL "TEXT"    focus ID CTRL
//   list ID CTRL add "TEXT"   list ID CTRL select N
//   range ID CTRL LOW HIGH    position ID CTRL N     move ID X Y
//   timer ID start TIMER MS   timer ID stop TIMER
//   user ID ACTION...         (what the script did; masked fields show '*')
//   user box wait N           (how long the user lets the next box show)
//   box task-modal|plain OWNER "CAPTION" "TEXT"   (OWNER: a dialog id or -)
//   error ...                 (a misuse; the program is aborted after it)
// Messages reach a dialog's procedure only while its thread runs a modal loop,
// pumps or shows a message box, as the windowing port says.
#pragma once

#include <string>
#include <vector>

namespace zuv::script {

// Replaces the script. Returns false (and records an error line) when it
// does not parse.
bool load(const std::string& text);

// Where transcript lines also go, one per write, as they happen: a file
// descriptor (the scenario harness uses a pipe), or -1 for none.
void set_transcript_fd(int fd);

// Whether progress positions are recorded (they are by default).
void record_positions(bool on);

// Every line recorded so far in this process, and clearing it.
std::vector<std::string> transcript();
void clear();

// Screen size reported to the program (default 1024 x 768).
void set_screen_size(int width, int height);

// Outer size in pixels of a dialog of the given template, as the scripted
// front end lays it out: 6 x 13 pixels per 4 x 8 dialog units.
void dialog_pixel_size(int template_id, int* width, int* height);

// Real seconds a modal loop may sit with nothing to do before the run is
// declared stuck (default 60).
void set_stuck_timeout_seconds(int seconds);

}  // namespace zuv::script
