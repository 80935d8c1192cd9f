// Windowing port played from a script (see script.h).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/catalogue.h"
#include "core/ui/ipv4_field.h"
#include "frontend/common/dialog_rules.h"
#include "frontend/script/script.h"
#include "port/system.h"
#include "port/windowing.h"

namespace zuv {

namespace {

// The kinds of scripted user actions, one for each verb a reaction line may use.
enum class ActionKind { Type, Select, Click, Focus, Space, Enter, Escape, Close, Wait };

// One parsed action. control is the target control id for type, select, click and focus; number is
// the list index for select or the count for wait; text is the unescaped quoted text of type.
struct Action {
  ActionKind kind;
  int control = 0;
  int number = 0;
  std::string text;
};

// The reaction of a line "box: ...": the next message box's.
constexpr int kBoxReaction = 0;

// One script line. Reactions are consumed first-match in script order: a dialog id reaction by the
// next dialog created from that template id, the box reaction by the next message box.
struct Reaction {
  int dialog_id;  // or kBoxReaction
  std::vector<Action> actions;
};

// A control's simulated content. Entries and other text controls use text, the IPv4 field keeps
// its own model in ipv4, and drop-down lists use list with selected as an index into it, -1 when
// nothing is selected.
struct ControlState {
  const ControlTemplate* tpl = nullptr;
  std::string text;
  Ipv4FieldModel ipv4;
  std::vector<std::string> list;
  int selected = -1;
};

// A running timer. next_due is in sys_clock_ms time and is compared modulo 2^32, so timers keep
// working when the millisecond clock wraps.
struct Timer {
  int id;
  std::uint32_t period_ms;
  std::uint32_t next_due;
  TimerCallback callback;
};

// A command sent from another thread. When done is set, it is fulfilled after the owner delivers
// the message or drops it because the dialog was destroyed, and that is what lets win_send_command
// return.
struct Message {
  DialogObject* dialog;
  int command;  // command id
  bool close;   // the close box rather than a command
  std::shared_ptr<std::promise<void>> done;
};

}  // namespace

// The object behind a DialogHandle. ended is set by win_end_dialog and stops the modal loop;
// destroyed marks a dead handle, for which own returns nullptr, while the object stays allocated.
// actions is this dialog's copy of its reaction, performed front to back; waits_left counts the
// deliveries or turns still to pass before the next action.
struct DialogObject {
  const DialogTemplate* tpl = nullptr;
  DialogProc proc = nullptr;
  std::thread::id owner;
  bool modal = false;
  bool ended = false;
  bool destroyed = false;
  int result = 0;
  std::map<int, ControlState> controls;
  std::vector<Timer> timers;
  std::deque<Action> actions;
  int waits_left = 0;
  int focus = kNoControlId;  // the control with the keyboard focus
};

namespace {

// Messages queued for one thread, keyed by that thread's id in State::queues; only that thread
// takes them.
struct ThreadQueue {
  std::deque<Message> messages;
};

// All shared state of the scripted front end, guarded by mutex. changed wakes the waiting loops of
// modal dialogs and message boxes when a command is sent or a timer starts.
struct State {
  std::mutex mutex;
  std::condition_variable changed;
  // Dialog objects are never freed, so a destroyed handle can still be tested through its
  // destroyed flag and does not dangle.
  std::vector<std::unique_ptr<DialogObject>> dialogs;  // kept for the process
  std::map<std::thread::id, ThreadQueue> queues;
  std::deque<Reaction> reactions;
  std::vector<std::string> lines;
  int fd = -1;
  bool positions = true;
  int screen_width = 1024;
  int screen_height = 768;
  int stuck_seconds = 60;
};

State& state() {
  static State* s = new State;  // never destroyed: other threads may outlive main
  return *s;
}

// Escapes text for a transcript line as parse_quoted reads it back, adding the outer quotes: the
// text say "x" becomes "say \"x\"".
std::string quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Records a line. Caller holds the mutex.
void record_locked(const std::string& line) {
  State& s = state();
  s.lines.push_back(line);
  // With the mutex held, each line goes out in a single write together with its newline; a failed
  // write is ignored, and the line is still kept in lines.
  if (s.fd >= 0) {
    std::string l = line + "\n";
    ssize_t ignored = ::write(s.fd, l.data(), l.size());
    (void)ignored;
  }
}

void record(const std::string& line) {
  std::lock_guard lock(state().mutex);
  record_locked(line);
}

// The mutex is released before reporting, and abort follows, so no call returns after a misuse.
[[noreturn]] void misuse(const std::string& what) {
  {
    std::lock_guard lock(state().mutex);
    record_locked("error " + what);
  }
  std::fprintf(stderr, "scripted front end: %s\n", what.c_str());
  std::abort();
}

std::string id_of(const DialogObject* d) { return std::to_string(d->tpl->id); }

// A live dialog owned by the calling thread, or nullptr for a dead one.
DialogObject* own(DialogHandle h, const char* op) {
  // Null and destroyed handles give nullptr, which turns the callers' calls on dead dialogs into
  // no-ops; a live dialog used from a thread other than its owner aborts the run.
  if (!h || h->destroyed) return nullptr;
  if (h->owner != std::this_thread::get_id())
    misuse(std::string(op) + " on dialog " + id_of(h) + " from a thread that does not own it");
  return h;
}

// Aborts when the dialog has no control with this id, so callers use the reference without
// checking it.
ControlState& control(DialogObject* d, int id, const char* op) {
  auto it = d->controls.find(id);
  if (it == d->controls.end())
    misuse(std::string(op) + ": dialog " + id_of(d) + " has no control " + std::to_string(id));
  return it->second;
}

// Reads a quoted text after leading whitespace; \r and \n become control characters, and any other
// escaped character, such as \" or \\, stands for itself. Returns false when the opening quote is
// absent or the closing quote is missing.
bool parse_quoted(std::istringstream& in, std::string* out) {
  in >> std::ws;
  if (in.peek() != '"') return false;
  in.get();
  out->clear();
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '"') return true;
    if (c == '\\') {
      int e = in.get();
      switch (e) {
        case 'r': *out += '\r'; break;
        case 'n': *out += '\n'; break;
        default: *out += static_cast<char>(e);
      }
    } else {
      *out += static_cast<char>(c);
    }
  }
  return false;
}

