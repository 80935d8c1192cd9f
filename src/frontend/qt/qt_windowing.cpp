// Windowing port on Qt 6 Widgets (see qt_frontend.h for the threading).
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/common/dialog_rules.h"
#include "frontend/qt/qt_accessible.h"
#include "frontend/qt/qt_frontend.h"
#include "frontend/qt/qt_widgets.h"
#include "port/windowing.h"

namespace zuv {

namespace {

enum class MessageKind { Command, Close, Timer, Sent };

// A command sent from another thread; the sender waits until done.
struct SentWait {
  bool done = false;
};

struct Message {
  MessageKind kind;
  DialogObject* dialog;
  int id;  // command id or timer id
  std::shared_ptr<SentWait> sent;
};

// The messages for the dialogs of one core thread. Guarded by g_mutex.
struct ThreadQueue {
  bool gui = false;  // the owner is the GUI thread
  std::deque<Message> messages;
  std::condition_variable changed;
};

// A value whose latest setting a posted GUI operation applies. Any other
// operation on the dialog seals it, so that the next setting posts anew and
// the order of operations stays as the core made them.
template <class T>
struct Coalesced {
  std::shared_ptr<T> pending;  // guarded by g_mutex
};

}  // namespace

struct DialogObject {
  const DialogTemplate* tpl = nullptr;
  DialogProc proc = nullptr;
  ThreadQueue* queue = nullptr;  // the owner's
  std::thread::id owner;
  bool modal = false;
  // Guarded by g_mutex (the owner is the only writer).
  bool ended = false;
  int result = 0;
  bool destroyed = false;
  std::map<int, TimerCallback> timers;  // running timers
  std::vector<int> ticks_queued;        // timer ids with a tick in the queue
  Coalesced<std::string> title;
  std::map<int, std::shared_ptr<int>> positions;  // by control id
  // GUI thread only.
  qt::DialogWidget* widget = nullptr;
  std::map<int, QTimer*> qtimers;
};

namespace {

std::mutex g_mutex;
std::condition_variable g_sent_done;
// Every dialog object and queue lives as long as the process: a handle stays
// valid to pass (and is then ignored) after its dialog is gone.
std::vector<std::unique_ptr<DialogObject>>* g_dialogs =
    new std::vector<std::unique_ptr<DialogObject>>;
std::vector<std::unique_ptr<ThreadQueue>>* g_queues = new std::vector<std::unique_ptr<ThreadQueue>>;

std::atomic<QObject*> g_bridge{nullptr};
std::atomic<Qt::HANDLE> g_gui_thread{nullptr};

thread_local ThreadQueue* t_queue = nullptr;

ThreadQueue* my_queue() {
  if (!t_queue) {
    auto q = std::make_unique<ThreadQueue>();
    q->gui = qt::on_gui_thread();
    t_queue = q.get();
    std::lock_guard lock(g_mutex);
    g_queues->push_back(std::move(q));
  }
  return t_queue;
}

// Runs f on the GUI thread after everything posted before it; does not wait.
template <class F>
void gui_post(F&& f) {
  if (qt::on_gui_thread()) {
    f();
    return;
  }
  QObject* bridge = g_bridge.load();
  if (!bridge) return;
  QMetaObject::invokeMethod(bridge, std::forward<F>(f), Qt::QueuedConnection);
}

// Runs f on the GUI thread after everything posted before it and returns its
// result; fallback when the front end is stopped.
template <class R, class F>
R gui_call(F&& f, R fallback) {
  if (qt::on_gui_thread()) return f();
  QObject* bridge = g_bridge.load();
  if (!bridge) return fallback;
  R result = fallback;
  QMetaObject::invokeMethod(
      bridge, [&] { result = f(); }, Qt::BlockingQueuedConnection);
  return result;
}

// Wakes the owner of a queue. Called without g_mutex held.
void wake(ThreadQueue* q) {
  q->changed.notify_all();
  if (q->gui) {
    if (QObject* bridge = g_bridge.load())
      QMetaObject::invokeMethod(
          bridge, [] {}, Qt::QueuedConnection);
  }
}

// Drops the dialog's messages; senders waiting on them are released. Caller
// holds g_mutex.
void drop_messages_locked(DialogObject* d) {
  auto& q = d->queue->messages;
  for (auto it = q.begin(); it != q.end();) {
    if (it->dialog == d) {
      if (it->sent) it->sent->done = true;
      it = q.erase(it);
    } else {
      ++it;
    }
  }
  d->ticks_queued.clear();
  g_sent_done.notify_all();
}

// Seals the dialog's coalesced settings. Caller holds g_mutex.
void seal_locked(DialogObject* d) {
  d->title.pending.reset();
  d->positions.clear();
}

void seal(DialogObject* d) {
  std::lock_guard lock(g_mutex);
  seal_locked(d);
}

bool alive(DialogObject* d) {
  if (!d) return false;
  std::lock_guard lock(g_mutex);
  return !d->destroyed;
}

// From a dialog window (GUI thread) to its owner's queue.
void widget_event(DialogObject* d, qt::WidgetEvent event, int id) {
  ThreadQueue* q;
  {
    std::lock_guard lock(g_mutex);
    if (d->destroyed) return;
    switch (event) {
      case qt::WidgetEvent::Command:
        d->queue->messages.push_back(Message{MessageKind::Command, d, id, nullptr});
        break;
      case qt::WidgetEvent::Close:
        d->queue->messages.push_back(Message{MessageKind::Close, d, 0, nullptr});
        break;
      case qt::WidgetEvent::Enter:
      case qt::WidgetEvent::Escape: {
        const int command = key_command(
            *d->tpl, event == qt::WidgetEvent::Enter ? DialogKey::Enter : DialogKey::Escape,
            d->modal);
        if (command == 0) return;
        // A disabled button takes no key.
        if (QWidget* button = d->widget ? d->widget->control(command) : nullptr;
            button && !button->isEnabled())
          return;
        d->queue->messages.push_back(Message{MessageKind::Command, d, command, nullptr});
        break;
      }
    }
    q = d->queue;
  }
  wake(q);
}

void timer_tick(DialogObject* d, int timer_id) {
  ThreadQueue* q;
  {
    std::lock_guard lock(g_mutex);
    if (d->destroyed || !d->timers.count(timer_id)) return;
    // At most one tick of a timer waits in the queue.
    if (std::find(d->ticks_queued.begin(), d->ticks_queued.end(), timer_id) !=
        d->ticks_queued.end())
      return;
    d->ticks_queued.push_back(timer_id);
    d->queue->messages.push_back(Message{MessageKind::Timer, d, timer_id, nullptr});
    q = d->queue;
  }
  wake(q);
}

// Hands one message to its dialog's procedure. Owner thread, no lock held.
void dispatch(const Message& m) {
  DialogObject* d = m.dialog;
  bool live;
  TimerCallback callback = nullptr;
  {
    std::lock_guard lock(g_mutex);
    live = !d->destroyed;
    if (m.kind == MessageKind::Timer) {
      auto& queued = d->ticks_queued;
      queued.erase(std::remove(queued.begin(), queued.end(), m.id), queued.end());
      auto it = d->timers.find(m.id);
      if (it != d->timers.end()) callback = it->second;
    }
  }
  if (live) {
    switch (m.kind) {
      case MessageKind::Command:
      case MessageKind::Sent:
        d->proc(d, DialogEvent{DialogEventKind::Command, m.id, nullptr});
        break;
      case MessageKind::Close: deliver_close(d, d->proc, [d] { return alive(d); }); break;
      case MessageKind::Timer:
        if (callback) callback(d, m.id);
        break;
    }
  }
  if (m.sent) {
    std::lock_guard lock(g_mutex);
    m.sent->done = true;
    g_sent_done.notify_all();
  }
}

// Takes the first message that `accept` takes from the calling thread's queue.
template <class Accept>
bool take(ThreadQueue* q, Accept accept, Message* out) {
  std::lock_guard lock(g_mutex);
  for (auto it = q->messages.begin(); it != q->messages.end(); ++it) {
    if (accept(*it)) {
      *out = *it;
      q->messages.erase(it);
      return true;
    }
  }
  return false;
}

// Delivers the calling thread's messages until finished() (read under
// g_mutex) is true: the loop of a modal dialog and of a message box.
template <class Finished>
void run_queue_until(Finished finished) {
  ThreadQueue* q = my_queue();
  for (;;) {
    Message m{};
    {
      std::unique_lock lock(g_mutex);
      if (finished()) return;
      if (!q->gui) {
        q->changed.wait(lock, [&] { return finished() || !q->messages.empty(); });
        if (finished()) return;
      }
      if (!q->messages.empty()) {
        m = q->messages.front();
        q->messages.pop_front();
      } else {
        m.dialog = nullptr;
      }
    }
    if (m.dialog) {
      dispatch(m);
    } else {
      // The GUI thread as a core thread: its widgets' events arrive through
      // its own event loop.
      qt::process_events(50);
    }
  }
}

DialogObject* create_dialog(int template_id, DialogProc proc, void* param, bool modal) {
  const DialogTemplate* tpl = find_template(template_id);
  if (!tpl || !proc) return nullptr;
  auto owned = std::make_unique<DialogObject>();
  DialogObject* d = owned.get();
  d->tpl = tpl;
  d->proc = proc;
  d->queue = my_queue();
  d->owner = std::this_thread::get_id();
  d->modal = modal;
  {
    std::lock_guard lock(g_mutex);
    g_dialogs->push_back(std::move(owned));
  }
  gui_post([d] {
    d->widget = new qt::DialogWidget(*d->tpl, d, widget_event);
    // Build the native window now, so its rectangle is known before it shows.
    d->widget->winId();
  });
  ProcResult r = proc(d, DialogEvent{DialogEventKind::Init, 0, param});
  if (r != ProcResult::FocusSet && alive(d)) {
    seal(d);
    gui_post([d] {
      if (d->widget) d->widget->focus_default();
    });
  }
  return d;
}

void show_widget(DialogObject* d) {
  seal(d);
  gui_post([d] {
    if (!d->widget) return;
    d->widget->show();
    d->widget->raise();
    d->widget->activateWindow();
  });
}

void destroy_widget(DialogObject* d) {
  gui_post([d] {
    for (auto& [id, timer] : d->qtimers) timer->stop();
    d->qtimers.clear();
    delete d->widget;
    d->widget = nullptr;
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// The front end's own functions.

namespace qt {

bool on_gui_thread() {
  Qt::HANDLE gui = g_gui_thread.load();
  return gui != nullptr && gui == QThread::currentThreadId();
}

void process_events(int max_wait_ms) {
  if (!QCoreApplication::instance()) return;
  // A timer of this thread bounds the wait for the next event.
  QTimer bound;
  bound.setSingleShot(true);
  bound.start(std::max(0, max_wait_ms));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

long long monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void start_front_end() {
  g_gui_thread.store(QThread::currentThreadId());
  if (!g_bridge.load()) g_bridge.store(new QObject);
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon_image(kIconAdapter))));
  install_accessibility();
}

void stop_front_end() {
  QObject* bridge = g_bridge.exchange(nullptr);
  // Let calls already posted run, so no sender stays blocked.
  QCoreApplication::sendPostedEvents(bridge);
  delete bridge;
}

QFont dialog_font() {
  QFont font;
  // Its 6 x 13 pixel base units at 96 dpi are those of the classic dialog
  // font, so texts meant for that font fit their fields.
  font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

DialogUnits dialog_units() {
  static const DialogUnits units = [] {
    QFontMetrics metrics(dialog_font());
    int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // A line of text is as high as the vertical base unit's 8 units.
    return DialogUnits{(width / 26 + 1) / 2, std::max(metrics.height(), metrics.lineSpacing())};
  }();
  return units;
}

namespace {
int mul_div_round(int value, int numerator, int denominator) {
  long long p = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(p >= 0 ? (p + half) / denominator : -((-p + half) / denominator));
}
}  // namespace

int units_to_pixels_x(int units) { return mul_div_round(units, dialog_units().base_x, 4); }
int units_to_pixels_y(int units) { return mul_div_round(units, dialog_units().base_y, 8); }

QRect units_to_pixels(int x, int y, int width, int height) {
  return QRect(units_to_pixels_x(x), units_to_pixels_y(y), units_to_pixels_x(width),
               units_to_pixels_y(height));
}

QImage icon_image(int icon_id) {
  const IconPicture* icon = find_icon(icon_id);
  if (!icon) return {};
  QImage image(32, 32, QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y) {
    const char* row = icon->rows[y];
    for (int x = 0; x < 32; ++x) {
      int index = row ? icon_palette_index(row[x]) : -1;
      QRgb rgb = index < 0 ? qRgba(0, 0, 0, 0) : (0xff000000u | kIconPalette[index]);
      image.setPixel(x, y, rgb);
    }
  }
  return image;
}

QWidget* dialog_widget(DialogHandle dialog) { return dialog ? dialog->widget : nullptr; }

QWidget* control_widget(DialogHandle dialog, int template_index) {
  return dialog && dialog->widget ? dialog->widget->control_at(template_index) : nullptr;
}

}  // namespace qt

// ---------------------------------------------------------------------------
// The windowing port.

int win_register_controls() { return 1; }

int win_run_modal(ProgramInstance, int template_id, DialogProc proc, void* param) {
  DialogObject* d = create_dialog(template_id, proc, param, true);
  if (!d) return -1;
  bool show;
  {
    std::lock_guard lock(g_mutex);
    show = !d->ended && !d->destroyed;
  }
  if (show) show_widget(d);
  run_queue_until([d] { return d->ended || d->destroyed; });
  int result;
  {
    std::lock_guard lock(g_mutex);
    result = d->result;
    if (!d->destroyed) {
      d->destroyed = true;
      d->timers.clear();
      drop_messages_locked(d);
    }
  }
  destroy_widget(d);
  return result;
}

DialogHandle win_create_modeless(ProgramInstance, int template_id, DialogProc proc, void* param) {
  DialogObject* d = create_dialog(template_id, proc, param, false);
  if (!alive(d)) return nullptr;
  return d;
}

void win_show(DialogHandle dialog) {
  if (alive(dialog)) show_widget(dialog);
}

void win_end_dialog(DialogHandle dialog, int result) {
  if (!dialog) return;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return;
    dialog->ended = true;
    dialog->result = result;
    seal_locked(dialog);
  }
  if (!dialog->modal) {
    // A modeless dialog is only hidden.
    gui_post([dialog] {
      if (dialog->widget) dialog->widget->hide();
    });
  }
  wake(dialog->queue);
}

void win_destroy(DialogHandle dialog) {
  if (!dialog) return;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return;
    dialog->destroyed = true;
    dialog->timers.clear();
    seal_locked(dialog);
    drop_messages_locked(dialog);
  }
  destroy_widget(dialog);
  wake(dialog->queue);
}

void win_set_title(DialogHandle dialog, const char* text) {
  if (!dialog) return;
  std::string t = text ? text : "";
  std::shared_ptr<std::string> slot;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return;
    if (dialog->title.pending) {
      // A retitle already on its way takes this text instead.
      *dialog->title.pending = std::move(t);
      return;
    }
    slot = std::make_shared<std::string>(std::move(t));
    dialog->title.pending = slot;
  }
  gui_post([dialog, slot] {
    std::string title;
    {
      std::lock_guard lock(g_mutex);
      title = *slot;
      if (dialog->title.pending == slot) dialog->title.pending.reset();
    }
    if (dialog->widget)
      dialog->widget->setWindowTitle(qt::literal_title(qt::from_core(title.c_str())));
  });
}

void win_set_text(DialogHandle dialog, int control_id, const char* text) {
  if (!alive(dialog)) return;
  seal(dialog);
  gui_post([dialog, control_id, t = std::string(text ? text : "")] {
    if (dialog->widget) dialog->widget->set_control_text(control_id, t.c_str());
  });
}

int win_get_text(DialogHandle dialog, int control_id, char* out, int capacity) {
  if (capacity > 0 && out) out[0] = '\0';
  if (!alive(dialog)) return 0;
  std::string text = gui_call(
      [dialog, control_id] {
        return dialog->widget ? dialog->widget->control_text(control_id) : std::string();
      },
      std::string());
  return copy_text_out(text, out, capacity);
}

void win_list_add(DialogHandle dialog, int control_id, const char* text) {
  if (!alive(dialog)) return;
  seal(dialog);
  gui_post([dialog, control_id, t = std::string(text ? text : "")] {
    if (dialog->widget) dialog->widget->list_add(control_id, t.c_str());
  });
}

void win_list_select(DialogHandle dialog, int control_id, int index) {
  if (!alive(dialog)) return;
  seal(dialog);
  gui_post([dialog, control_id, index] {
    if (dialog->widget) dialog->widget->list_select(control_id, index);
  });
}

int win_list_selected(DialogHandle dialog, int control_id) {
  if (!alive(dialog)) return -1;
  return gui_call(
      [dialog, control_id] {
        return dialog->widget ? dialog->widget->list_selected(control_id) : -1;
      },
      -1);
}

void win_set_focus(DialogHandle dialog, int control_id) {
  if (!alive(dialog)) return;
  seal(dialog);
  gui_post([dialog, control_id] {
    if (dialog->widget) dialog->widget->focus_control(control_id);
  });
}

void win_progress_range(DialogHandle dialog, int control_id, std::uint16_t low,
                        std::uint16_t high) {
  if (!alive(dialog)) return;
  seal(dialog);
  gui_post([dialog, control_id, low, high] {
    if (dialog->widget) dialog->widget->progress_range(control_id, low, high);
  });
}

void win_progress_position(DialogHandle dialog, int control_id, int position) {
  if (!dialog) return;
  std::shared_ptr<int> slot;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return;
    auto it = dialog->positions.find(control_id);
    if (it != dialog->positions.end()) {
      *it->second = position;
      return;
    }
    slot = std::make_shared<int>(position);
    dialog->positions[control_id] = slot;
  }
  gui_post([dialog, control_id, slot] {
    int value;
    {
      std::lock_guard lock(g_mutex);
      value = *slot;
      auto it = dialog->positions.find(control_id);
      if (it != dialog->positions.end() && it->second == slot) dialog->positions.erase(it);
    }
    if (dialog->widget) dialog->widget->progress_position(control_id, value);
  });
}

