#include "clock_trial.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/text.h"
#include "edits.h"
#include "file_api.h"
#include "os.h"
#include "pending_file.h"
#include "terminal_text.h"

namespace vrx::cli {
namespace {

// The engine clock's dividers depend on the memory clock: a few rounds
// settle both.
constexpr int kRounds = 3;

// The reply's clock report of the edit of `request`, tried on a scratch file.
bool TryEdit(Session& session, const DiagRequest& request, std::vector<ClockReport>& reports) {
  // The trial works on a copy, so the scratch path never reaches the caller's request.
  auto trial = std::make_unique<DiagRequest>(request);
  PendingFile scratch(ScratchFilePath("vrxflash-clock"));
  std::string error;
  if (!scratch.Create(error) || !SetPath(trial->image_path, sizeof trial->image_path, scratch.temp()))
    return false;
  auto reply = NewReply();
  const int status = session.Call(*trial, *reply);
  scratch.Discard();
  if (status != 0) return false;
  reports = ClockReports(FieldText(reply->message));
  return true;
}

}  // namespace

void SettleClocks(Session& session, DiagRequest& request, const DiagImageInfo& source,
                  GivenClocks given) {
  // The request holds MHz and the source hundredths of a MHz, so 200.0 is compared as 20000.
  const bool changes = (given.memory && request.memory_clock_mhz * 100.0f != source.memory_clock) ||
                       (given.engine && request.engine_clock_mhz * 100.0f != source.engine_clock);
  if (session.offline() || !changes) return;
  std::vector<ClockReport> first;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<ClockReport> reports;
    if (!TryEdit(session, request, reports)) return;
    // Only the first round still compares against the clocks the user asked for; later ones see
    // values already moved.
    if (round == 0) first = reports;
    bool moved = false;
    for (const ClockReport& r : reports) {
      if (!r.Differs() || !(r.clock == "memory" ? given.memory : given.engine)) continue;
      float& field = r.clock == "memory" ? request.memory_clock_mhz : request.engine_clock_mhz;
      field = MegahertzFor(std::round(r.set * 100.0f)).mhz;
      moved = true;
    }
    if (!moved) break;
  }
  for (const ClockReport& r : first)
    if (r.Differs() && (r.clock == "memory" ? given.memory : given.engine))
      std::fprintf(stderr,
                   "vrxflash: the PLL cannot make %.2f MHz for the %s clock; the nearest it "
                   "reaches, %.2f MHz, is set and written to the clock table\n",
                   r.asked, r.clock.c_str(), r.set);
}

}  // namespace vrx::cli
