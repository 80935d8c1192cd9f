// The program's TFTP server on its own, for the benchmarks: the listener and
// the upload session on the real clock and the platform's sockets, without a
// user.
//
//   tftp_bench_server --address A.B.C.D --image FILE [--name NAME]
//
// Prints "port N" once the listener is bound and serves one read request for
// NAME (default /zuv1f.bin). Built with the windowing that keeps no screen
// (null_windowing.h), it ends when the transfer is over: status 0 when the
// last block was acknowledged, 1 when the transfer failed; the wait for the
// device and its verification, which follow in the program, are left out.
// Built with a front end that shows the dialogs (ZUV_BENCH_SHOWS_DIALOGS),
// it goes on into that wait and is ended by whoever started it.
#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/common/dotted_quad.h"
#include "core/common/text.h"
#include "core/session/session.h"
#include "core/tftp/tftp_listener.h"
#include "core/ui/catalogue.h"
#include "port/net.h"
#include "port/system.h"
#ifndef ZUV_BENCH_SHOWS_DIALOGS
#include "null_windowing.h"
#endif

using namespace zuv;

namespace {

#ifndef ZUV_BENCH_SHOWS_DIALOGS
std::uint32_t g_image_size = 0;
char g_last_title[256];

// The upload dialog's titles tell the progress: "... X/Y Bytes" at every
// acknowledged block, then "Updating ..." once the transfer is over. Only
// the last one before that is read, so the hook costs a copy per block.
void on_title(int template_id, const char* title) {
  if (template_id != kDlgUpload) return;
  if (std::strncmp(title, "Updating", 8) != 0) {
    copy_text(g_last_title, title);
    return;
  }
  std::uint32_t acknowledged = 0;
  if (const char* slash = std::strrchr(g_last_title, '/')) {
    const char* number = slash;
    while (number > g_last_title && number[-1] >= '0' && number[-1] <= '9') --number;
    acknowledged = static_cast<std::uint32_t>(std::strtoul(number, nullptr, 10));
  }
  std::printf("done %u\n", acknowledged);
  std::fflush(stdout);
  sys_exit_process(acknowledged == g_image_size ? 0 : 1);
}
#endif

int usage() {
  std::fprintf(stderr, "usage: tftp_bench_server --address A.B.C.D --image FILE [--name NAME]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address_text, image_path, name = "/zuv1f.bin";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--address")
      address_text = argv[i + 1];
    else if (option == "--image")
      image_path = argv[i + 1];
    else if (option == "--name")
      name = argv[i + 1];
    else
      return usage();
  }
  std::uint32_t address = 0;
  if (image_path.empty() || parse_dotted_quad(address_text.c_str(), &address) != 0) return usage();
  std::ifstream in(image_path, std::ios::binary | std::ios::ate);
  static std::vector<std::uint8_t> image(
      static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (image.empty() || !in) return usage();

  net_startup();
  reset_session_for_test();
  g_session.image.bytes = image.data();
  g_session.image.size = static_cast<std::uint32_t>(image.size());
  copy_text(g_session.transfer_file_name, name.c_str());
  copy_text(g_session.device_label, "bench");
#ifndef ZUV_BENCH_SHOWS_DIALOGS
  g_image_size = g_session.image.size;
  null_windowing_set_title_hook(on_title);
#endif

  std::uint16_t port = start_tftp_listener(address, nullptr);
  std::printf("port %u\n", static_cast<unsigned>(port));
  std::fflush(stdout);
  // The listener thread ends the process.
  for (;;) sys_sleep_ms(1000);
}
