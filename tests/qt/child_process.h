// Programs the Qt program tests start: a child with exactly the environment
// given (its output into a file), its bounded wait, and an X server (Xvfb) on
// a free display.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zuv::test {

struct Child {
  pid_t pid = -1;
  std::string output_path;  // its stdout and stderr
};

// Starts args[0] (a path) with exactly the environment given.
Child start_child(const std::vector<std::string>& args, const std::vector<std::string>& env);

// The exit status, or -1 when it has not ended within the time (it is then
// killed), or -2 when it ended by a signal.
int wait_exit(const Child& c, std::chrono::milliseconds limit);

// Ends a child by its PID (SIGTERM, then SIGKILL after a while), removes its
// output file.
void stop_child(Child& c);

std::string read_file(const std::string& path);

// Xvfb on a display no other server uses, started without server resets
// (without them the server resets whenever its last client leaves, and a
// program connecting meanwhile is refused). display is "" when it did not
// start.
struct XServer {
  Child process;
  std::string display;  // ":N"
};
XServer start_x_server(const std::vector<std::string>& env);

}  // namespace zuv::test
