/*
 * Builds and tears down a network-namespace lab by running the ip tool through the shell. The
 * constructor names everything after a tag taken from the process ID. It creates the PC namespace,
 * then one device namespace per link joined to it by a veth pair, with addresses and multicast
 * routes. ok_ records whether every command succeeded, and the destructor deletes each namespace
 * it recorded. enter_namespace and leave_namespace switch the calling thread's network namespace
 * through setns on the /run/netns files.
 */
#include "support/netns_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/common/dotted_quad.h"

namespace zuv::test {

namespace {

bool run(const std::string& command) {
  // Output is discarded, so a failure shows only in the return value: std::system gives nonzero
  // when the command fails or the shell cannot run.
  std::string quiet = command + " >/dev/null 2>&1";
  return std::system(quiet.c_str()) == 0;
}

}  // namespace

std::string dotted_address(std::uint32_t a) { return dotted_quad(a).text; }

bool can_make_namespaces() { return ::geteuid() == 0 && run("ip netns list"); }

NetLab::NetLab(int links, int routed_links) {
  // The PID tag keeps concurrent test processes apart, e.g. PID 1234 gives "zr1234p", "zr1234d0",
  // "zr1234a0" and "zr1234b0".
  tag_ = "zr" + std::to_string(::getpid());
  pc_ = tag_ + "p";
  bool good = run("ip netns add " + pc_) && run("ip -n " + pc_ + " link set lo up");
  // The loop stops at the first failure, and the device is recorded before its commands run, so
  // the destructor also removes a half-built namespace.
  for (int i = 0; i < links && good; ++i) {
    std::string dev = tag_ + "d" + std::to_string(i);
    std::string a = tag_ + "a" + std::to_string(i);  // PC side
    std::string b = tag_ + "b" + std::to_string(i);  // device side
    devices_.push_back(dev);
    good =
        run("ip netns add " + dev) && run("ip -n " + dev + " link set lo up") &&
        run("ip -n " + pc_ + " link add " + a + " type veth peer name " + b + " netns " + dev) &&
        run("ip -n " + pc_ + " addr add " + dotted_address(pc_address(i)) + "/24 dev " + a) &&
        run("ip -n " + dev + " addr add " + dotted_address(device_address(i)) + "/24 dev " + b) &&
        run("ip -n " + pc_ + " link set " + a + " up") &&
        run("ip -n " + dev + " link set " + b + " up") &&
        run("ip -n " + dev + " route add 224.0.0.0/4 dev " + b) &&
        (i >= routed_links || run("ip -n " + pc_ + " route add 224.0.0.0/4 dev " + a + " metric " +
                                  std::to_string(10 + i)));
  }
  ok_ = good;
}

NetLab::~NetLab() {
  // Failures are ignored here, so a name that was never created is harmless.
  for (const std::string& d : devices_) run("ip netns del " + d);
  run("ip netns del " + pc_);
}

bool NetLab::add_device_address(int link, std::uint32_t address) {
  // The interface name is rebuilt as in the constructor, and link must be below the number of
  // devices.
  return run("ip -n " + devices_[link] + " addr add " + dotted_address(address) + "/24 dev " +
             tag_ + "b" + std::to_string(link));
}

int enter_namespace(const std::string& name) {
  // This is opened before setns, so it still refers to the namespace the thread came from.
  int previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  bool entered = target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
  if (target >= 0) ::close(target);
  if (!entered) {
    // On failure the thread stays where it was and the saved descriptor is not leaked.
    if (previous >= 0) ::close(previous);
    return -1;
  }
  return previous;
}

void leave_namespace(int previous) {
  // A -1 from a failed enter_namespace makes this a no-op.
  if (previous < 0) return;
  ::setns(previous, CLONE_NEWNET);
  ::close(previous);
}

}  // namespace zuv::test