int win_start_timer(DialogHandle dialog, int timer_id, std::uint32_t period_ms,
                    TimerCallback callback) {
  if (!dialog || !callback) return 0;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return 0;
    dialog->timers[timer_id] = callback;
  }
  // The platform's shortest timer period.
  const int period = static_cast<int>(std::clamp<std::uint32_t>(period_ms, 10u, 0x7fffffffu));
  gui_post([dialog, timer_id, period] {
    if (!dialog->widget) return;
    QTimer*& timer = dialog->qtimers[timer_id];
    if (!timer) {
      timer = new QTimer(dialog->widget);
      QObject::connect(timer, &QTimer::timeout, timer,
                       [dialog, timer_id] { timer_tick(dialog, timer_id); });
    }
    timer->start(period);
  });
  return 1;
}

void win_stop_timer(DialogHandle dialog, int timer_id) {
  if (!dialog) return;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return;
    dialog->timers.erase(timer_id);
    auto& q = dialog->queue->messages;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const Message& m) {
                             return m.dialog == dialog && m.kind == MessageKind::Timer &&
                                    m.id == timer_id;
                           }),
            q.end());
    auto& queued = dialog->ticks_queued;
    queued.erase(std::remove(queued.begin(), queued.end(), timer_id), queued.end());
  }
  gui_post([dialog, timer_id] {
    auto it = dialog->qtimers.find(timer_id);
    if (it != dialog->qtimers.end()) it->second->stop();
  });
}