// Parses one action from its text; words after the operands are not checked. Returns false for an
// unknown verb or missing operands, with a->kind possibly already set.
bool parse_action(const std::string& text, Action* a) {
  std::istringstream in(text);
  std::string verb;
  in >> verb;
  if (verb == "type") {
    a->kind = ActionKind::Type;
    return static_cast<bool>(in >> a->control) && parse_quoted(in, &a->text);
  }
  if (verb == "select") {
    a->kind = ActionKind::Select;
    return static_cast<bool>(in >> a->control >> a->number);
  }
  if (verb == "click") {
    a->kind = ActionKind::Click;
    return static_cast<bool>(in >> a->control);
  }
  if (verb == "focus") {
    a->kind = ActionKind::Focus;
    return static_cast<bool>(in >> a->control);
  }
  if (verb == "wait") {
    a->kind = ActionKind::Wait;
    return static_cast<bool>(in >> a->number);
  }
  // These verbs take no operands: the comma expression sets the kind and returns true.
  if (verb == "space") return a->kind = ActionKind::Space, true;
  if (verb == "enter") return a->kind = ActionKind::Enter, true;
  if (verb == "escape") return a->kind = ActionKind::Escape, true;
  if (verb == "close") return a->kind = ActionKind::Close, true;
  return false;
}

