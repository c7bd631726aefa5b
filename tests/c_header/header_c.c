/* Compiled as C: the public header must stand on its own in a C host. */
#include "vrxvbios/vrx_diag.h"

#include <stdio.h>
#include <string.h>

int main(void) {
  DiagRequest request;
  DiagReply reply;
  memset(&request, 0, sizeof request);
  memset(&reply, 0, sizeof reply);
  if (offsetof(DiagRequest, progress_callback) != 6308) return 1;
  if (offsetof(DiagReply, init_complete_masks) != 18112) return 1;
  if (sizeof(DiagReply) != 19136) return 1;
  printf("header ok\n");
  return 0;
}
