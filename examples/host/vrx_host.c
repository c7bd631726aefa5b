/* The smallest host of the library: one detect call, its reply printed.
 *
 *   VRXVBIOS_BACKEND=sim VRXVBIOS_SIM=data/boards/st-m25p10.board \
 *   VRXVBIOS_HOME=<prefix>/share/vrxvbios ./vrx_host
 *
 * The records are large (a reply is about 19 KiB), so they live on the heap,
 * and zeroed: fields a call does not use must not carry garbage. */
#include <stdio.h>
#include <stdlib.h>

#include <vrxvbios/vrx_diag.h>

int main(void) {
  DiagRequest* request = calloc(1, sizeof *request);
  DiagReply* reply = calloc(1, sizeof *reply);
  if (request == NULL || reply == NULL) {
    fputs("out of memory\n", stderr);
    return 2;
  }
  request->operation = VRX_OP_DETECT;

  const int16_t status = VRX_Diag(NULL, request, reply);
  printf("status:      %d\n", status);
  if (status != VRX_STATUS_SETUP_FAILED) {
    printf("adapter:     %04X:%04X %s\n", reply->vendor_id, reply->device_id, reply->asic_name);
    printf("flash part:  %s (%s), %lu bytes\n", reply->flash_part_name, reply->flash_interface,
           (unsigned long)reply->rom_capacity);
    printf("ROM BIOS:    %s, part number %s\n", reply->rom_info.text_50,
           reply->rom_info.part_number);
  }
  if (reply->message[0] != '\0') printf("message:     %s\n", reply->message);

  free(request);
  free(reply);
  return status == VRX_STATUS_OK ? 0 : 1;
}
