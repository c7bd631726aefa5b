// The advisory lock that keeps two programs off one adapter. Each call of
// the library holds it while it runs; a program that finds it held is told
// so at once instead of waiting, since it cannot know how long a flash of
// another program still takes.
#pragma once

#include <memory>
#include <string>

namespace vrx {

// Held until destroyed.
class AdapterClaim {
 public:
  virtual ~AdapterClaim() = default;
};

// Claims the adapter called `name` (letters, digits, '.', '-', '_', ':'
// only; the caller hashes anything else). Null with `busy` set when another
// program holds it; null with `busy` clear when the system offers no lock,
// in which case the call goes ahead unguarded as it always did.
//   POSIX: an flock on <lock directory>/vrxvbios-<name>.lock, where the lock
//          directory is /run/lock when this program may write there, else
//          $TMPDIR, else /tmp.
//   Win32: the named mutex Global\vrxvbios-<name>.
std::unique_ptr<AdapterClaim> ClaimAdapter(const std::string& name, bool& busy);

#if !defined(_WIN32)
// The directory of the claims' lock files (POSIX), also where other state
// that must outlive a killed program until the system restarts is kept.
std::string LockDirectory();
#endif

// Claims the adapter that the file at `path` stands for (a simulated
// board's file), by whichever of its names it is reached. Null with `busy`
// set when another program holds it; null with `busy` clear when the file
// cannot be opened or locked.
//   POSIX: an flock on the file itself. Nothing is made in the lock
//          directory, which every program of the system shares: no sweep
//          of another program, of whatever version, ever locks it.
//   Win32: ClaimAdapter of HashedClaimName("board", FileIdentity(path)).
std::unique_ptr<AdapterClaim> ClaimFile(const std::string& path, bool& busy);

// A text naming the file at `path` itself, by whichever of its names (hard
// links, symbolic links, spellings of the path) it is reached: its device
// and inode (POSIX) or volume serial number and file index (Win32). Empty
// when the file cannot be looked at.
std::string FileIdentity(const std::string& path);

// A name for a claim keyed by an arbitrary text (a board file's path):
// `kind` followed by a hash of `key`.
std::string HashedClaimName(const std::string& kind, const std::string& key);

}  // namespace vrx
