// Writes a firmware image for the build to embed when no other is named: a
// header with a product tag at offset 0 and a version text at offset 92, then
// a deterministic pseudo-random payload (so that a transfer that loses or
// repeats a block cannot go unnoticed).
//
//   make_sample_image OUT [TAG [VERSION [SIZE [SEED]]]]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT [TAG [VERSION [SIZE [SEED]]]]\n", argv[0]);
    return 2;
  }
  const char* tag = argc > 2 ? argv[2] : "zuv4100";
  const char* version = argc > 3 ? argv[3] : "4.1.2.7-sample";
  unsigned long size = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1048576ul + 123ul;
  std::uint32_t seed =
      argc > 5 ? static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
  if (size < 128 || std::strlen(tag) > 16 || std::strlen(version) > 35) {
    std::fprintf(
        stderr, "make_sample_image: size below 128, tag above 16 or version above 35 characters\n");
    return 2;
  }
  std::vector<unsigned char> image(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (unsigned char& b : image) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  std::memset(image.data(), 0, 128);
  std::memcpy(image.data(), tag, std::strlen(tag));
  std::memcpy(image.data() + 92, version, std::strlen(version));
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
