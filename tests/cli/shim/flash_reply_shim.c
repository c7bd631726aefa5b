/*
 * Preloaded into vrxflash by tests/cli: runs the library's own VRX_Diag and,
 * for operation 2, then replaces the reply with the text named by
 * VRX_SHIM_FLASH_TEXT and the status VRX_SHIM_FLASH_STATUS (1 when unset).
 * The part is really programmed, unless VRX_SHIM_SKIP_FLASH is set: then
 * operation 2 is not run at all and the part keeps what it held, as after a
 * refusal. Only the library's verdict is one the simulator cannot be made
 * to give.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include "vrxvbios/vrx_diag.h"

typedef int16_t (*DiagFunction)(void *, DiagRequest *, DiagReply *);

__attribute__((visibility("default"))) int16_t VRX_Diag(void *window, DiagRequest *request, DiagReply *reply) {
  DiagFunction real = (DiagFunction)dlsym(RTLD_NEXT, "VRX_Diag");
  const char *text = getenv("VRX_SHIM_FLASH_TEXT");
  const int replaced = text && request && reply && request->operation == VRX_OP_FLASH;
  const int skip = replaced && getenv("VRX_SHIM_SKIP_FLASH") != NULL;
  const int16_t status = skip ? 0 : real ? real(window, request, reply) : VRX_STATUS_SETUP_FAILED;
  if (!replaced) return status;
  strncpy(reply->message, text, sizeof reply->message - 1);
  reply->message[sizeof reply->message - 1] = '\0';
  const char *wanted = getenv("VRX_SHIM_FLASH_STATUS");
  return wanted ? (int16_t)atoi(wanted) : VRX_STATUS_FAILED;
}
