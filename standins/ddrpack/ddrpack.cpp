// ddrpack "RAMINIT,XLDR[,EXTRA],": the files are already in the form the
// phones of this line take, so there is nothing to pack; the helper reports
// what it was given and ends.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ddrpack RAMINIT,XLDR[,EXTRA],\n");
    return 2;
  }
  std::printf("ddrpack: %s\n", argv[1]);
  return 0;
}
