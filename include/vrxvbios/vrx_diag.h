/*
 * vrx_diag.h - the public interface of the VRXVBIOS library.
 *
 * A host fills a DiagRequest, calls VRX_Diag and reads the DiagReply.
 * Both records are fixed byte layouts (little-endian, packed); the offsets
 * checked at the end of this file are part of the interface and never move.
 *
 * Calling convention: VRX_Diag uses the C calling convention (__cdecl on
 * 32-bit Windows, the platform's default elsewhere). The export carries the
 * undecorated name "VRX_Diag". The progress callback is called with the C
 * calling convention as well: the caller removes the argument.
 */
#ifndef VRXVBIOS_VRX_DIAG_H
#define VRXVBIOS_VRX_DIAG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  define VRX_CALL __cdecl
#  if defined(VRXVBIOS_BUILDING)
#    define VRX_API __declspec(dllexport)
#  else
#    define VRX_API __declspec(dllimport)
#  endif
#else
#  define VRX_CALL
#  if defined(VRXVBIOS_BUILDING)
#    define VRX_API __attribute__((visibility("default")))
#  else
#    define VRX_API
#  endif
#endif

/* Status codes returned by VRX_Diag. */
#define VRX_STATUS_OK 0           /* success */
#define VRX_STATUS_FAILED 1       /* the operation failed; message says why */
#define VRX_STATUS_SETUP_FAILED 2 /* driver, configuration, device or fast-write state */

/* Operation codes (DiagRequest.operation). */
#define VRX_OP_LOAD_COMPARE 0
#define VRX_OP_DETECT 1
#define VRX_OP_FLASH 2
#define VRX_OP_SAVE 3
#define VRX_OP_TABLE_INFO 4

/* DiagRequest.source for operation 3 (save). 0 saves an edited copy of
 * source_path; any other value saves the image the adapter's ROM holds,
 * as long as its header says. VRX_SAVE_WHOLE_PART, a value no caller uses
 * by accident, saves every byte of the flash part instead (the part's whole
 * capacity, whatever the image's header says): a backup that restores the
 * part exactly, data after the image included. */
#define VRX_SAVE_EDITED_FILE 0
#define VRX_SAVE_CURRENT_ROM 1
#define VRX_SAVE_WHOLE_PART 0x5750

/* DiagRequest.source for operation 2 (flash). 0 programs an edited copy of
 * image_path, any other value image_path as it is; both check the image
 * first. VRX_FLASH_WHOLE_PART, a value no caller uses by accident, instead
 * writes image_path byte for byte over the whole flash part and verifies
 * every byte: it restores a file saved with VRX_SAVE_WHOLE_PART. Nothing of
 * the file is checked as an image (a backup of an erased or damaged part
 * starts with anything), but its size must be the part's size exactly, or
 * nothing is written. A part that already holds every byte of the file is
 * not written ("Rom already programmed."). No write-protection test runs. */
#define VRX_FLASH_WHOLE_PART 0x5257

/* Progress callback: percent of the image written, 0..100. */
typedef void(VRX_CALL *VRX_ProgressCallback)(int32_t percent);

#pragma pack(push, 1)

typedef struct DiagRequest {
  char image_path[1024];            /*    0 */
  char source_path[1024];           /* 1024 */
  int16_t operation;                /* 2048 */
  int16_t source;                   /* 2050 */
  char new_part_number[14];         /* 2052 */
  uint16_t new_header_word_30;      /* 2066 */
  uint16_t new_header_word_28;      /* 2068 */
  uint8_t new_header_bytes[4];      /* 2070 */
  uint8_t reserved_2074[2];         /* 2074 */
  uint32_t register_values[30];     /* 2076 */
  char tv_standard_text[1024];      /* 2196 */
  char multimedia_text[1024];       /* 3220 */
  float memory_clock_mhz;           /* 4244 */
  float engine_clock_mhz;           /* 4248 */
  uint32_t apply_registers_1;       /* 4252 */
  uint32_t apply_registers_2;       /* 4256 */
  uint8_t reserved_4260[2048];      /* 4260 */
  /* 6308: a VRX_ProgressCallback, possibly misaligned: copy it with memcpy. */
  uint8_t progress_callback[sizeof(VRX_ProgressCallback)];
} DiagRequest;

/* The image-information block: once for the ROM, once for a file. */
typedef struct DiagImageInfo {
  char text_50[1024];               /*    0 */
  uint16_t checksum16;              /* 1024 */
  char part_number[14];             /* 1026 */
  uint8_t header_bytes[4];          /* 1040 */
  uint32_t image_length;            /* 1044 */
  uint16_t pcir_vendor_id;          /* 1048 */
  uint16_t pcir_device_id;          /* 1050 */
  uint16_t header_word_28;          /* 1052 */
  uint16_t header_word_30;          /* 1054 */
  char memory_type[1024];           /* 1056 */
  float memory_clock;               /* 2080 */
  float engine_clock;               /* 2084 */
} DiagImageInfo;

