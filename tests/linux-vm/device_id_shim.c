/* Preloaded into vrxflash inside the guest: presents the emulated display
 * device as the sample adapter. Reads of the device's sysfs `config` file
 * get the vendor and device ID words of $VRX_VM_ID ("1E5A:7A10") in place
 * of the emulator's own; every other byte, and every other file, reaches
 * the kernel unchanged. $VRX_VM_CONFIG names the config file.
 *
 * With $VRX_VM_STRAP set (a hexadecimal word), a mapping of the register
 * resource $VRX_VM_REGISTERS is a page of memory of the process's own, all
 * zeros but for the ROM-type strap word at 0xE4: the emulated device has no
 * such strap, and the sample adapter's serial part is learnt from it. The
 * device's registers are then never reached; the ROM still is, through the
 * physical-memory device.
 *
 * With $VRX_VM_KILL_AT_PROBE set, the process kills itself (SIGKILL) right
 * after it writes the sizing probe (all address bits set) to the ROM base
 * register of the config file: where a kill -9 leaves the BAR without its
 * address. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FDS 1024

#define STRAP_REGISTER 0xE4

static char watched[MAX_FDS];    /* the config file */
static char registers[MAX_FDS];  /* the register resource, with a strap to show */

static int names(const char *variable, const char *path) {
  const char *target = getenv(variable);
  return path != NULL && target != NULL && strcmp(path, target) == 0;
}

static void track(int fd, const char *path) {
  if (fd < 0 || fd >= MAX_FDS) return;
  watched[fd] = (char)names("VRX_VM_CONFIG", path);
  registers[fd] = (char)(names("VRX_VM_REGISTERS", path) && getenv("VRX_VM_STRAP") != NULL);
}

/* The identity as the four little-endian bytes at offsets 0 to 3. */
static int identity(unsigned char out[4]) {
  const char *id = getenv("VRX_VM_ID");
  unsigned vendor = 0, device = 0;
  if (id == NULL || sscanf(id, "%x:%x", &vendor, &device) != 2) return 0;
  out[0] = (unsigned char)vendor;
  out[1] = (unsigned char)(vendor >> 8);
  out[2] = (unsigned char)device;
  out[3] = (unsigned char)(device >> 8);
  return 1;
}

static void rewrite(int fd, void *buffer, ssize_t n, off_t offset) {
  unsigned char id[4];
  if (n <= 0 || fd < 0 || fd >= MAX_FDS || !watched[fd] || offset >= 4 || !identity(id)) return;
  for (off_t at = offset; at < 4 && at < offset + n; ++at)
    ((unsigned char *)buffer)[at - offset] = id[at];
}

static mode_t mode_argument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = NEXT(open)(path, flags, mode);
  track(fd, path);
  return fd;
}

int open64(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = NEXT(open64)(path, flags, mode);
  track(fd, path);
  return fd;
}

int openat(int dir, const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = NEXT(openat)(dir, path, flags, mode);
  track(fd, path);
  return fd;
}

int close(int fd) {
  if (fd >= 0 && fd < MAX_FDS) watched[fd] = registers[fd] = 0;
  return NEXT(close)(fd);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset) {
  const ssize_t n = NEXT(pread)(fd, buffer, count, offset);
  rewrite(fd, buffer, n, offset);
  return n;
}

ssize_t pread64(int fd, void *buffer, size_t count, off_t offset) {
  const ssize_t n = NEXT(pread64)(fd, buffer, count, offset);
  rewrite(fd, buffer, n, offset);
  return n;
}

static void *strap_page(size_t length) {
  void *page = mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED || length < STRAP_REGISTER + 4) return page;
  const unsigned long strap = strtoul(getenv("VRX_VM_STRAP"), NULL, 16);
  unsigned char *word = (unsigned char *)page + STRAP_REGISTER;
  for (int i = 0; i < 4; ++i) word[i] = (unsigned char)(strap >> (8 * i));
  return page;
}

static int shows_strap(int fd) { return fd >= 0 && fd < MAX_FDS && registers[fd]; }

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  if (shows_strap(fd)) return strap_page(length);
  return NEXT(mmap)(address, length, protection, flags, fd, offset);
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  if (shows_strap(fd)) return strap_page(length);
  return NEXT(mmap64)(address, length, protection, flags, fd, offset);
}

#define ROM_BASE_REGISTER 0x30

static void kill_at_probe(int fd, const void *buffer, ssize_t n, off_t offset) {
  static const unsigned char probe[4] = {0x00, 0xF8, 0xFF, 0xFF};
  if (n != 4 || offset != ROM_BASE_REGISTER || fd < 0 || fd >= MAX_FDS || !watched[fd]) return;
  if (getenv("VRX_VM_KILL_AT_PROBE") != NULL && memcmp(buffer, probe, 4) == 0)
    kill(getpid(), SIGKILL);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) {
  const ssize_t n = NEXT(pwrite)(fd, buffer, count, offset);
  kill_at_probe(fd, buffer, n, offset);
  return n;
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off_t offset) {
  const ssize_t n = NEXT(pwrite64)(fd, buffer, count, offset);
  kill_at_probe(fd, buffer, n, offset);
  return n;
}
