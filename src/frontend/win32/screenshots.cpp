// zuv-screenshots.exe DIR: opens every dialog of the catalogue, filled with
// the texts a run shows, and a failure box, and saves each as it shows on the
// screen to a PNG file in DIR (scripts/screenshots runs it under Wine). DIR
// may be a Linux path when run under Wine.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/catalogue.h"
#include "core/ui/failure.h"
#include "frontend/samples/dialog_samples.h"
#include "frontend/win32/win32_frontend.h"
#include "port/windowing.h"

namespace {

using namespace zuv;

// Lets the dialog paint everything before it is taken.
void settle(DialogHandle d) {
  // Twenty rounds of handling the dialog's waiting messages, each followed by a 10 ms pause, give
  // it about 200 ms to paint. The capture copies screen pixels, so anything not yet painted would
  // be missing from the file.
  for (int i = 0; i < 20; ++i) {
    win_pump(d, false);
    ::Sleep(10);
  }
}

// PNG with uncompressed ("stored") deflate blocks: no compression library
// needed for a few small pictures.
class PngWriter {
 public:
  // Expects rgb_rows to hold height rows of width*3 bytes, top row first, red, green, blue per
  // pixel. Writes the signature, an IHDR chunk, one IDAT chunk holding the whole zlib stream, and
  // an empty IEND chunk.
  static std::vector<unsigned char> encode(int width, int height,
                                           const std::vector<unsigned char>& rgb_rows) {
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    chunk(out, "IHDR", header);
    // zlib stream of stored blocks over the filtered rows (filter 0 each).
    std::vector<unsigned char> raw;
    // Each row gets a leading filter byte of 0, so a 300-pixel-wide picture gives 901 raw bytes
    // per row.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
      raw.push_back(0);
      raw.insert(raw.end(), rgb_rows.begin() + static_cast<std::ptrdiff_t>(row * y),
                 rgb_rows.begin() + static_cast<std::ptrdiff_t>(row * (y + 1)));
    }
    // The zlib header comes first, then the stored deflate blocks, then the Adler-32 of the raw
    // bytes.
    std::vector<unsigned char> z = {0x78, 0x01};
    std::size_t at = 0;
    // A stored block holds at most 65535 bytes. For example, 100000 raw bytes give blocks of 65535
    // and 34465, and only the second is marked final. The do-while writes one empty final block
    // even when raw is empty, so the stream is still complete.
    do {
      const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
      // The block header byte: 1 sets the final-block bit with the stored type, 0 means more
      // blocks follow.
      z.push_back(at + n == raw.size() ? 1 : 0);
      // LEN and then its one's complement NLEN, both little-endian, unlike the big-endian PNG
      // fields.
      z.push_back(static_cast<unsigned char>(n & 0xff));
      z.push_back(static_cast<unsigned char>(n >> 8));
      z.push_back(static_cast<unsigned char>(~n & 0xff));
      z.push_back(static_cast<unsigned char>((~n >> 8) & 0xff));
      z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    } while (at < raw.size());
    // The Adler-32 is taken over the uncompressed bytes, not the block headers, and is written
    // big-endian after the last block.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char c : raw) {
      a = (a + c) % 65521;
      b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
  }

 private:
  // Writes most significant byte first, the order PNG uses for chunk lengths and CRCs.
  static void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<unsigned char>(v >> shift));
  }
  // Bitwise CRC-32, one bit per step; the caller supplies the start value and does the final
  // inversion.
  static std::uint32_t crc(const unsigned char* data, std::size_t n, std::uint32_t c) {
    for (std::size_t i = 0; i < n; ++i) {
      c ^= data[i];
      // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
      // XORed in only then.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c;
  }
  // The length counts only the data. The CRC covers the four type bytes plus the data, which is
  // why start is taken after the length.
  static void chunk(std::vector<unsigned char>& out, const char* type,
                    const std::vector<unsigned char>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc(out.data() + start, out.size() - start, 0xffffffffu) ^ 0xffffffffu);
  }
};

