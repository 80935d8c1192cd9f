// Network-namespace labs for tests: a "PC" namespace joined by veth pairs to
// one or more "device" namespaces. Traffic stays inside the namespaces the
// lab creates; its destructor removes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuv::test {

// Whether the namespace tests can run here (root and the ip tool).
bool can_make_namespaces();

// 10.77.<link>.1 on the PC side, 10.77.<link>.2 on the device side.
inline std::uint32_t pc_address(int link) { return 0x0a4d0001u | (std::uint32_t(link) << 8); }
inline std::uint32_t device_address(int link) { return 0x0a4d0002u | (std::uint32_t(link) << 8); }

std::string dotted_address(std::uint32_t address);

class NetLab {
 public:
  // links: number of device namespaces. The multicast route 224.0.0.0/4 of
  // the PC namespace goes over link 0 only (routed_links = 1), or over every
  // link's veth when routed_links is larger. Each device namespace routes
  // 224.0.0.0/4 over its own veth.
  explicit NetLab(int links, int routed_links = 1);
  ~NetLab();
  NetLab(const NetLab&) = delete;
  NetLab& operator=(const NetLab&) = delete;

  bool ok() const { return ok_; }
  const std::string& pc_namespace() const { return pc_; }
  const std::string& device_namespace(int link) const { return devices_[link]; }

  // A further address (in the link's /24) on the device side of a link.
  bool add_device_address(int link, std::uint32_t address);

 private:
  bool ok_ = false;
  std::string tag_;
  std::string pc_;
  std::vector<std::string> devices_;
};

// Moves the calling thread (and the sockets and threads it creates after)
// into the named namespace. Returns the descriptor of the namespace it was
// in, for leave_namespace, or -1.
int enter_namespace(const std::string& name);
void leave_namespace(int previous);

}  // namespace zuv::test
