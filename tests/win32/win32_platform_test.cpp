// The Windows platform under Wine: the embedded image and icons as
// resources, Winsock, threads, the clock, and the process end. Some cases run
// this program again as a child process (--child NAME) to watch it end.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "core/wizard/startup.h"
#include "frontend/win32/win32_frontend.h"
#include "port/net.h"
#include "port/system.h"
#include "win32_test_support.h"

namespace zuv::win32::test {
namespace {

// The loopback address in host byte order, the order the net_* calls take. The raw Winsock
// listener below converts it with htonl.
constexpr std::uint32_t kLoopback = 0x7f000001;

// ---------------------------------------------------------------------------
// Resources.

std::vector<std::uint8_t> read_image_file() {
  // An unset or empty variable gives an empty path, so the test gets an empty vector instead of
  // opening nothing.
  const std::wstring path = wine_path(std::getenv("ZUV_IMAGE_FILE"));
  if (path.empty()) return {};
  std::ifstream in(path.c_str(), std::ios::binary);
  // Reads the whole file up to end of stream. A file that fails to open also gives an empty
  // vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(EmbeddedImage, IsTheCustomResourceReadInPlace) {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  // Returns 1 and fills pointer and size when a resource of this custom type and id exists.
  ASSERT_EQ(sys_find_resource("ZUV_FIRMWARE", 112, &data, &size), 1);
  // Inside the executable's own mapped image: the resource section, not a copy.
  auto* module = reinterpret_cast<const std::uint8_t*>(::GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  // e_lfanew is the offset of the NT headers, whose data directory gives the resource section's
  // RVA and size.
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(module + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& rsrc =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
  // The data must lie wholly within the mapped resource section, which shows it points into the
  // image rather than at a copy.
  EXPECT_GE(data, module + rsrc.VirtualAddress);
  EXPECT_LE(data + size, module + rsrc.VirtualAddress + rsrc.Size);
  const std::uint8_t* again = nullptr;
  std::uint32_t size_again = 0;
  ASSERT_EQ(sys_find_resource("ZUV_FIRMWARE", 112, &again, &size_again), 1);
  // A second lookup returns the same pointer, so nothing is allocated per call.
  EXPECT_EQ(again, data);
  EXPECT_EQ(size_again, size);

  const std::vector<std::uint8_t> file = read_image_file();
  ASSERT_FALSE(file.empty()) << "ZUV_IMAGE_FILE names the embedded image";
  ASSERT_EQ(size, file.size());
  // The sizes were checked first, so memcmp never reads past either buffer.
  EXPECT_EQ(std::memcmp(data, file.data(), size), 0);

  // The core takes it from there, in place.
  reset_session_for_test();
  // After the reset, the session's image must be the resource bytes themselves, with the same
  // pointer and size. Identification then gives the version text and product name checked below.
  load_firmware_image();
  identify_product();
  EXPECT_EQ(g_session.image.bytes, data);
  EXPECT_EQ(g_session.image.size, size);
  EXPECT_STREQ(image_version_text(), "4.1.2.7-sample");
  EXPECT_STREQ(g_session.product_display_name, "ZUV-4000/4100");
}

TEST(EmbeddedImage, OtherTypesAndIdsAreNotFound) {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  // A wrong id under the right type and the right id under a wrong type both give 0, so the lookup
  // matches on both.
  EXPECT_EQ(sys_find_resource("ZUV_FIRMWARE", 113, &data, &size), 0);
  EXPECT_EQ(sys_find_resource("ZUV_IMAGE", 112, &data, &size), 0);
}

// Collects only integer ids into the vector passed through the LONG_PTR, skipping string names.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK collect_name(HMODULE, LPCSTR, LPSTR name, LONG_PTR out) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<int>*>(out)->push_back(
        static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  return TRUE;
}

TEST(Icons, AreTheCataloguePicturesWith106First) {
  std::vector<int> groups;
  ::EnumResourceNamesA(nullptr, RT_GROUP_ICON, collect_name, reinterpret_cast<LONG_PTR>(&groups));
  // The first icon group is the one a desktop shows for the executable.
  EXPECT_EQ(groups, (std::vector<int>{kIconAdapter, kIconPhone}));
  for (int id : {kIconAdapter, kIconPhone}) {
    SCOPED_TRACE("icon " + std::to_string(id));
    // The catalogue picture is the reference each loaded pixel is checked against.
    const IconPicture* picture = find_icon(id);
    ASSERT_NE(picture, nullptr);
    // Loaded at 32x32 so the bitmaps line up with the pictures' 32 rows and columns.
    HICON icon = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 32;
    bi.bmiHeader.biHeight = -32;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> colour(32 * 32);
    std::vector<std::uint32_t> mask(32 * 32);
    HDC dc = ::GetDC(nullptr);
    EXPECT_EQ(::GetDIBits(dc, info.hbmColor, 0, 32, colour.data(), &bi, DIB_RGB_COLORS), 32);
    // The first GetDIBits call may have written into the header, so the height is set again to
    // read the mask top-down as well.
    bi.bmiHeader.biHeight = -32;
    EXPECT_EQ(::GetDIBits(dc, info.hbmMask, 0, 32, mask.data(), &bi, DIB_RGB_COLORS), 32);
    ::ReleaseDC(nullptr, dc);
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // A negative index marks a transparent picture cell; otherwise it indexes kIconPalette.
        const int index = icon_palette_index(picture->rows[y][x]);
        const std::size_t at = static_cast<std::size_t>(y * 32 + x);
        // Any RGB bit set in the AND mask means see-through. The top byte is ignored in both
        // bitmaps.
        const bool see_through = (mask[at] & 0xffffff) != 0;
        if (see_through != (index < 0))
          ++wrong;
        else if (index >= 0 && (colour[at] & 0xffffff) != kIconPalette[index])
          ++wrong;
      }
    }
    // Counting instead of asserting per pixel turns a bad icon into one failure, not 1024.
    EXPECT_EQ(wrong, 0);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
}

// ---------------------------------------------------------------------------
// Winsock.

class Net : public ::testing::Test {
 protected:
  // Every Net test needs net_startup to return 0 before any socket call.
  void SetUp() override { ASSERT_EQ(net_startup(), 0); }