// Splits a reaction line at ';' outside quotes.
std::vector<std::string> split_actions(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false;
  // A backslash inside quotes copies the next character with it, so an escaped quote does not end
  // the quoted text. A ';' inside quotes stays in the part: type 1 "a;b"; click 1 splits into two
  // parts.
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && quoted && i + 1 < text.size()) {
      cur += c;
      cur += text[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A trailing part made only of blanks is dropped, so a line ending in ';' adds no empty action;
  // an empty part in the middle is kept and then fails to parse.
  if (cur.find_first_not_of(" \t") != std::string::npos) parts.push_back(cur);
  return parts;
}

// Dispatches one command or close to the owner's procedure (owner thread, no
// lock held).
void dispatch(DialogObject* d, int command, bool close) {
  // A queued message may outlive its dialog, so destroyed dialogs get nothing. When close is true,
  // command is ignored and deliver_close is given a check of whether the dialog still lives.
  if (d->destroyed) return;
  if (close)
    deliver_close(d, d->proc, [d] { return !d->destroyed; });
  else
    d->proc(d, DialogEvent{DialogEventKind::Command, command, nullptr});
}

// A key of the keyboard in a dialog: the command it gives there, if any.
void press_key(DialogObject* d, DialogKey key) {
  // key_command gives 0 when the key gives no command in this dialog, and then nothing is
  // dispatched.
  if (int command = key_command(*d->tpl, key, d->modal)) dispatch(d, command, false);
}

bool is_button(const ControlState& c) {
  return c.tpl->kind == ControlKind::PushButton || c.tpl->kind == ControlKind::DefaultPushButton;
}

// The procedure handles the command first and only then is done fulfilled, so the sending thread
// resumes after the command has taken effect.
void deliver(const Message& m) {
  dispatch(m.dialog, m.command, m.close);
  if (m.done) m.done->set_value();
}

// Performs the next scripted action of the dialog, if any is due. Returns true
// when one was performed. Owner thread, no lock held.
bool perform_next_action(DialogObject* d) {
  // A positive waits_left holds back every action until enough deliveries or turns have been
  // counted.
  if (d->destroyed || d->ended || d->actions.empty()) return false;
  if (d->waits_left > 0) return false;
  Action a = d->actions.front();
  d->actions.pop_front();
  std::string who = "user " + id_of(d) + " ";
  switch (a.kind) {
    // A wait delivers nothing itself; it sets the counter that win_run_modal, win_pump and
    // count_delivered decrease.
    case ActionKind::Wait:
      record(who + "wait " + std::to_string(a.number));
      d->waits_left = a.number;
      return true;
    case ActionKind::Type: {
      ControlState& c = control(d, a.control, "type");
      ControlKind k = c.tpl->kind;
      if (k == ControlKind::Ipv4Field) {
        // The IPv4 field is cleared and fed the text through its model, so only what its number
        // boxes accept remains; the transcript shows the script's text, not what the field kept.
        c.ipv4.clear();
        c.ipv4.type_text(a.text.c_str());
        record(who + "type " + std::to_string(a.control) + " " + quote(a.text));
      } else if (k == ControlKind::Entry) {
        std::string t = a.text;
        // Only ASCII letters are upper-cased: "ab1" becomes "AB1", and other bytes are kept as
        // they are.
        if (c.tpl->flags & kFlagUpperCase)
          for (char& ch : t) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        c.text = t;
        // Password entries show one '*' per character, so "pw" is recorded as "**" while the
        // control keeps the real text.
        std::string shown = (c.tpl->flags & kFlagPassword) ? std::string(t.size(), '*') : t;
        record(who + "type " + std::to_string(a.control) + " " + quote(shown));
      } else {
        misuse("type into control " + std::to_string(a.control) + " of dialog " + id_of(d) +
               ", which takes no typing");
      }
      return true;
    }
    case ActionKind::Select: {
      ControlState& c = control(d, a.control, "select");
      // The index is checked against the entries the program added with win_list_add; on an empty
      // list every select is a misuse.
      if (c.tpl->kind != ControlKind::DropDownList || a.number < 0 ||
          a.number >= static_cast<int>(c.list.size()))
        misuse("select " + std::to_string(a.number) + " in control " + std::to_string(a.control) +
               " of dialog " + id_of(d));
      c.selected = a.number;
      record(who + "select " + std::to_string(a.control) + " " + std::to_string(a.number));
      return true;
    }
    case ActionKind::Click: {
      ControlState& c = control(d, a.control, "click");
      if (!is_button(c))
        misuse("click on control " + std::to_string(a.control) + " of dialog " + id_of(d) +
               ", which is no button");
      record(who + "click " + std::to_string(a.control));
      // A click dispatches the button's control id as the command, at once and on this thread.
      dispatch(d, a.control, false);
      return true;
    }
    case ActionKind::Focus: {
      ControlState& c = control(d, a.control, "focus");
      if (!is_tab_stop(*c.tpl))
        misuse("focus on control " + std::to_string(a.control) + " of dialog " + id_of(d) +
               ", which takes no focus");
      record(who + "focus " + std::to_string(a.control));
      d->focus = a.control;
      return true;
    }
    case ActionKind::Space: {
      // The space bar presses the button that has the focus.
      record(who + "space");
      // With no focused control, or a focused one that is no button, space is only recorded.
      auto it = d->controls.find(d->focus);
      if (it != d->controls.end() && is_button(it->second)) dispatch(d, d->focus, false);
      return true;
    }
    case ActionKind::Enter:
      record(who + "enter");
      press_key(d, DialogKey::Enter);
      return true;
    case ActionKind::Escape:
      record(who + "escape");
      press_key(d, DialogKey::Escape);
      return true;
    case ActionKind::Close:
      record(who + "close");
      // The command number is ignored because close is true.
      dispatch(d, 0, true);
      return true;
  }
  return false;
}

// Runs the due timers of the thread's dialogs (of `only`, when given), at
// most `limit` of them when it is above 0. Returns the number run.
int run_due_timers(DialogObject* only, int limit = 0) {
  // Due timers are collected under the lock, and their callbacks run after it is released, so a
  // callback may call functions of this file that take the mutex; each callback gets a copy of its
  // timer as collected.
  State& s = state();
  std::vector<std::pair<DialogObject*, Timer>> due;
  {
    std::lock_guard lock(s.mutex);
    std::uint32_t now = sys_clock_ms();
    for (auto& d : s.dialogs) {
      if (d->destroyed || d->owner != std::this_thread::get_id()) continue;
      if (only && d.get() != only) continue;
      for (Timer& t : d->timers) {
        // With a limit, collection stops once that many timers are due; a timer not taken keeps
        // its next_due and runs on a later call.
        if (limit > 0 && static_cast<int>(due.size()) == limit) break;
        // The difference is cast to signed so a due time just before a clock wrap still counts:
        // now 5 and next_due 0xFFFFFFF0 give 21, which is due.
        if (static_cast<std::int32_t>(now - t.next_due) >= 0) {
          // The next due time counts from now, not from the old due time, so late ticks are not
          // caught up: a 100 ms timer run 30 ms late is next due 100 ms after this run.
          t.next_due = now + t.period_ms;
          due.emplace_back(d.get(), t);
        }
      }
    }
  }
  for (auto& [d, t] : due)
    if (!d->destroyed) t.callback(d, t.id);
  return static_cast<int>(due.size());
}

// Takes the next queued message of this thread (for `only`, when given).
bool take_message(DialogObject* only, Message* out) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // operator[] creates the thread's queue on first use. Messages are taken in the order they were
  // sent; with only, the first message for that dialog is taken and those for other dialogs stay
  // queued.
  auto& q = s.queues[std::this_thread::get_id()].messages;
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (only && it->dialog != only) continue;
    *out = *it;
    q.erase(it);
    return true;
  }
  return false;
}

