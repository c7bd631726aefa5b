/*
 * vrx_file.h - a BIOS image file inspected and edited without an adapter:
 * image bytes in, text, JSON and edited bytes out. The answers are those of
 * vrxflash's info, tables, map and edit commands for a file when no adapter
 * is there. The web page calls this interface in its WebAssembly build.
 *
 * Every call returns a result that the caller frees with vrx_result_free;
 * null only when memory is exhausted. No call keeps a pointer it was given.
 */
#ifndef VRXVBIOS_VRX_FILE_H
#define VRXVBIOS_VRX_FILE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VrxFileResult VrxFileResult;

/* The local time stamped into an edited image (month 1..12). */
typedef struct VrxFileTime {
  int32_t year, month, day, hour, minute;
} VrxFileTime;

/* `name` is the file's name as the texts show it. */
/* Status 1 with its error when a file of `size` bytes is too large for the
 * calls below (they refuse it too); status 0 when it is not. */
VrxFileResult* vrx_file_size_check(uint64_t size, const char* name);
VrxFileResult* vrx_file_info(const uint8_t* image, size_t size, const char* name);
VrxFileResult* vrx_file_tables(const uint8_t* image, size_t size, const char* name);
/* The text table; the result's bytes hold the SVG picture. Both are titled
 * with `name`'s last component. */
VrxFileResult* vrx_file_map(const uint8_t* image, size_t size, const char* name);
/* `flags`: edit's command-line flags, one word a line ("--part-number\n113-7A100-102\n").
 * The result's bytes hold the edited image, named `out_name` in its texts. */
VrxFileResult* vrx_file_edit(const uint8_t* image, size_t size, const char* name,
                             const char* out_name, const char* flags, const VrxFileTime* now);

/* `vrxflash diff A B` on two files: status 0 the same, 1 they differ, 2 one
 * cannot be compared. The text and JSON are diff's. */
VrxFileResult* vrx_file_diff(const uint8_t* a, size_t a_size, const char* a_name,
                             const uint8_t* b, size_t b_size, const char* b_name);

/* vrxflash's exit status: 0 success, 1 failed, 64 a malformed edit value;
 * for diff 0 the same, 1 they differ, 2 one cannot be compared. */
int32_t vrx_result_status(const VrxFileResult* result);
/* What vrxflash prints on standard output ("" on failure). */
const char* vrx_result_text(const VrxFileResult* result);
/* What went wrong, in words ("" on success, but for warnings). */
const char* vrx_result_error(const VrxFileResult* result);
/* The document `vrxflash --json` prints for the same command without an
 * adapter, byte for byte: "exit" and "error" too ({"error": ..., "exit": N}
 * for a refusal before any reply). */
const char* vrx_result_json(const VrxFileResult* result);
const uint8_t* vrx_result_bytes(const VrxFileResult* result);
size_t vrx_result_size(const VrxFileResult* result);
void vrx_result_free(VrxFileResult* result);

/* Memory for the caller to hand bytes in (the WebAssembly page has no other
 * allocator); vrx_file_release(null) does nothing. */
void* vrx_file_alloc(size_t size);
void vrx_file_release(void* memory);

#ifdef __cplusplus
}
#endif

#endif
