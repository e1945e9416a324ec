// A library that names itself but offers none of the other frame functions.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int ModuleName(char* buffer) {
  std::strcpy(buffer, "bare");
  return 0;
}