void win_send_command(DialogHandle dialog, int command_id) {
  if (!dialog) return;
  if (dialog->owner == std::this_thread::get_id()) {
    // From the owner itself the procedure is called directly.
    if (alive(dialog))
      dialog->proc(dialog, DialogEvent{DialogEventKind::Command, command_id, nullptr});
    return;
  }
  auto wait = std::make_shared<SentWait>();
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return;
    dialog->queue->messages.push_back(Message{MessageKind::Sent, dialog, command_id, wait});
  }
  wake(dialog->queue);
  std::unique_lock lock(g_mutex);
  g_sent_done.wait(lock, [&] { return wait->done; });
}

void win_pump(DialogHandle dialog, bool at_most_one) {
  if (!alive(dialog)) return;
  ThreadQueue* q = my_queue();
  if (q->gui) QCoreApplication::processEvents();
  int delivered = 0;
  for (;;) {
    Message m{};
    // Commands other threads sent to any of this thread's dialogs are
    // handled as well, as a sent message is on the platform.
    if (!take(
            q, [&](const Message& x) { return x.dialog == dialog || x.kind == MessageKind::Sent; },
            &m))
      break;
    dispatch(m);
    if (m.kind != MessageKind::Sent) ++delivered;
    if ((at_most_one && delivered > 0) || !alive(dialog)) break;
  }
}