void count_delivered(DialogObject* d, int n) {
  // Only lowers a pending wait, and never below 0: waits_left 2 with 3 deliveries gives 0.
  if (d->waits_left > 0) d->waits_left = std::max(0, d->waits_left - n);
}

DialogObject* create(int template_id, DialogProc proc, void* param, bool modal) {
  // Returns nullptr for an unknown template. Under the lock it builds the control states (controls
  // without an id get none), takes the first reaction for this template id and records the open;
  // Init is sent after the lock is released, because the procedure calls back into the port.
  const DialogTemplate* tpl = find_template(template_id);
  if (!tpl) return nullptr;
  State& s = state();
  DialogObject* d;
  {
    std::lock_guard lock(s.mutex);
    s.dialogs.push_back(std::make_unique<DialogObject>());
    d = s.dialogs.back().get();
    d->tpl = tpl;
    d->proc = proc;
    d->owner = std::this_thread::get_id();
    d->modal = modal;
    for (const ControlTemplate& c : tpl->controls) {
      if (c.id == kNoControlId) continue;
      ControlState cs;
      cs.tpl = &c;
      if (c.text) cs.text = c.text;
      d->controls[c.id] = cs;
    }
    bool found = false;
    for (auto it = s.reactions.begin(); it != s.reactions.end(); ++it) {
      if (it->dialog_id == template_id) {
        d->actions.assign(it->actions.begin(), it->actions.end());
        s.reactions.erase(it);
        found = true;
        break;
      }
    }
    record_locked("open " + std::to_string(template_id) + " " + quote(tpl->caption));
    // A modal dialog without a reaction is a script error, and the run aborts here with the lock
    // still held.
    if (modal && !found) {
      record_locked("error no reaction in the script for modal dialog " +
                    std::to_string(template_id));
      std::fprintf(stderr, "scripted front end: no reaction for modal dialog %d\n", template_id);
      std::abort();
    }
  }
  ProcResult r = proc(d, DialogEvent{DialogEventKind::Init, 0, param});
  // Unless the procedure reports that it set the focus, the template's default focus is given and
  // recorded; a dialog that the procedure destroyed during Init is left alone.
  if (r != ProcResult::FocusSet && !d->destroyed) {
    const ControlTemplate* first = default_focus(*tpl);
    if (first && first->id != kNoControlId) {
      d->focus = first->id;
      record("focus " + id_of(d) + " " + std::to_string(first->id));
    }
  }
  return d;
}

}  // namespace

