#include "core/session/session.h"

#include <cstring>

namespace zuv {

UpgradeSession g_session;

namespace {

std::uint32_t g_random_state = 1;

}  // namespace

void reset_session_for_test() { std::memset(&g_session, 0, sizeof g_session); }

// The classic 15-bit linear congruential generator; one per process.
void random_seed(std::uint32_t seed) { g_random_state = seed; }

int random_draw() {
  g_random_state = g_random_state * 214013u + 2531011u;
  return static_cast<int>((g_random_state >> 16) & 0x7fff);
}

}  // namespace zuv