void win_message_box(DialogHandle owner, const char* text, const char* caption, BoxKind kind) {
  ThreadQueue* q = my_queue();
  struct BoxState {
    bool done = false;
  };
  auto box = std::make_shared<BoxState>();
  const QString message = qt::from_core(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QString title = qt::from_core(caption);
  gui_post([q, owner, kind, box, message, title] {
    // Task-modal: every window of the calling thread is disabled while the
    // box shows; plain: only its owner, if it has one.
    std::vector<DialogObject*> disabled;
    {
      std::lock_guard lock(g_mutex);
      for (auto& d : *g_dialogs) {
        if (d->destroyed || !d->widget) continue;
        if ((kind == BoxKind::TaskModal && d->queue == q) ||
            (kind == BoxKind::Plain && d.get() == owner))
          disabled.push_back(d.get());
      }
    }
    for (DialogObject* d : disabled) d->widget->disable_for_box();
    auto* mb = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::Ok);
    mb->setTextFormat(Qt::PlainText);
    mb->setWindowModality(Qt::NonModal);
    QObject::connect(mb, &QMessageBox::finished, mb, [mb, q, box, disabled] {
      mb->deleteLater();
      for (DialogObject* d : disabled)
        if (d->widget) d->widget->enable_after_box();
      {
        std::lock_guard lock(g_mutex);
        box->done = true;
      }
      wake(q);
    });
    mb->show();
    mb->raise();
    mb->activateWindow();
  });
  if (!g_bridge.load() && !qt::on_gui_thread()) return;
  run_queue_until([&] { return box->done; });
}

int win_screen_size(int* width, int* height) {
  QSize size = gui_call(
      [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() : QSize();
      },
      QSize());
  if (!size.isValid()) return 0;
  *width = size.width();
  *height = size.height();
  return 1;
}

int win_window_rect(DialogHandle dialog, WindowRect* rect) {
  if (!alive(dialog)) return 0;
  QRect r = gui_call(
      [dialog] { return dialog->widget ? dialog->widget->frameGeometry() : QRect(); }, QRect());
  if (!r.isValid()) return 0;
  *rect = WindowRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return 1;
}

void win_move_and_raise(DialogHandle dialog, int x, int y) {
  if (!alive(dialog)) return;
  seal(dialog);
  gui_post([dialog, x, y] {
    if (!dialog->widget) return;
    dialog->widget->move(x, y);
    dialog->widget->raise();
  });
}

}  // namespace zuv