typedef struct DiagReply {
  uint16_t device_id;               /*    0 */
  uint16_t vendor_id;               /*    2 */
  int16_t flash_result;             /*    4 */
  char asic_name[1024];             /*    6 */
  char flash_part_name[1024];       /* 1030 */
  char flash_interface[1024];       /* 2054 */
  char message[1024];               /* 3078 */
  uint8_t reserved_4102[2];         /* 4102 */
  uint16_t rom_id;                  /* 4104 */
  uint8_t reserved_4106[2];         /* 4106 */
  uint32_t rom_capacity;            /* 4108 */
  DiagImageInfo rom_info;           /* 4112 */
  char file_path[1024];             /* 6200 */
  DiagImageInfo file_info;          /* 7224 */
  /* Table information (operation 4). Slots 0..12 and 13..29 are split. */
  uint32_t table_values_lo[13];     /* 9312 */
  uint32_t table_and_masks_lo[13];  /* 9364 */
  uint32_t table_or_masks_lo[13];   /* 9416 */
  uint32_t table_values_hi[17];     /* 9468 */
  uint32_t table_and_masks_hi[17];  /* 9536 */
  uint32_t table_or_masks_hi[17];   /* 9604 */
  uint32_t tv_table_present;        /* 9672 */
  char tv_table_bytes[1024];        /* 9676 */
  char tv_out_chip[1024];           /* 10700 */
  char tv_standards_supported[1024];/* 11724 */
  char tv_standard_default[1024];   /* 12748 */
  uint32_t multimedia_table_present;/* 13772 */
  char multimedia_bytes[1024];      /* 13776 */
  uint32_t hardware_values[30];     /* 14800 */
  char chip_config_text[1024];      /* 14920 */
  int32_t table_counts[30];         /* 15944 */
  uint16_t mode_register_values[1024]; /* 16064 */
  uint8_t init_complete_masks[1024];   /* 18112 */
} DiagReply;

#pragma pack(pop)

/*
 * One user action. `window` is the host's window handle (the owner of the
 * one message box the library may show); it may be null. A null `reply`
 * skips the closing step. Returns a VRX_STATUS_* code.
 *
 * What a host may rely on when callers overlap:
 *  - VRX_Diag may be called from any thread. Calls of one process run one
 *    at a time: a call made while another runs waits for it to return.
 *    A progress callback must therefore not call VRX_Diag (it would wait
 *    for itself).
 *  - While a call runs it holds an advisory lock on its adapter that every
 *    program using this library sees (a lock file on Linux, a named mutex
 *    on Windows; on the simulated adapter, one per board file). A call of
 *    another program that finds the lock held does not wait and touches
 *    nothing: it returns VRX_STATUS_SETUP_FAILED with a message saying the
 *    adapter is in use by another program. Programs that do not use this
 *    library are not kept out.
 *  - Image, source and output paths must name regular files. A FIFO, a
 *    device or a directory is refused at once as a file that cannot be
 *    opened.
 *  - A save (operation 3) whose writing fails removes the file it was
 *    writing: no truncated image is left under the requested name. A file
 *    that was there before the call is gone as well, since the save had
 *    already begun to replace it.
 */
VRX_API int16_t VRX_CALL VRX_Diag(void *window, DiagRequest *request,
                                  DiagReply *reply);

/* ---- layout checks ---------------------------------------------------- */
#if defined(__cplusplus)
#  define VRX_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#else
#  define VRX_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif

VRX_LAYOUT_CHECK(offsetof(DiagRequest, image_path) == 0, "image_path");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, source_path) == 1024, "source_path");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, operation) == 2048, "operation");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, source) == 2050, "source");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, new_part_number) == 2052, "new_part_number");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, new_header_word_30) == 2066, "new_header_word_30");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, new_header_word_28) == 2068, "new_header_word_28");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, new_header_bytes) == 2070, "new_header_bytes");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, register_values) == 2076, "register_values");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, tv_standard_text) == 2196, "tv_standard_text");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, multimedia_text) == 3220, "multimedia_text");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, memory_clock_mhz) == 4244, "memory_clock_mhz");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, engine_clock_mhz) == 4248, "engine_clock_mhz");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, apply_registers_1) == 4252, "apply_registers_1");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, apply_registers_2) == 4256, "apply_registers_2");
VRX_LAYOUT_CHECK(offsetof(DiagRequest, progress_callback) == 6308, "progress_callback");
VRX_LAYOUT_CHECK(sizeof(DiagRequest) == 6308 + sizeof(VRX_ProgressCallback), "DiagRequest size");

VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, text_50) == 0, "text_50");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, checksum16) == 1024, "checksum16");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, part_number) == 1026, "part_number");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, header_bytes) == 1040, "header_bytes");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, image_length) == 1044, "image_length");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, pcir_vendor_id) == 1048, "pcir_vendor_id");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, pcir_device_id) == 1050, "pcir_device_id");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, header_word_28) == 1052, "header_word_28");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, header_word_30) == 1054, "header_word_30");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, memory_type) == 1056, "memory_type");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, memory_clock) == 2080, "memory_clock");
VRX_LAYOUT_CHECK(offsetof(DiagImageInfo, engine_clock) == 2084, "engine_clock");
VRX_LAYOUT_CHECK(sizeof(DiagImageInfo) == 2088, "DiagImageInfo size");

VRX_LAYOUT_CHECK(offsetof(DiagReply, device_id) == 0, "device_id");
VRX_LAYOUT_CHECK(offsetof(DiagReply, vendor_id) == 2, "vendor_id");
VRX_LAYOUT_CHECK(offsetof(DiagReply, flash_result) == 4, "flash_result");
VRX_LAYOUT_CHECK(offsetof(DiagReply, asic_name) == 6, "asic_name");
VRX_LAYOUT_CHECK(offsetof(DiagReply, flash_part_name) == 1030, "flash_part_name");
VRX_LAYOUT_CHECK(offsetof(DiagReply, flash_interface) == 2054, "flash_interface");
VRX_LAYOUT_CHECK(offsetof(DiagReply, message) == 3078, "message");
VRX_LAYOUT_CHECK(offsetof(DiagReply, rom_id) == 4104, "rom_id");
VRX_LAYOUT_CHECK(offsetof(DiagReply, rom_capacity) == 4108, "rom_capacity");
VRX_LAYOUT_CHECK(offsetof(DiagReply, rom_info) == 4112, "rom_info");
VRX_LAYOUT_CHECK(offsetof(DiagReply, file_path) == 6200, "file_path");
VRX_LAYOUT_CHECK(offsetof(DiagReply, file_info) == 7224, "file_info");
VRX_LAYOUT_CHECK(offsetof(DiagReply, table_values_lo) == 9312, "table_values_lo");
VRX_LAYOUT_CHECK(offsetof(DiagReply, table_and_masks_lo) == 9364, "table_and_masks_lo");
VRX_LAYOUT_CHECK(offsetof(DiagReply, table_or_masks_lo) == 9416, "table_or_masks_lo");
VRX_LAYOUT_CHECK(offsetof(DiagReply, table_values_hi) == 9468, "table_values_hi");
VRX_LAYOUT_CHECK(offsetof(DiagReply, table_and_masks_hi) == 9536, "table_and_masks_hi");
VRX_LAYOUT_CHECK(offsetof(DiagReply, table_or_masks_hi) == 9604, "table_or_masks_hi");
VRX_LAYOUT_CHECK(offsetof(DiagReply, tv_table_present) == 9672, "tv_table_present");
VRX_LAYOUT_CHECK(offsetof(DiagReply, tv_table_bytes) == 9676, "tv_table_bytes");
VRX_LAYOUT_CHECK(offsetof(DiagReply, tv_out_chip) == 10700, "tv_out_chip");
VRX_LAYOUT_CHECK(offsetof(DiagReply, tv_standards_supported) == 11724, "tv_standards_supported");
VRX_LAYOUT_CHECK(offsetof(DiagReply, tv_standard_default) == 12748, "tv_standard_default");
VRX_LAYOUT_CHECK(offsetof(DiagReply, multimedia_table_present) == 13772, "multimedia_table_present");
VRX_LAYOUT_CHECK(offsetof(DiagReply, multimedia_bytes) == 13776, "multimedia_bytes");
VRX_LAYOUT_CHECK(offsetof(DiagReply, hardware_values) == 14800, "hardware_values");
VRX_LAYOUT_CHECK(offsetof(DiagReply, chip_config_text) == 14920, "chip_config_text");
VRX_LAYOUT_CHECK(offsetof(DiagReply, table_counts) == 15944, "table_counts");
VRX_LAYOUT_CHECK(offsetof(DiagReply, mode_register_values) == 16064, "mode_register_values");
VRX_LAYOUT_CHECK(offsetof(DiagReply, init_complete_masks) == 18112, "init_complete_masks");
VRX_LAYOUT_CHECK(sizeof(DiagReply) == 19136, "DiagReply size");

#undef VRX_LAYOUT_CHECK

#ifdef __cplusplus
}
#endif

#endif /* VRXVBIOS_VRX_DIAG_H */