namespace script {

bool load(const std::string& text) {
  // Parses into a local deque first, so a script that fails to parse leaves the previous reactions
  // in place. Blank lines and lines whose first non-blank character is '#' are skipped; the key
  // before the first ':' is trimmed and is either "box" or a dialog id.
  std::deque<Reaction> reactions;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      record("error script line without a dialog id: " + line);
      return false;
    }
    Reaction r;
    std::string key = line.substr(start, colon - start);
    // For an all-blank key, find_last_not_of gives npos, and npos + 1 wraps to 0, which erases the
    // whole key.
    key.erase(key.find_last_not_of(" \t") + 1);
    const bool box = key == "box";
    r.dialog_id = box ? kBoxReaction : std::atoi(key.c_str());
    for (const std::string& part : split_actions(line.substr(colon + 1))) {
      Action a;
      // A box reaction accepts only wait actions, whose counts win_message_box adds up.
      if (!parse_action(part, &a) || (box && a.kind != ActionKind::Wait)) {
        record("error script action does not parse: " + part);
        return false;
      }
      r.actions.push_back(a);
    }
    reactions.push_back(std::move(r));
  }
  std::lock_guard lock(state().mutex);
  state().reactions = std::move(reactions);
  return true;
}

void set_transcript_fd(int fd) {
  std::lock_guard lock(state().mutex);
  state().fd = fd;
}

void record_positions(bool on) {
  std::lock_guard lock(state().mutex);
  state().positions = on;
}

std::vector<std::string> transcript() {
  std::lock_guard lock(state().mutex);
  return state().lines;
}

void clear() {
  std::lock_guard lock(state().mutex);
  state().lines.clear();
  // Also drops reactions not consumed yet; the transcript fd, screen size and other settings stay.
  state().reactions.clear();
}

void set_screen_size(int width, int height) {
  std::lock_guard lock(state().mutex);
  state().screen_width = width;
  state().screen_height = height;
}

// Converts dialog units with integer division: a template of 200 x 80 units gives 300 x 130
// pixels. An unknown template gives 0 x 0.
void dialog_pixel_size(int template_id, int* width, int* height) {
  const DialogTemplate* t = find_template(template_id);
  *width = t ? t->width * 6 / 4 : 0;
  *height = t ? t->height * 13 / 8 : 0;
}

void set_stuck_timeout_seconds(int seconds) {
  std::lock_guard lock(state().mutex);
  state().stuck_seconds = seconds;
}

}  // namespace script

int win_register_controls() { return 1; }

