// vrxflash: the command-line host. For now it only knows the raw form,
// which fills a request, calls VRX_Diag once and shows what came back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "vrxvbios/vrx_diag.h"

namespace {

constexpr const char* kVersion = "0.1.0";

constexpr const char* kUsage =
    "usage: vrxflash raw OP [--sim BOARD] [--image PATH]\n"
    "       vrxflash --help | --version\n"
    "\n"
    "  raw OP         call the library once with operation OP:\n"
    "                 0 load and compare, 1 detect, 2 flash, 3 save, 4 table information\n"
    "  --sim BOARD    run on the simulated adapter described by the board file BOARD\n"
    "  --image PATH   the image file of the operation\n"
    "\n"
    "Without --sim the library looks for the adapter's access driver; a sample\n"
    "board is data/boards/st-m25p10.board.\n";

void SetEnv(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

void ShowProgress(int32_t percent) {
  std::fprintf(stderr, "\rprogramming %3d%%", static_cast<int>(percent));
  if (percent >= 100) std::fputc('\n', stderr);
}

bool CopyField(char* field, std::size_t size, const char* text) {
  if (std::strlen(text) >= size) return false;
  std::strcpy(field, text);
  return true;
}

int Usage(FILE* out, int status) {
  std::fputs(kUsage, out);
  return status;
}

int RunRaw(int argc, char** argv) {
  if (argc < 3) return Usage(stderr, 2);
  char* end = nullptr;
  const long op = std::strtol(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0') {
    std::fprintf(stderr, "vrxflash: OP must be a number, not \"%s\"\n", argv[2]);
    return 2;
  }

  auto request = std::make_unique<DiagRequest>();
  auto reply = std::make_unique<DiagReply>();
  std::memset(request.get(), 0, sizeof *request);
  std::memset(reply.get(), 0, sizeof *reply);
  request->operation = static_cast<int16_t>(op);
  const VRX_ProgressCallback progress = &ShowProgress;
  std::memcpy(request->progress_callback, &progress, sizeof progress);

  for (int i = 3; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "vrxflash: %s needs a value\n", flag.c_str());
      return 2;
    }
    const char* value = argv[++i];
    if (flag == "--sim") {
      SetEnv("VRXVBIOS_BACKEND", "sim");
      SetEnv("VRXVBIOS_SIM", value);
    } else if (flag == "--image") {
      if (!CopyField(request->image_path, sizeof request->image_path, value)) {
        std::fprintf(stderr, "vrxflash: the image path is too long\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "vrxflash: unknown option %s\n", flag.c_str());
      return Usage(stderr, 2);
    }
  }

  const int16_t status = VRX_Diag(nullptr, request.get(), reply.get());
  reply->message[sizeof reply->message - 1] = '\0';
  std::printf("status: %d\n", status);
  std::printf("device: 0x%04X vendor: 0x%04X\n", reply->device_id, reply->vendor_id);
  std::fputs(reply->message, stdout);
  if (reply->message[0] != '\0' && reply->message[std::strlen(reply->message) - 1] != '\n')
    std::fputc('\n', stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr, 2);
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return Usage(stdout, 0);
  if (command == "--version") {
    std::printf("vrxflash %s\n", kVersion);
    return 0;
  }
  if (command == "raw") return RunRaw(argc, argv);
  std::fprintf(stderr, "vrxflash: unknown command %s\n", command.c_str());
  return Usage(stderr, 2);
}
