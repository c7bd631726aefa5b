/*
 * Holds the version string and the usage texts as constant strings, with nothing formatted at run
 * time. Blocks that several texts share are macros, because the compiler joins neighbouring string
 * literals into one while it could not join pointers; a change in a macro therefore reaches every
 * text that uses it. Exit statuses, defaults, offsets and option names are typed by hand, so they
 * have to be kept in step with the code that acts on them.
 */
#include "help.h"

namespace vrx::cli {

// VRXVBIOS_VERSION has to expand to a string literal. A const pointer at namespace scope is
// private to its source file unless an earlier declaration makes it extern, so the include of
// help.h has to stay above these definitions.
const char* const kVersion = VRXVBIOS_VERSION;  // the project's, from the build

// Used in every text but kRecordingHelp. Each line carries its own \n, so the next piece starts on
// a fresh line, and the closing backslash has to be the last character of its source line.
// Descriptions begin after 21 characters, and options added around this block should keep to that
// column to line up.
#define VRX_COMMON_OPTIONS                                                        \
  "  --sim BOARD        run on the simulated adapter described by the board file\n" \
  "                     (with persist 0, as in the samples, writes last one run),\n" \
  "                     or replay a recording given in its place\n"               \
  "  --record FILE      write every exchange with the adapter to FILE (it holds\n" \
  "                     the ROM's bytes and the adapter's identity, nothing else)\n" \
  "  --json             one JSON object on stdout, whatever the exit status\n"    \
  "  -q, --quiet        no progress display\n"                                    \
  "  -h, --help         show this help\n"

// Shared by flash and edit, with descriptions after 25 characters instead of 21. The four header
// bytes are given in the order the flash question prints them, such as 16.1.0.1. The names spelled
// out come to 26 (9 direct registers, 6 from 0x10a to 0x10f, 11 PLL values), while the indexes
// 0..29 cover the thirty registers of the tables command, so the index form reaches further than
// the names listed. The quotes around the multimedia bytes are escaped because they are part of
// the text shown.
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
  "                         image's tables hold them; a named register that the\n"   \
  "                         set does not write (an indirect one with 1, one the\n"   \
  "                         image's tables never write) is refused\n"                \
  "Numbers are decimal or hexadecimal with 0x.\n"

// Used by the main, flash and restore texts. The flash steps return these as kExitFailed,
// kExitNothingToDo and kExitUnprotected, so a changed constant has to be changed here as well. The
// remarks in brackets cover verify and diff, where 1 means a difference and not a failure. 130
// follows the shell's custom of 128 plus the signal number, 2 for SIGINT.
#define VRX_EXIT_STATUSES                                                           \
  "Exit status:\n"                                                                 \
  "  0    success\n"                                                               \
  "  1    the operation failed, was refused or declined, or a file could not be\n"  \
  "       read or written (verify: the ROM differs from the file; diff: the\n"     \
  "       files differ)\n"                                                          \
  "  2    setup failed: driver, configuration, unsupported device or board file\n"  \
  "       (diff: a file could not be read or compared)\n"                           \
  "  3    nothing to do: the ROM already holds the image; nothing was written\n"     \
  "  4    the new image is written and verified, but the flash part is not\n"        \
  "       write-protected\n"                                                        \
  "  64   usage error\n"                                                           \
  "  130  interrupted before anything was written (before programming started)\n"

// Used by flash and raw, and has to list the same options as GuardOptionDefs. The PATH has to be a
// file: ReadGuardOptions refuses "-" and an empty path, and refuses --no-backup next to --backup
// or --backup-image-only. The name --backup-image-only is too long for the column of 21, so its
// description starts two characters later.
#define VRX_GUARD_OPTIONS                                                             \
  "  --backup PATH      the backup file (default: vrx-DEVICE-YYYYMMDD-HHMMSS.rom\n"    \
  "                     in the current directory); an existing file is kept\n"         \
  "                     and the flash refused\n"                                       \
  "  --no-backup        flash without saving the current ROM first\n"                  \
  "  --backup-image-only  when the part cannot be read whole (a refused request,\n"    \
  "                     a size not known), back up the image alone, as long as\n"      \
  "                     its header says (what the part holds past it is lost);\n"     \
  "                     without it such a part is not flashed\n"                       \
  "  -y, --yes          do not ask for confirmation (required when the\n"              \
  "                     standard input is not a terminal)\n"

// The command list uses the column of 25 and the options the column of 21, so --version lines up
// with the shared block before it. The sentence naming the commands that work without an adapter
// repeats what their own texts say, and a command that starts to need one has to change in both
// places.
const char* const kMainHelp =
    "usage: vrxflash [OPTIONS] COMMAND [OPTIONS] [ARGS]\n"
    "\n"
    "Reads, inspects and reprograms the video BIOS in the adapter's flash ROM.\n"
    "\n"
    "Commands:\n"
    "  info FILE              show an image file's BIOS information and whether\n"
    "                         the ROM already holds it\n"
    "  detect                 show the adapter, its flash part and the ROM's BIOS\n"
    "  flash FILE             program an image file into the flash ROM\n"
    "  save FILE              save every byte of the flash part to a file\n"
    "  restore BACKUP         write a whole-part backup back to the flash part\n"
    "  edit SOURCE OUT        save an edited copy of an image file\n"
    "  tables FILE            show an image's register, TV and multimedia tables\n"
    "  verify FILE            compare the flash part with an image or backup file\n"
    "  list                   show the configured ASICs and flash parts, the ROM\n"
    "                         types and the simulator's part models\n"
    "  map FILE               show the regions of an image file (--svg OUT: a picture)\n"
    "  diff A B               compare two image files: fields, structures and bytes\n"
    "  raw OP                 call the library once with operation OP\n"
    "  recording show FILE    show what a recording made with --record holds\n"
    "  help COMMAND           describe a command\n"
    "\n"
    "Options of every command (before or after the command):\n" VRX_COMMON_OPTIONS
    "  -V, --version      show the version\n"
    "\n"
    "Without --sim the system's access driver is used. Sample simulated boards and\n"
    "images are in share/vrxvbios/ of the installed tree (data/ of the build tree).\n"
    "info, tables, edit, map, diff and list work on files without an\n"
    "adapter. SIGINT, SIGTERM and SIGHUP are held while the part is programmed.\n"
    "\n" VRX_EXIT_STATUSES;

// The space between a closing quote and a macro name is required here and in the other texts:
// without it C++ reads the name as a literal suffix and the macro is not expanded. The lone "\n"
// before the macro gives the blank line above the options.
const char* const kInfoHelp =
    "usage: vrxflash info [OPTIONS] FILE\n"
    "\n"
    "Loads the image file FILE, shows its BIOS information and tells whether the\n"
    "adapter's ROM already holds it. Without an adapter the file alone is shown.\n"
    "\n" VRX_COMMON_OPTIONS;

// Detect sounds like a command that just reads, so the text has to say why it saves the part
// first. It words --backup and --no-backup itself in place of the shared guard block because the
// file's fate differs: flash keeps its backup whatever the outcome, while detect deletes the copy
// once the part is back as it was. It also asks no question, so --yes has no place here.
const char* const kDetectHelp =
    "usage: vrxflash detect [OPTIONS]\n"
    "\n"
    "Shows the adapter, the matching ASIC entry, the flash part and its interface,\n"
    "the result of the part's write-protection check and the BIOS information of\n"
    "the image in the ROM.\n"
    "\n"
    "The write-protection check writes into a part it finds unprotected and puts\n"
    "the bytes back. Every byte of the part is saved to a file first; the file is\n"
    "kept, and the command that puts it back shown on stderr, only when the\n"
    "library reports the ROM not put back as it was. Otherwise it is deleted.\n"
    "\n"
    "  --backup PATH      the copy (default: vrx-DEVICE-YYYYMMDD-HHMMSS.rom in the\n"
    "                     current directory); an existing file is kept and\n"
    "                     detect refused\n"
    "  --no-backup        detect without saving the part first\n"
    "\n" VRX_COMMON_OPTIONS;

// The order told here is the order of ReadyToProgram: CheckImage with its checks in this sequence,
// then ConfirmFlash, then MakeBackup, then the programming. Moving a step there makes this text
// untrue. A blank part is the exception to the backup: nothing is saved and a line on stderr says
// so.
const char* const kFlashHelp =
    "usage: vrxflash flash [OPTIONS] [EDITS] FILE\n"
    "\n"
    "Programs the image file FILE into the adapter's flash ROM, verifies it and\n"
    "shows the new ROM's BIOS information. With edit options an edited copy is\n"
    "programmed (the file itself is not changed).\n"
    "\n"
    "The image is checked first (its BIOS information, its header, checksum, PCI\n"
    "data structure and integrity record, its device ID against the adapter's,\n"
    "whether the ROM already holds it, a known flash part large enough for it): a\n"
    "flash that fails a check is refused before any question or backup, and an\n"
    "image the ROM already holds exits with status 3. Then the question, which\n"
    "names the image the ROM holds, the new one and the backup, then the backup of\n"
    "the current flash part right before programming, every byte of it (its path\n"
    "and size on stderr, kept whatever the outcome). Interrupts are held while the\n"
    "part is programmed.\n"
    "\n" VRX_GUARD_OPTIONS VRX_COMMON_OPTIONS "\n" VRX_EDIT_OPTIONS "\n" VRX_EXIT_STATUSES;

// Stricter about size than flash, which takes a file shorter than the part: for a part of 131072
// bytes, a backup of 65536 is refused here. A backup of the image alone is therefore usually not a
// file for this command. The -y lines are written out because the shared guard block would also
// promise backup options this text does not offer. No blank line follows them, so they read as one
// list with the common options.
const char* const kRestoreHelp =
    "usage: vrxflash restore [OPTIONS] [-y] BACKUP\n"
    "\n"
    "Writes the whole-part backup BACKUP (made by save, or by flash before it\n"
    "programmed) back to the adapter's flash part byte for byte, and verifies every\n"
    "byte of the part. The file is not checked as an image: a backup of a part\n"
    "whose start was erased or damaged is written back as it is. Its size must be\n"
    "the part's size, or nothing is written. A part that already holds every byte\n"
    "of it is not written (exit status 3).\n"
    "\n"
    "  -y, --yes          do not ask for confirmation (required when the\n"
    "                     standard input is not a terminal)\n"
    VRX_COMMON_OPTIONS "\n" VRX_EXIT_STATUSES;

// --image works on a part of unknown size because the length comes from the image's header and not
// from the part. "-" is accepted here, where the output is what the user asked for, though
// --backup refuses it for a file that has to be kept.
const char* const kSaveHelp =
    "usage: vrxflash save [OPTIONS] [--image] [--force] FILE\n"
    "\n"
    "Saves every byte of the adapter's flash part to FILE: the image and whatever\n"
    "the part holds past it, as a backup of the whole part needs. A part whose size\n"
    "is not known (a parallel part VRXVBIOS.CFG does not list) is refused and\n"
    "nothing is saved; --image still saves its image.\n"
    "\n"
    "  --image            save the image alone (the length its header gives)\n"
    "  --force            replace FILE when it is an existing regular file\n"
    "FILE - is the standard output.\n"
    VRX_COMMON_OPTIONS;

// The date text at 0x50 is the one the flash question shows, so it tells an edited image from its
// source. It also means that the same edit made at two different times gives files that differ
// there, even with equal options.
const char* const kEditHelp =
    "usage: vrxflash edit [OPTIONS] [--force] [EDITS] SOURCE OUT\n"
    "\n"
    "Reads the image file SOURCE, applies the edits, rebuilds its integrity record\n"
    "and saves the result to OUT; the edit writes today's date and time into the\n"
    "image's date text at 0x50. The adapter is not written. Without an adapter\n"
    "every edit works but the clock edits, which read its PLL reference divider.\n"
    "Only SOURCE's first image is edited: what SOURCE holds after it (a second\n"
    "image, say) is copied to OUT byte for byte. An existing OUT is kept unless\n"
    "--force is given; OUT - is the standard output.\n"
    "\n"
    "  --force            replace OUT when it is an existing regular file\n" VRX_COMMON_OPTIONS "\n" VRX_EDIT_OPTIONS;

// The matches column is not a sum: the four tables' counts are combined bit by bit, so two tables
// that count 1 each do not show 2. A 0 in it tells a register the tables leave alone from one they
// set to 0, which the value column cannot show. Those rows are also the registers that
// --apply-registers refuses when they are named.
const char* const kTablesHelp =
    "usage: vrxflash tables [OPTIONS] FILE\n"
    "\n"
    "Shows what the image file FILE's start-up tables write to the thirty watched\n"
    "registers (value, masks, matching entries) next to the registers' live values,\n"
    "its memory reset block, chip configuration text, TV and multimedia tables.\n"
    "The index column is the register_values index that --register sets.\n"
    "The matches column counts the entries the table search met for the register:\n"
    "1 for the plain write that gives the table value (the search stops there),\n"
    "2 for a masked write before it (its AND mask and its OR value); the counts of\n"
    "the four register tables are combined bit by bit, as the library reports them.\n"
    "0: no start-up table writes the register, and its value and masks are 0.\n"
    "Without an adapter the tables are shown without the live values.\n"
    "\n" VRX_COMMON_OPTIONS;

// The operation numbers are typed here and have to match the library's VRX_OP_ constants;
// CheckImage uses operation 0 under the name VRX_OP_LOAD_COMPARE. The guard options matter for
// operation 2, the one that programs the ROM. The request options and both shared blocks follow
// one another without a blank line and form one list.
const char* const kRawHelp =
    "usage: vrxflash raw [OPTIONS] OP\n"
    "\n"
    "Calls the library once with operation OP (0 load and compare, 1 detect,\n"
    "2 flash, 3 save, 4 table information) and prints the status and the message.\n"
    "Operation 2 writes the ROM: it is checked, asked and backed up as flash is.\n"
    "\n"
    "  --image PATH       the request's image_path\n"
    "  --source-path PATH the request's source_path\n"
    "  --source N         the request's source\n" VRX_GUARD_OPTIONS VRX_COMMON_OPTIONS;

// What is compared depends on the file's length. With a part of 131072 bytes and a file of 65536,
// the first 65536 bytes are compared and the text then says whether the other 65536 are erased. A
// file of 131072 bytes covers the whole part. The two exit statuses are given here because this
// text leaves out the shared list.
const char* const kVerifyHelp =
    "usage: vrxflash verify [OPTIONS] FILE\n"
    "\n"
    "Compares the flash part with every byte of FILE: an image, or a backup as long\n"
    "as the part (then every byte of the part is compared). For a shorter file it\n"
    "says whether the part is erased past it or holds more. On a part whose size\n"
    "is not known only its image is compared, and it says so. A file that ends\n"
    "before the length its header gives is not an image and is refused.\n"
    "Exit status 0 when the part holds FILE, 1 when it differs: the number of\n"
    "differing bytes and the first differing offset are shown.\n"
    "\n" VRX_COMMON_OPTIONS;

// The one text without the shared options: reading a recording uses no adapter, so --sim, --record
// and --quiet are not offered. Its --json and --help lines are copies of the shared ones and have
// to be changed along with them.
const char* const kRecordingHelp =
    "usage: vrxflash recording show [--all] FILE\n"
    "\n"
    "Shows what the recording FILE (made with --record or VRXVBIOS_RECORD) holds,\n"
    "one line for each record: the calls, the requests and answers, the clock\n"
    "readings and the runs of ROM reads and stores (their first 16 bytes; with\n"
    "--all, every byte). A file that is not a whole recording is refused with\n"
    "what is wrong with it (exit status 1). Needs no adapter. With --json, one\n"
    "object: exit, version, exchanges, records, calls and lines.\n"
    "\n"
    "Options:\n"
    "  --all              every byte of every run\n"
    "  --json             one JSON object on stdout, whatever the exit status\n"
    "  -h, --help         show this help\n";

// The ASIC entries shown are the ones DeviceFits compares the adapter and image IDs with, so this
// command helps to explain a flash refused for its device ID. The parallel parts listed matter in
// the same way, since a part missing from the configuration can be refused as unknown.
const char* const kListHelp =
    "usage: vrxflash list [OPTIONS]\n"
    "\n"
    "Shows the ASIC entries and parallel flash parts of VRXVBIOS.CFG, the ROM\n"
    "types a board's strap can give, and the part models a simulated board's\n"
    "flash line can name. Needs no adapter.\n"
    "\n" VRX_COMMON_OPTIONS;

// A region the image lacks, or whose pointer leaves the image, is still listed with a mark, so a
// line in the map does not by itself mean the region is there. The diff text calls these regions
// structures and relies on this description. --force concerns the SVG file, as FILE itself is just
// read.
const char* const kMapHelp =
    "usage: vrxflash map [OPTIONS] [--svg OUT] FILE\n"
    "\n"
    "Shows the regions of the image file FILE in image order, with their offsets\n"
    "and lengths in hexadecimal: ROM header, PCI data structure, BIOS header, the\n"
    "text at 0x50, part number, chip configuration text, clock, TV and multimedia\n"
    "tables, the register tables, the PLL and memory reset blocks, the integrity\n"
    "record and the unused fill; regions the image does not hold, or whose pointer\n"
    "leaves the image, are marked so. Images that follow in the PCI expansion-ROM\n"
    "chain are listed with their length and code type. Needs no adapter.\n"
    "\n"
    "  --svg OUT          write the map as an SVG picture to OUT instead (- the\n"
    "                     standard output)\n"
    "  --force            replace OUT when it is an existing regular file\n" VRX_COMMON_OPTIONS;

// By the rule given for ranges, differing bytes at 0x10 and 0x17 are 7 apart and make one range,
// while 0x10 and 0x18 are 8 apart and make two. A file that cannot be read exits with 2 and not 1,
// so a script can tell that from files that differ; the shared status list notes the same for
// diff.
const char* const kDiffHelp =
    "usage: vrxflash diff [OPTIONS] A B\n"
    "\n"
    "Compares the image files A and B: the fields of their BIOS information and\n"
    "of their start-up, TV and multimedia tables that differ, with both values;\n"
    "the structures of their maps (as map shows them) that moved, are only in one\n"
    "file, or whose bytes differ; and the byte ranges that differ (differing bytes\n"
    "fewer than 8 bytes apart make one range), with the part only the longer file\n"
    "holds. Needs no adapter.\n"
    "\n"
    "Exit status: 0 the files are the same, 1 they differ, 2 a file could not be\n"
    "read or is too large to be inspected, 64 usage error.\n"
    "\n" VRX_COMMON_OPTIONS;

}  // namespace vrx::cli