// Runs the dialog's loop on the calling thread until it is ended or destroyed. Each turn does only
// the first of these that has something: deliver one queued message of the thread, run the due
// timers, perform one scripted action. Messages and timer ticks both count against a pending wait.
// Returns the result given to win_end_dialog, or -1 for an unknown template.
int win_run_modal(ProgramInstance, int template_id, DialogProc proc, void* param) {
  DialogObject* d = create(template_id, proc, param, true);
  if (!d) return -1;
  State& s = state();
  auto last_activity = std::chrono::steady_clock::now();
  while (!d->ended && !d->destroyed) {
    Message m{};
    bool active = false;
    if (take_message(nullptr, &m)) {
      deliver(m);
      count_delivered(d, 1);
      active = true;
    } else if (int n = run_due_timers(nullptr); n > 0) {
      count_delivered(d, n);
      active = true;
    } else if (perform_next_action(d)) {
      active = true;
    }
    if (active) {
      last_activity = std::chrono::steady_clock::now();
      continue;
    }
    // A scripted wait in a dialog with nothing to deliver passes as idle
    // turns of the loop, so "wait N" never blocks a quiet modal dialog.
    if (d->waits_left > 0) {
      --d->waits_left;
      continue;
    }
    // Reached only when no action could be performed; with no actions left and stuck_seconds of
    // real time gone without activity the run aborts, and otherwise the thread sleeps up to 200
    // microseconds or until changed is signalled.
    std::unique_lock lock(s.mutex);
    if (d->actions.empty() &&
        std::chrono::steady_clock::now() - last_activity > std::chrono::seconds(s.stuck_seconds)) {
      lock.unlock();
      misuse("modal dialog " + id_of(d) + " waits with nothing left to do");
    }
    s.changed.wait_for(lock, std::chrono::microseconds(200));
  }
  int result = d->result;
  {
    std::lock_guard lock(s.mutex);
    // The destroy line is recorded only once, even when the procedure already destroyed the dialog
    // itself.
    if (!d->destroyed) {
      d->destroyed = true;
      record_locked("destroy " + id_of(d));
    }
  }
  // Release anyone still waiting for a command to this dialog.
  Message m{};
  // Commands still queued for this dialog are dropped without dispatch, but their senders are
  // released, so win_send_command does not block forever.
  while (take_message(d, &m))
    if (m.done) m.done->set_value();
  return result;
}

DialogHandle win_create_modeless(ProgramInstance, int template_id, DialogProc proc, void* param) {
  DialogObject* d = create(template_id, proc, param, false);
  // A modeless dialog that destroyed itself during Init gives a null handle, though the transcript
  // still shows its open and destroy.
  if (d && d->destroyed) return nullptr;
  return d;
}

void win_show(DialogHandle dialog) {
  if (DialogObject* d = own(dialog, "show")) record("show " + id_of(d));
}

void win_end_dialog(DialogHandle dialog, int result) {
  DialogObject* d = own(dialog, "end_dialog");
  if (!d) return;
  // Only marks the dialog: a modal loop ends on its next turn, and a modeless dialog stays until
  // win_destroy.
  d->ended = true;
  d->result = result;
  record("end " + id_of(d) + " " + std::to_string(result));
}

void win_destroy(DialogHandle dialog) {
  DialogObject* d = own(dialog, "destroy");
  if (!d) return;
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    d->destroyed = true;
    // Timers are dropped with the dialog, and queued commands for it are released below as in
    // win_run_modal.
    d->timers.clear();
    record_locked("destroy " + id_of(d));
  }
  Message m{};
  while (take_message(d, &m))
    if (m.done) m.done->set_value();
}

void win_set_title(DialogHandle dialog, const char* text) {
  if (DialogObject* d = own(dialog, "set_title")) record("title " + id_of(d) + " " + quote(text));
}

void win_set_text(DialogHandle dialog, int control_id, const char* text) {
  DialogObject* d = own(dialog, "set_text");
  if (!d) return;
  ControlState& c = control(d, control_id, "set_text");
  // Text set by the program goes through the same model as typing, so an IPv4 field reads back
  // what its model kept.
  if (c.tpl->kind == ControlKind::Ipv4Field) {
    c.ipv4.clear();
    c.ipv4.type_text(text);
  } else if (c.tpl->kind == ControlKind::DropDownList) {
    // A drop-down list offers only its entries: the text selects the entry
    // that reads so, if there is one.
    auto it = std::find(c.list.begin(), c.list.end(), text);
    if (it != c.list.end()) c.selected = static_cast<int>(it - c.list.begin());
  } else {
    // read_only_field_text decides how the text is held for this kind of control; the transcript
    // records the text as passed.
    c.text = read_only_field_text(text, c.tpl->kind);
  }
  record("text " + id_of(d) + " " + std::to_string(control_id) + " " + quote(text));
}

