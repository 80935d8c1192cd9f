/*
 * Stateless rules that every front end shares: key-to-command translation, the first tab stop,
 * line-break handling for read-only fields, and bounded copying that keeps UTF-8 sequences whole.
 */
#include "frontend/common/dialog_rules.h"

#include <algorithm>
#include <cstring>

namespace zuv {

int key_command(const DialogTemplate& tpl, DialogKey key, bool modal) {
  if (!modal) return 0;
  return key == DialogKey::Enter ? tpl.default_button : kIdCancel;
}

const ControlTemplate* default_focus(const DialogTemplate& tpl) {
  for (const ControlTemplate& c : tpl.controls)
    if (is_tab_stop(c)) return &c;
  return nullptr;
}

std::string read_only_field_text(std::string_view text, ControlKind kind) {
  if (kind != ControlKind::ReadOnlyMultiLine && kind != ControlKind::ReadOnlySingleLine)
    return std::string(text);
  const bool multi_line = kind == ControlKind::ReadOnlyMultiLine;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR LF pair is taken as one break, kept in a multi-line field and made one blank in a
    // single-line one; "a\r\nb" becomes "a b" there.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += multi_line ? "\r\n" : " ";
      ++i;
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

int copy_text_out(std::string_view text, char* out, int capacity) {
  if (capacity <= 0 || !out) return 0;
  // For "abcdef" with capacity 4, n is 3: three bytes, then the zero byte.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  if (n < text.size()) {
    // Back to the start of a character cut in two.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace zuv
