// The scaled clock of the whole runs, paced by the transfer: for a program on
// the scaled clock (platform/scaled) against the simulated device.
#pragma once

namespace zuv::test {

// The scaled clock runs `before` times real time until the image transfer
// begins, at real time during the transfer (so that the peer's scheduling
// cannot time it out), and `after` times real time from its end, with the
// ticks of every wait kept.
void use_transfer_clock(double before, double after);

}  // namespace zuv::test