// Saves the window's area of the screen as a PNG file.
bool save(HWND window, const std::wstring& path) {
  // Copies the window's rectangle, frame and caption included, straight from the screen, so
  // anything covering the window at that moment is captured too.
  RECT r{};
  if (!::GetWindowRect(window, &r)) return false;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  // The bitmap is selected only for the BitBlt and deselected before GetDIBits reads it.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  ::SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = -height;  // top-down
  info.biPlanes = 1;
  // At 32 bits per pixel each row is exactly width*4 bytes with no row padding, matching the
  // buffer size below.
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  std::vector<unsigned char> bgra(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height) * 4);
  const int rows = ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bgra.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  // GetDIBits returns the number of rows it copied. A short count means the buffer is incomplete,
  // so nothing is written; the GDI objects are already released by this point.
  if (rows != height) return false;
  std::vector<unsigned char> rgb;
  rgb.reserve(bgra.size() / 4 * 3);
  // GDI gives blue, green, red and an unused byte per pixel; this loop reorders to red, green,
  // blue and drops the fourth byte.
  for (std::size_t i = 0; i < bgra.size(); i += 4)
    rgb.insert(rgb.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
  const std::vector<unsigned char> png = PngWriter::encode(width, height, rgb);
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // A failing fclose also counts, since buffered data may reach the file only then.
  return std::fclose(f) == 0 && ok;
}

// Carries the match out of EnumThreadWindows; box stays nullptr until a window matches.
struct BoxSearch {
  DWORD thread;
  HWND box;
};

// Matches a visible window of the system dialog class that has no template id, that is, a dialog
// that is none of the catalogue's. Returning FALSE stops the enumeration at the first match.
BOOL CALLBACK find_box(HWND hwnd, LPARAM p) {
  auto* s = reinterpret_cast<BoxSearch*>(p);
  char name[16] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  if (::IsWindowVisible(hwnd) && std::string(name) == "#32770" &&
      win32::template_id_of(hwnd) == 0) {
    s->box = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Exit status is 2 for bad arguments, 1 when any picture could not be taken, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zuv-screenshots DIR\n");
    return 2;
  }
  std::wstring dir = argv[1];
  // For example, /tmp/shots becomes Z:/tmp/shots and then, after the loop below, Z:\tmp\shots.
  if (!dir.empty() && dir[0] == L'/') dir = L"Z:" + dir;  // a Linux path under Wine
  for (wchar_t& c : dir)
    if (c == L'/') c = L'\\';
  ::CreateDirectoryW(dir.c_str(), nullptr);
  int failures = 0;
  samples::prepare_session();

  // Each sample is opened, settled, saved as id-name.png and destroyed before the next one opens.
  for (const samples::Sample& s : samples::dialog_samples()) {
    DialogHandle d = samples::open_sample(s.id);
    settle(d);
    const std::wstring path =
        dir + L"\\" + std::to_wstring(s.id) + L"-" + win32::widen(s.name) + L".png";
    if (save(win32::dialog_window(d), path)) {
      std::printf("%s\n", win32::narrow(path.c_str()).c_str());
    } else {
      std::fprintf(stderr, "could not take dialog %d\n", s.id);
      ++failures;
    }
    win_destroy(d);
  }

  // The failure box: a second thread takes it and presses OK.
  const DWORD main_thread = ::GetCurrentThreadId();
  std::atomic<bool> taken{false};
  std::thread taker([&] {
    BoxSearch search{main_thread, nullptr};
    // Polls up to 500 times, 10 ms apart (about 5 s), for the box among the main thread's windows.
    for (int i = 0; i < 500 && !search.box; ++i) {
      ::Sleep(10);
      ::EnumThreadWindows(main_thread, find_box, reinterpret_cast<LPARAM>(&search));
    }
    if (!search.box) return;
    ::Sleep(200);
    const std::wstring path = dir + L"\\box-failure.png";
    // Whether or not the save worked, OK is clicked through a posted message, so the box closes
    // and report_failure can return on the main thread.
    if (save(search.box, path)) {
      std::printf("%s\n", win32::narrow(path.c_str()).c_str());
      taken.store(true);
    }
    ::PostMessageW(::GetDlgItem(search.box, IDOK), BM_CLICK, 0, 0);
  });
  // Blocks on the main thread while the box is up; it returns once the taker has closed the box.
  report_failure(samples::kSampleFailure);
  taker.join();
  // A box that was never found, or whose save failed, counts as one failure.
  if (!taken.load()) ++failures;
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
