// Makes thread creation fail in the calling process, for tests of what the
// program does when the system gives it no thread. Meant for a scenario child
// (support/scenario.h): it cannot be undone.
#pragma once

namespace zuv::test {

// From now on every new thread (and process) of this process fails to start
// with EAGAIN. Returns false when this system cannot do it (then nothing has
// changed and the caller should skip).
bool deny_new_threads();

}  // namespace zuv::test
