// The trace hook: printf-style diagnostics of every part of the program.
#pragma once

namespace zuv {

// Discarded unless a sink is installed (only tests install one); the shipped
// program never does. Any thread.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
using TraceSink = void (*)(const char* text);
void set_trace_sink(TraceSink sink);

}  // namespace zuv