int win_get_text(DialogHandle dialog, int control_id, char* out, int capacity) {
  // The buffer is emptied first, so a call on a dead dialog returns 0 with an empty string.
  if (capacity > 0 && out) out[0] = '\0';
  DialogObject* d = own(dialog, "get_text");
  if (!d) return 0;
  ControlState& c = control(d, control_id, "get_text");
  if (c.tpl->kind == ControlKind::Ipv4Field) {
    char dotted[32];
    c.ipv4.text(dotted, sizeof dotted);
    return copy_text_out(dotted, out, capacity);
  }
  if (c.tpl->kind == ControlKind::DropDownList)
    return copy_text_out(c.selected >= 0 ? c.list[static_cast<std::size_t>(c.selected)] : "", out,
                         capacity);
  return copy_text_out(c.text, out, capacity);
}

void win_list_add(DialogHandle dialog, int control_id, const char* text) {
  DialogObject* d = own(dialog, "list_add");
  if (!d) return;
  // Entries are appended in order, and the indices of win_list_select and of the script's select
  // refer to that order.
  control(d, control_id, "list_add").list.emplace_back(text);
  record("list " + id_of(d) + " " + std::to_string(control_id) + " add " + quote(text));
}

void win_list_select(DialogHandle dialog, int control_id, int index) {
  DialogObject* d = own(dialog, "list_select");
  if (!d) return;
  ControlState& c = control(d, control_id, "list_select");
  // Selecting an entry that does not exist selects nothing, as a list does.
  c.selected = index >= 0 && index < static_cast<int>(c.list.size()) ? index : -1;
  record("list " + id_of(d) + " " + std::to_string(control_id) + " select " +
         std::to_string(c.selected));
}

int win_list_selected(DialogHandle dialog, int control_id) {
  DialogObject* d = own(dialog, "list_selected");
  if (!d) return -1;
  return control(d, control_id, "list_selected").selected;
}

void win_set_focus(DialogHandle dialog, int control_id) {
  DialogObject* d = own(dialog, "set_focus");
  if (!d) return;
  // Used only to abort for a missing control; unlike the script's focus action, any control may
  // get the focus here.
  control(d, control_id, "set_focus");
  d->focus = control_id;
  record("focus " + id_of(d) + " " + std::to_string(control_id));
}

void win_progress_range(DialogHandle dialog, int control_id, std::uint16_t low,
                        std::uint16_t high) {
  DialogObject* d = own(dialog, "progress_range");
  if (!d) return;
  control(d, control_id, "progress_range");
  record("range " + id_of(d) + " " + std::to_string(control_id) + " " + std::to_string(low) + " " +
         std::to_string(high));
}

void win_progress_position(DialogHandle dialog, int control_id, int position) {
  DialogObject* d = own(dialog, "progress_position");
  if (!d) return;
  control(d, control_id, "progress_position");
  // With record_positions(false) the control is still checked, but nothing is recorded.
  std::lock_guard lock(state().mutex);
  if (state().positions)
    record_locked("position " + id_of(d) + " " + std::to_string(control_id) + " " +
                  std::to_string(position));
}

int win_start_timer(DialogHandle dialog, int timer_id, std::uint32_t period_ms,
                    TimerCallback callback) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Does not go through own, so no owner check is made; a dead handle returns 0. Starting an id
  // that is already running replaces that timer and restarts its period.
  if (!dialog || dialog->destroyed) return 0;
  auto& timers = dialog->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.id == timer_id; }),
               timers.end());
  timers.push_back(Timer{timer_id, period_ms, sys_clock_ms() + period_ms, callback});
  record_locked("timer " + id_of(dialog) + " start " + std::to_string(timer_id) + " " +
                std::to_string(period_ms));
  // Wakes loops waiting on changed; the new timer first falls due one period after this call.
  s.changed.notify_all();
  return 1;
}

void win_stop_timer(DialogHandle dialog, int timer_id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!dialog || dialog->destroyed) return;
  auto& timers = dialog->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.id == timer_id; }),
               timers.end());
  record_locked("timer " + id_of(dialog) + " stop " + std::to_string(timer_id));
}

