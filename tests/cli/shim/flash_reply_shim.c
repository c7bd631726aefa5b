/*
 * Preloaded into vrxflash by tests/cli: runs the library's own VRX_Diag and,
 * for operation 2, then replaces the reply with the status 1 and the text
 * named by VRX_SHIM_FLASH_TEXT. The part is really programmed; only the
 * library's verdict is one the simulator cannot be made to give (a flash
 * whose image verified but whose kept bytes did not).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include "vrxvbios/vrx_diag.h"

typedef int16_t (*DiagFunction)(void *, DiagRequest *, DiagReply *);

__attribute__((visibility("default"))) int16_t VRX_Diag(void *window, DiagRequest *request, DiagReply *reply) {
  DiagFunction real = (DiagFunction)dlsym(RTLD_NEXT, "VRX_Diag");
  const int16_t status = real ? real(window, request, reply) : VRX_STATUS_SETUP_FAILED;
  const char *text = getenv("VRX_SHIM_FLASH_TEXT");
  if (!text || !request || !reply || request->operation != VRX_OP_FLASH) return status;
  strncpy(reply->message, text, sizeof reply->message - 1);
  reply->message[sizeof reply->message - 1] = '\0';
  return VRX_STATUS_FAILED;
}
