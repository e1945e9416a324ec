// logoconv OUTPUT.raw X Y BITMAP: converts BITMAP into the raw logo. X and Y
// are the logo's place on the screen, which the phones of this line fix at
// 0 0; they are taken and not used. Exit code 0 on success, 1 when the
// bitmap is refused or a file cannot be read or written (no output is left
// then), 2 for wrong arguments.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_to_rgb565.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: logoconv OUTPUT.raw X Y BITMAP\n");
    return 2;
  }
  const std::string output = argv[1];
  const std::string bitmap = argv[4];
  std::ifstream in(bitmap, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "logoconv: cannot open %s\n", bitmap.c_str());
    return 1;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto conversion = zor::logoconv::convertBitmap(file);
  if (!conversion.error.empty()) {
    std::fprintf(stderr, "logoconv: %s: %s\n", bitmap.c_str(), conversion.error.c_str());
    return 1;
  }
  const std::string partial = output + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(conversion.raw.data()),
              static_cast<std::streamsize>(conversion.raw.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "logoconv: cannot write %s\n", output.c_str());
      std::remove(partial.c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "logoconv: cannot write %s\n", output.c_str());
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