// Queues the command for the owner thread and blocks until that thread delivers it or destroys the
// dialog; a dead handle returns at once. A call from the owner's own thread is a misuse, since
// that thread could not deliver while it blocks here.
void win_send_command(DialogHandle dialog, int command_id) {
  State& s = state();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  {
    std::lock_guard lock(s.mutex);
    if (!dialog || dialog->destroyed) return;
    if (dialog->owner == std::this_thread::get_id())
      misuse("send_command to dialog " + id_of(dialog) + " from its own thread");
    s.queues[dialog->owner].messages.push_back(Message{dialog, command_id, false, done});
    s.changed.notify_all();
  }
  finished.wait();
}

// Each pump either performs at most one scripted action or passes one wait, then delivers every
// queued command of the thread whichever dialog it is for, and then runs the pumped dialog's due
// timers.
void win_pump(DialogHandle dialog, bool at_most_one) {
  DialogObject* d = own(dialog, "pump");
  if (!d) return;
  // The script's user acts on a modeless dialog between pumps.
  if (d->waits_left > 0)
    --d->waits_left;
  else
    perform_next_action(d);
  // Commands other threads sent are handled whichever of the thread's
  // dialogs they are for, as a sent message is on the platform, and do not
  // count as the pumped dialog's messages; its own are its timers' ticks.
  Message m{};
  while (!d->destroyed && take_message(nullptr, &m)) deliver(m);
  // at_most_one limits the pump to one timer callback.
  if (!d->destroyed) run_due_timers(d, at_most_one ? 1 : 0);
}

void win_message_box(DialogHandle owner, const char* text, const char* caption, BoxKind kind) {
  State& s = state();
  // Records the box and consumes the first box reaction, adding up all its waits: "box: wait 2;
  // wait 3" lets 5 deliveries pass. Without a box reaction, waits stays 0 and the box returns at
  // once.
  std::string who = owner && owner->tpl ? id_of(owner) : "-";
  int waits = 0;
  {
    std::lock_guard lock(s.mutex);
    record_locked(std::string("box ") + (kind == BoxKind::TaskModal ? "task-modal " : "plain ") +
                  who + " " + quote(caption ? caption : "") + " " + quote(text ? text : ""));
    for (auto it = s.reactions.begin(); it != s.reactions.end(); ++it) {
      if (it->dialog_id != kBoxReaction) continue;
      for (const Action& a : it->actions) {
        record_locked("user box wait " + std::to_string(a.number));
        waits += a.number;
      }
      s.reactions.erase(it);
      break;
    }
  }
  // While the box shows, its loop delivers the thread's messages as a modal
  // run does (its dialogs are disabled, so their user does nothing); the
  // user dismisses it once the script's waits have passed, at once without
  // any.
  auto last_activity = std::chrono::steady_clock::now();
  while (waits > 0) {
    Message m{};
    int delivered = 0;
    if (take_message(nullptr, &m)) {
      deliver(m);
      delivered = 1;
    } else {
      delivered = run_due_timers(nullptr);
    }
    if (delivered > 0) {
      // A batch of timer ticks counts in full, so waits may drop below 0, which also ends the
      // loop.
      waits -= delivered;
      last_activity = std::chrono::steady_clock::now();
      continue;
    }
    std::unique_lock lock(s.mutex);
    // With nothing delivered for stuck_seconds of real time, the box is declared stuck and the run
    // aborts.
    if (std::chrono::steady_clock::now() - last_activity > std::chrono::seconds(s.stuck_seconds)) {
      lock.unlock();
      misuse("message box waits with nothing to deliver");
    }
    s.changed.wait_for(lock, std::chrono::microseconds(200));
  }
}

int win_screen_size(int* width, int* height) {
  std::lock_guard lock(state().mutex);
  *width = state().screen_width;
  *height = state().screen_height;
  // Always succeeds, with the size from set_screen_size or the default.
  return 1;
}

int win_window_rect(DialogHandle dialog, WindowRect* rect) {
  DialogObject* d = own(dialog, "window_rect");
  if (!d) return 0;
  int w = 0;
  int h = 0;
  script::dialog_pixel_size(d->tpl->id, &w, &h);
  *rect = WindowRect{0, 0, w, h};
  return 1;
}

void win_move_and_raise(DialogHandle dialog, int x, int y) {
  if (DialogObject* d = own(dialog, "move_and_raise"))
    record("move " + id_of(d) + " " + std::to_string(x) + " " + std::to_string(y));
}

}  // namespace zuv