  // A UDP socket bound to a port of its own on the loopback address.
  NetSocket bound_udp(std::uint16_t* port) {
    NetSocket s = net_open_udp();
    EXPECT_NE(s, kNoSocket);
    // Port 0 lets the system pick a free port, which net_local_endpoint then reports.
    EXPECT_EQ(net_bind(s, kLoopback, 0), 0);
    std::uint32_t address = 0;
    EXPECT_EQ(net_local_endpoint(s, &address, port), 0);
    EXPECT_EQ(address, kLoopback);
    return s;
  }
};

TEST_F(Net, DatagramsComeWholeWithTheirRealLength) {
  std::uint16_t receiver_port = 0;
  std::uint16_t sender_port = 0;
  NetSocket receiver = bound_udp(&receiver_port);
  NetSocket sender = bound_udp(&sender_port);
  std::vector<std::uint8_t> big(2000);
  // i*7 truncated to a byte gives 0, 7, 14, ..., and at i=37 the value 259 wraps to 3. A shifted
  // or partial copy of the first 100 bytes fails the memcmp.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(net_send_to(sender, big.data(), 2000, kLoopback, receiver_port), 2000);
  // A zero-length datagram, to check that it arrives as a message of its own.
  ASSERT_EQ(net_send_to(sender, "", 0, kLoopback, receiver_port), 0);
  ASSERT_EQ(net_send_to(sender, "abc", 3, kLoopback, receiver_port), 3);

  struct Got {
    int stored;
    // stored is the return of net_recv_from (bytes copied); length is the datagram's full size
    // from the out parameter.
    int length;
    std::uint32_t source;
    std::uint16_t port;
  };
  std::vector<Got> got;
  std::uint8_t buffer[100];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(sys_wait_readable(receiver, 5000000), 1);
    Got g{};
    g.stored = net_recv_from(receiver, buffer, sizeof buffer, &g.source, &g.port, &g.length);
    got.push_back(g);
    // The checks assume the three datagrams arrive in the order sent.
    if (i == 0) {
      // Only the first 100 bytes fit the buffer, so only those are compared.
      EXPECT_EQ(std::memcmp(buffer, big.data(), sizeof buffer), 0);
    } else if (i == 2) {
      EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
    }
  }
  // Longer than the buffer: cut, with its real length; consumed whole.
  EXPECT_EQ(got[0].stored, 100);
  EXPECT_EQ(got[0].length, 2000);
  // The empty datagram is received with 0 stored and length 0. It comes second, so nothing of the
  // 2000-byte one was left over.
  EXPECT_EQ(got[1].stored, 0);
  EXPECT_EQ(got[1].length, 0);
  EXPECT_EQ(got[2].stored, 3);
  EXPECT_EQ(got[2].length, 3);
  // Every datagram reports the sender's loopback address and bound port.
  for (const Got& g : got) {
    EXPECT_EQ(g.source, kLoopback);
    EXPECT_EQ(g.port, sender_port);
  }
  net_close(sender);
  net_close(receiver);
}

// Windows reports the "port unreachable" answer to an earlier send as an
// error of the next receive (WSAECONNRESET); a socket of the net port never
// shows it, blocking or not.
TEST_F(Net, ASendToAClosedPortDoesNotSpoilLaterReceives) {
  std::uint16_t closed_port = 0;
  NetSocket gone = bound_udp(&closed_port);
  // Binding and then closing gives a port known to have no socket on it.
  net_close(gone);
  // Each mode gets fresh sockets, so the first pass cannot affect the second.
  for (bool nonblocking : {true, false}) {
    SCOPED_TRACE(nonblocking ? "non-blocking" : "blocking");
    std::uint16_t port = 0;
    std::uint16_t peer_port = 0;
    NetSocket s = bound_udp(&port);
    NetSocket peer = bound_udp(&peer_port);
    if (nonblocking) {
      ASSERT_EQ(net_set_nonblocking(s), 0);
    }
    ASSERT_EQ(net_send_to(s, "x", 1, kLoopback, closed_port), 1);
    ::Sleep(50);
    std::uint8_t buffer[16];
    std::uint32_t source = 0;
    std::uint16_t source_port = 0;
    int length = -1;
    if (nonblocking) {
      // With nothing queued, the non-blocking receive gives -1 with WSAEWOULDBLOCK, not a reset
      // error.
      EXPECT_EQ(net_recv_from(s, buffer, sizeof buffer, &source, &source_port, &length), -1);
      EXPECT_EQ(net_last_error(), WSAEWOULDBLOCK);
    }
    ASSERT_EQ(net_send_to(peer, "reply", 5, kLoopback, port), 5);
    ASSERT_EQ(sys_wait_readable(s, 5000000), 1);
    // The peer's real reply then arrives whole: 5 bytes from the peer's port.
    EXPECT_EQ(net_recv_from(s, buffer, sizeof buffer, &source, &source_port, &length), 5);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(source_port, peer_port);
    net_close(peer);
    net_close(s);
  }
}

TEST_F(Net, FailuresGiveWinsocksErrorCodes) {
  std::uint16_t port = 0;
  NetSocket first = bound_udp(&port);
  NetSocket second = net_open_udp();
  // A second bind to the first socket's port fails with -1. net_last_error gives the raw Winsock
  // code.
  EXPECT_EQ(net_bind(second, kLoopback, port), -1);
  EXPECT_EQ(net_last_error(), WSAEADDRINUSE);
  net_close(second);
  net_close(first);

  // Nothing listens on a port that was just let go.
  NetSocket probe = net_open_tcp();
  ASSERT_EQ(net_bind(probe, kLoopback, 0), 0);
  std::uint16_t free_port = 0;
  // Only the port is wanted, so the address out parameter is null.
  net_local_endpoint(probe, nullptr, &free_port);
  net_close(probe);
  NetSocket tcp = net_open_tcp();
  // The port was bound a moment ago but never listened on, so the connect is refused.
  EXPECT_EQ(net_connect(tcp, kLoopback, free_port), -1);
  EXPECT_EQ(net_last_error(), WSAECONNREFUSED);
  net_close(tcp);

  // A group address the join rejects. Any nonzero error is accepted here, not one particular code.
  EXPECT_EQ(net_join_group(net_open_udp(), 0x01020304, kLoopback), -1);
  EXPECT_NE(net_last_error(), 0);
}

TEST_F(Net, TcpRequestAndAnswerFromAChosenLocalPort) {
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(kLoopback);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  int len = sizeof sa;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  // getsockname reads back the port the system chose for port 0.
  const std::uint16_t server_port = ntohs(sa.sin_port);

  NetSocket client = net_open_tcp();
  bool bound = false;
  std::uint16_t local_port = 23456;
  // Tries ports 23456 to 23555 and stops after the first bind that succeeds.
  for (; local_port < 23556 && !bound; ++local_port)
    bound = net_bind(client, kLoopback, local_port) == 0;
  ASSERT_TRUE(bound);
  ASSERT_EQ(net_connect(client, kLoopback, server_port), 0);
  SOCKET served = ::accept(listener, nullptr, nullptr);
  ASSERT_NE(served, INVALID_SOCKET);
  // 18 bytes: the 16-byte request line plus the 2-byte empty line.
  EXPECT_EQ(net_send(client, "GET / HTTP/1.1\r\n\r\n", 18), 18);
  char request[64] = {};
  EXPECT_EQ(::recv(served, request, sizeof request, 0), 18);
  ::send(served, "HTTP/1.1 200 OK\r\n", 17, 0);
  ::closesocket(served);
  char answer[64] = {};
  int total = 0;
  // Reads until net_recv returns 0 (the server closed) or fails. One byte is held back so the
  // answer stays NUL-terminated; the first read asks for 64-0-1=63.
  for (int n;
       (n = net_recv(client, answer + total, static_cast<int>(sizeof answer) - total - 1)) > 0;)
    total += n;
  EXPECT_EQ(std::string(answer, static_cast<std::size_t>(total)), "HTTP/1.1 200 OK\r\n");
  // Shutting down the receive side still returns 0 after the peer has closed.
  EXPECT_EQ(net_shutdown_receive(client), 0);
  net_close(client);
  ::closesocket(listener);
}

TEST_F(Net, HostNameIsCutAtItsCapacityAndInterfacesLeaveLoopbackOut) {
  char full[256] = {};
  ASSERT_EQ(net_host_name(full, sizeof full), 0);
  const std::size_t length = std::strlen(full);
  ASSERT_GT(length, 0u);
  // One character short of the whole name.
  char cut[256];
  // Filled with 'x' so a terminator that was not written shows up as trailing x's.
  std::memset(cut, 'x', sizeof cut);
  // A capacity equal to the name's length leaves no room for the terminator. For an 8-letter name,
  // size 8 gives its first 7 letters and a NUL.
  ASSERT_EQ(net_host_name(cut, static_cast<int>(length)), 0);
  EXPECT_EQ(std::string(cut), std::string(full, length - 1));

  std::uint32_t addresses[8] = {};
  int n = net_interface_ipv4(addresses, 8);
  ASSERT_GE(n, 0);
  // The top byte of a host-order address is its first octet; 127 marks loopback.
  for (int i = 0; i < n; ++i) EXPECT_NE(addresses[i] >> 24, 127u);
  if (const char* pc = std::getenv("ZUV_WINE_PC_ADDRESS"); pc && *pc) {
    // In the test's own network namespace: its one link.
    std::uint32_t want = ntohl(::inet_addr(pc));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(addresses[0], want);
    NetSocket s = net_open_udp();
    // Address 0 binds every interface before the group is joined on the given one.
    ASSERT_EQ(net_bind(s, 0, 4811), 0);
    EXPECT_EQ(net_join_group(s, 0xea04080a, want), 0);  // 234.4.8.10
    EXPECT_EQ(net_set_multicast_interface(s, want), 0);
    net_close(s);
  }
}

TEST_F(Net, WaitReadableTellsDataTimeOutAndABadSocket) {
  std::uint16_t port = 0;
  NetSocket s = bound_udp(&port);
  // With nothing queued, the wait ends with 0.
  EXPECT_EQ(sys_wait_readable(s, 20000), 0);
  // The socket sends to its own port, so the datagram comes back to it.
  ASSERT_EQ(net_send_to(s, "x", 1, kLoopback, port), 1);
  EXPECT_EQ(sys_wait_readable(s, 5000000), 1);
  net_close(s);
  // Once closed, the socket is no longer valid and the wait returns -1.
  EXPECT_EQ(sys_wait_readable(s, 20000), -1);
}

// ---------------------------------------------------------------------------
// Threads, clock, process end.

TEST(Threads, ResultOnceEndedAndAHandleLetGoEarly) {
  // Static so the lambda, which captures nothing, can still reach it.
  static std::atomic<bool> go{false};
  SysThread* t = sys_thread_start(
      [](void* arg) {
        while (!go.load()) ::Sleep(1);
        return *static_cast<int*>(arg) + 1;
      },
      new int(41));
  ASSERT_NE(t, nullptr);
  // While go is false the thread cannot end, so ended is 0 and the result reads 0.
  EXPECT_EQ(sys_thread_ended(t), 0);
  EXPECT_EQ(sys_thread_result(t), 0);
  go.store(true);
  ASSERT_TRUE(wait_until([&] { return sys_thread_ended(t) == 1; }, 5000));
  // The thread read 41 through its argument and returned 41+1.
  EXPECT_EQ(sys_thread_result(t), 42);
  sys_thread_release(t);

  static std::atomic<int> ran{0};
  SysThread* early = sys_thread_start(
      [](void*) {
        ::Sleep(50);
        ran.store(1);
        return 0;
      },
      nullptr);
  // Released while the thread still sleeps. The thread must still run to the end, which ran
  // turning 1 shows.
  sys_thread_release(early);
  EXPECT_TRUE(wait_until([] { return ran.load() == 1; }, 5000));
}

TEST(Clock, MillisecondsAreTheTickCountAndMicrosecondsKeepTheSameLine) {
  const DWORD before = ::GetTickCount();
  const std::uint32_t ms = sys_clock_ms();
  const DWORD after = ::GetTickCount();
  // Unsigned differences place ms within [before, after] even across the 32-bit wrap of the tick
  // count.
  EXPECT_LE(static_cast<std::uint32_t>(ms - before), static_cast<std::uint32_t>(after - before));
  // The microseconds start on the tick count's line; the two clocks may
  // drift apart a little, never by seconds.
  const std::int64_t gap = static_cast<std::int64_t>(sys_clock_us() / 1000u) -
                           static_cast<std::int64_t>(::GetTickCount64());
  // The gap must stay under 1000 ms either way.
  EXPECT_LT(gap < 0 ? -gap : gap, 1000);
  const std::uint64_t start_us = sys_clock_us();
  const std::uint32_t start_ms = sys_clock_ms();
  sys_sleep_ms(30);
  EXPECT_GE(sys_clock_us() - start_us, 29000u);
  // Microseconds must advance at least 29000 for a 30 ms sleep. Milliseconds need only 16,
  // allowing for the tick count's coarse steps.
  EXPECT_GE(sys_clock_ms() - start_ms, 16u);
}

// Runs this program as a child with --child NAME; its exit status, or -1.
int run_child(const char* name, const std::function<void(DWORD)>& while_running = nullptr) {
  wchar_t exe[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // The path is quoted so spaces survive. The result gives the child argc 3, as main expects.
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --child " + widen(name);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so the mutable buffer of a std::wstring is
  // passed.
  if (!::CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
    return -1;
  // Called with the child's process id while it still runs, before the wait, so the callback can
  // act on its windows.
  if (while_running) while_running(pi.dwProcessId);
  int status = -1;
  // Waits up to 30 s. On time-out the child is terminated and -1 is returned.
  if (::WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    status = static_cast<int>(code);
  } else {
    ::TerminateProcess(pi.hProcess, 99);
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return status;
}

TEST(ProcessEnd, FromASecondThreadEndsEveryThreadWithTheStatus) {
  // The child's main thread would return 99 after 30 s, so status 3 shows sys_exit_process on the
  // other thread ended the whole process.
  EXPECT_EQ(run_child("exit-from-thread"), 3);
}

TEST(Startup, WinsockFailureShowsItsBoxAloneAndEndsWithStatusZero) {
  std::wstring caption;
  std::wstring text;
  int dialogs = -1;
  int status = run_child("winsock-failure", [&](DWORD child) {
    HWND box = nullptr;
    // Polls up to 20 s for a message box owned by the child.
    wait_until(
        [&] {
          std::vector<HWND> boxes = message_boxes(child);
          box = boxes.empty() ? nullptr : boxes.front();
          return box != nullptr;
        },
        20000);
    // With no box, the callback returns, and the child runs until the 30 s wait ends.
    if (!box) return;
    caption = text_of(box);
    text = box_text(box);
    // Counts the child's visible template dialogs; it must be 0 beside the box.
    dialogs = static_cast<int>(dialogs_of(child).size());
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(caption, L"ZUV Firwmare Upgrade Error");
  EXPECT_EQ(text, L"Upgrade Failed: Winsock init error");
  EXPECT_EQ(dialogs, 0);
  // After OK is clicked, the process ends with status 0.
  EXPECT_EQ(status, 0);
}

int child_main(const std::string& name) {
  if (name == "exit-from-thread") {
    sys_thread_start(
        [](void*) -> int {
          ::Sleep(100);
          sys_exit_process(3);
        },
        nullptr);
    ::Sleep(30000);
    // Reached only if the other thread's exit failed to end the process. 99, 98 and 97 each tell
    // which path a child returned through.
    return 99;
  }
  if (name == "winsock-failure") {
    // The first entry returns WSASYSNOTREADY in place of starting Winsock; the others are the real
    // net functions.
    static const StartupSource failing = {[] { return static_cast<int>(WSASYSNOTREADY); },
                                          net_host_name, net_lookup_ipv4, net_interface_ipv4};
    set_startup_source(&failing);
    init_session();  // ends the process after the box
    return 98;
  }
  return 97;
}

}  // namespace
}  // namespace zuv::win32::test

int main(int argc, char** argv) {
  // Exactly "--child NAME" selects child mode. Any other command line goes to GoogleTest, which
  // takes its own flags.
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
    return zuv::win32::test::child_main(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
