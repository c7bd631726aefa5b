#include "help.h"

namespace vrx::cli {

const char* const kVersion = VRXVBIOS_VERSION;  // the project's, from the build

#define VRX_COMMON_OPTIONS                                                        \
  "  --sim BOARD        run on the simulated adapter described by the board file\n" \
  "  --json             print the whole reply as one JSON object\n"               \
  "  -q, --quiet        no progress display\n"                                    \
  "  -h, --help         show this help\n"

#define VRX_EDIT_OPTIONS                                                               \
  "Edits (a value not given keeps the source image's own):\n"                          \
  "  --part-number TEXT     BIOS part number, 13 characters (113-xxxxxxxxx)\n"         \
  "  --header-bytes A.B.C.D BIOS header bytes 2..5 (the version bytes)\n"              \
  "  --header-word-28 N     BIOS header word at offset 28\n"                           \
  "  --header-word-30 N     BIOS header word at offset 30\n"                           \
  "  --memory-clock MHZ     default memory clock, with the PLL dividers for it\n"      \
  "  --engine-clock MHZ     default engine clock, with the PLL dividers for it\n"      \
  "  --tv-standard HEX      default TV standard byte, e.g. 0x02\n"                     \
  "  --multimedia \"xx ..\"   the 12 bytes of the multimedia table, in hexadecimal\n"   \
  "  --register NAME=VALUE  a start-up register or PLL value (repeatable); NAME is\n"  \
  "                         reg-0x140 reg-0x144 reg-0x154 reg-0x158 reg-0x178\n"       \
  "                         reg-0x17c reg-0x180 reg-0x184 reg-0x18c reg-0x10a ..\n"    \
  "                         reg-0x10f pll-0x01 pll-0x0a pll-0x0c pll-0x0d pll-0x0e\n"  \
  "                         pll-0x0f pll-0x10 pll-0x11 pll-0x12 pll-0x15 pll-0x25,\n"  \
  "                         or an index 0..29 of register_values\n"                    \
  "  --apply-registers 1|2  apply the register values (2: the indirect registers\n"   \
  "                         0x10A..0x10F too); values not given stay as the\n"         \
  "                         image's tables hold them\n"                                \
  "Numbers are decimal or hexadecimal with 0x.\n"

const char* const kMainHelp =
    "usage: vrxflash COMMAND [OPTIONS] [ARGS]\n"
    "\n"
    "Reads, inspects and reprograms the video BIOS in the adapter's flash ROM.\n"
    "\n"
    "Commands:\n"
    "  info FILE              show an image file's BIOS information and whether\n"
    "                         the ROM already holds it\n"
    "  detect                 show the adapter, its flash part and the ROM's BIOS\n"
    "  flash FILE             program an image file into the flash ROM\n"
    "  save FILE              save the adapter's current ROM to a file\n"
    "  edit SOURCE OUT        save an edited copy of an image file\n"
    "  tables FILE            show an image's register, TV and multimedia tables\n"
    "  raw OP                 call the library once with operation OP\n"
    "\n"
    "Options of every command:\n" VRX_COMMON_OPTIONS
    "  --version          show the version\n"
    "\n"
    "'vrxflash COMMAND --help' describes a command. Without --sim the system's\n"
    "access driver is used; a sample simulated board is data/boards/st-m25p10.board.\n"
    "Exit status: 0 success, 1 the operation failed, 2 setup failed, 64 usage error.\n";

const char* const kInfoHelp =
    "usage: vrxflash info [OPTIONS] FILE\n"
    "\n"
    "Loads the image file FILE, shows its BIOS information and tells whether the\n"
    "adapter's ROM already holds it.\n"
    "\n" VRX_COMMON_OPTIONS;

const char* const kDetectHelp =
    "usage: vrxflash detect [OPTIONS]\n"
    "\n"
    "Shows the adapter, the matching ASIC entry, the flash part and its interface,\n"
    "the result of the part's write-protection check and the BIOS information of\n"
    "the image in the ROM.\n"
    "\n" VRX_COMMON_OPTIONS;

const char* const kFlashHelp =
    "usage: vrxflash flash [OPTIONS] [EDITS] FILE\n"
    "\n"
    "Programs the image file FILE into the adapter's flash ROM, verifies it and\n"
    "shows the new ROM's BIOS information. With edit options the image is edited\n"
    "before it is programmed (the file itself is not changed).\n"
    "\n"
    "Before anything is written the current ROM is saved to a backup file; the\n"
    "flash is refused when that fails.\n"
    "\n"
    "  --backup PATH      the backup file (default: vrx-DEVICE-YYYYMMDD-HHMMSS.rom\n"
    "                     in the current directory); an existing file is kept\n"
    "                     and the flash refused\n"
    "  --no-backup        flash without saving the current ROM first\n"
    "  -y, --yes          do not ask for confirmation (required when the\n"
    "                     standard input is not a terminal)\n" VRX_COMMON_OPTIONS "\n" VRX_EDIT_OPTIONS;

const char* const kSaveHelp =
    "usage: vrxflash save [OPTIONS] FILE\n"
    "\n"
    "Saves the adapter's current ROM image (the length its header gives) to FILE.\n"
    "\n" VRX_COMMON_OPTIONS;

const char* const kEditHelp =
    "usage: vrxflash edit [OPTIONS] [EDITS] SOURCE OUT\n"
    "\n"
    "Reads the image file SOURCE, applies the edits, rebuilds its integrity record\n"
    "and saves the result to OUT. The adapter is not written.\n"
    "\n" VRX_COMMON_OPTIONS "\n" VRX_EDIT_OPTIONS;

const char* const kTablesHelp =
    "usage: vrxflash tables [OPTIONS] FILE\n"
    "\n"
    "Shows what the image file FILE's start-up tables write to the thirty watched\n"
    "registers (value, masks, matching entries) next to the registers' live values,\n"
    "its memory reset block, chip configuration text, TV and multimedia tables.\n"
    "The index column is the register_values index that --register sets.\n"
    "\n" VRX_COMMON_OPTIONS;

const char* const kRawHelp =
    "usage: vrxflash raw [OPTIONS] OP\n"
    "\n"
    "Calls the library once with operation OP (0 load and compare, 1 detect,\n"
    "2 flash, 3 save, 4 table information) and prints the status and the message.\n"
    "\n"
    "  --image PATH       the request's image_path\n"
    "  --source-path PATH the request's source_path\n"
    "  --source N         the request's source\n" VRX_COMMON_OPTIONS;

}  // namespace vrx::cli
