#include <cstdio>

#include "vrxvbios/vrx_diag.h"

int main() {
  std::printf("vrxflash: not built yet\n");
  return 0;
}
