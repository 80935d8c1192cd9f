// What the calls of one transferred block cost the Windows program where it
// runs (under Wine for bench/tftp-wine-vs-linux), each timed alone over many
// calls: a caption repaint and a progress bar repaint of the shown upload
// dialog, a pump of its empty queue, a receive that finds no datagram, a
// readability check that does not wait, and one with a 100 us limit.
//
//   win32_call_costs [--calls N]
//
// Prints one line: "per call: caption X us, bar X us, ..."
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ui/catalogue.h"
#include "frontend/win32/win32_frontend.h"
#include "port/net.h"
#include "port/system.h"
#include "port/windowing.h"

using namespace zuv;

namespace {

ProcResult quiet_proc(DialogHandle, const DialogEvent&) { return ProcResult::Handled; }

double now_us() { return static_cast<double>(sys_clock_us()); }

template <class F>
double per_call_us(int calls, F&& call) {
  const double start = now_us();
  for (int i = 0; i < calls; ++i) call(i);
  return (now_us() - start) / calls;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 2000;
  if (argc == 3 && std::strcmp(argv[1], "--calls") == 0) calls = std::max(10, std::atoi(argv[2]));
  DialogHandle dialog = win_create_modeless(nullptr, kDlgUpload, quiet_proc, nullptr);
  HWND window = win32::dialog_window(dialog);
  HWND bar = window ? ::GetDlgItem(window, kIdProgress) : nullptr;
  if (!bar) {
    std::fprintf(stderr, "win32_call_costs: no upload dialog\n");
    return 1;
  }
  win_show(dialog);
  ::SendMessageW(bar, PBM_SETRANGE32, 0, calls);
  for (int i = 0; i < 50; ++i) {  // shown and painted before the timing
    win_pump(dialog, false);
    ::Sleep(10);
  }

  const double caption = per_call_us(calls, [&](int i) {
    const std::wstring title =
        L"Uploading Firmware to ZUV@bench " + std::to_wstring(i * 512) + L"/3145728 Bytes";
    ::SetWindowTextW(window, title.c_str());
  });
  const double position = per_call_us(
      calls, [&](int i) { ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(i), 0); });
  win_pump(dialog, false);
  const double pump = per_call_us(calls, [&](int) { win_pump(dialog, true); });

  net_startup();
  NetSocket socket = net_open_udp();
  if (socket == kNoSocket || net_bind(socket, 0x7f000001u, 0) != 0 ||
      net_set_nonblocking(socket) != 0) {
    std::fprintf(stderr, "win32_call_costs: no UDP socket\n");
    return 1;
  }
  unsigned char buffer[600];
  const double receive = per_call_us(calls, [&](int) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    int real_length = 0;
    net_recv_from(socket, buffer, sizeof buffer, &address, &port, &real_length);
  });
  const double check = per_call_us(calls, [&](int) { sys_wait_readable(socket, 0); });
  const double wait_100us = per_call_us(calls / 10, [&](int) { sys_wait_readable(socket, 100); });
  net_close(socket);

  std::printf(
      "per call: caption %.1f us, bar %.1f us, empty pump %.1f us, receive without "
      "datagram %.1f us, readability check %.1f us, readability wait of 100 us %.1f us\n",
      caption, position, pump, receive, check, wait_100us);
  std::fflush(stdout);
  win_destroy(dialog);
  return 0;
}
