/*
 * Formats each trace call and passes it to a sink held atomically, so any thread may install one
 * or call it.
 */
#include "core/ui/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace zuv {

namespace {
std::atomic<TraceSink> g_trace_sink{nullptr};
}  // namespace

void set_trace_sink(TraceSink sink) { g_trace_sink.store(sink); }

void trace(const char* format, ...) {
  TraceSink sink = g_trace_sink.load();
  if (!sink) return;
  char text[2048];
  std::va_list args;
  va_start(args, format);
  // Output longer than 2047 bytes is cut short.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink(text);
}

}  // namespace zuv
