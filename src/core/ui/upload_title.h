// The upload dialog's title at every acknowledged block, "Uploading Firmware
// to ZUV@<label> <acknowledged>/<size> Bytes". The text around the number is
// made once, so that a block costs a few digit stores instead of a format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/common/text.h"

namespace zuv {

class UploadTitle {
 public:
  UploadTitle(const char* label, std::uint32_t image_size) {
    prefix_ = format_text(text_, sizeof text_, "Uploading Firmware to ZUV@%s ", label);
    suffix_ = format_text(suffix_text_, sizeof suffix_text_, "/%u Bytes",
                          static_cast<unsigned>(image_size));
  }

  const char* with(std::uint32_t acknowledged) {
    char digits[10];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + acknowledged % 10);
      acknowledged /= 10;
    } while (acknowledged != 0);
    // Cut at the buffer like any text: the label is short enough that
    // nothing is cut in practice.
    std::size_t at = prefix_;
    while (n > 0 && at + 1 < sizeof text_) text_[at++] = digits[--n];
    for (std::size_t i = 0; i < suffix_ && at + 1 < sizeof text_; ++i)
      text_[at++] = suffix_text_[i];
    text_[at] = '\0';
    return text_;
  }

 private:
  char text_[128];
  char suffix_text_[24];
  std::size_t prefix_;
  std::size_t suffix_;
};

}  // namespace zuv
