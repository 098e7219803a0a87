#include "program.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "dialogue.h"
#include "events.h"
#include "layout.h"
#include "scan.h"
#include "scan_options.h"
#include "scan_parameters.h"
#include "scanner_banner.h"
#include "shared_scan.h"
#include "writers.h"

namespace {

// The event file's path as seen from here, so that it still opens once the run folder
// is the working folder.
std::string PATH_FROM_HERE(const std::string& name) {
  if (name[0] == '/') return name;
  std::vector<char> here(4096);
  if (::getcwd(here.data(), here.size()) == nullptr) return name;
  return std::string(here.data()) + "/" + name;
}

// The window must fit the catalogue: which it does not is known only from the file, so
// a window too long is an input fault.
void CHECK_WINDOW_FITS(const ScanParameters& p, int32_t nMoments, const std::string& Name) {
  if (p.iTwindow <= MOST_WINDOW(nMoments)) return;
  PAUSE_AND_STOP("Moving time window is too long ! The window of " + std::to_string(p.iTwindow) +
                     " events is longer than the " + std::to_string(nMoments) + " events of the file.",
                 Name);
}

// A rank other than 0 of a shared run: its blocks of the scans rank 0 orders, until
// told to end.
[[noreturn]] void SERVE_SCANS(const SearchEngine& engine) {
  for (;;) {
    RankOrder order;
    AWAIT_ORDER(order);
    if (order.iKind != ORDER_SCAN) ABNORMAL_END("an order of unknown kind came to a rank");
    SERVE_SCAN(order, engine);
  }
}

}  // namespace

void RUN_TOLVARAN(int argc, char** argv, const SearchEngine& engine) {
  CONSOLE_START("tolvaran");
  if (START_RANKS(argc, argv) != 0) SERVE_SCANS(engine);
  ScanRequest request;
  const bool bOptions = TAKE_SCAN_OPTIONS(argc, argv, request);
  std::string EventsPath;
  if (bOptions) {
    EventsPath = PATH_FROM_HERE(request.EventsFile);
    CONSOLE_WITHOUT_DIALOGUE(request.Dir, true);
  }
  WRITE_BANNER();
  // The run owns every array; each is sized once its count is known.
  std::vector<float> EventTimes;
  int32_t nMoments = 0;
  std::string EventsName = request.EventsFile;
  if (bOptions) {
    LOAD_NAMED_EVENT_TIMES(EventsPath, EventsName, EventTimes, nMoments);
  } else {
    LOAD_EVENT_TIMES(argc, argv, EventTimes, nMoments, EventsName);
  }
  CHECK_EVENT_TIMES(EventTimes, nMoments, EventsName);

  // Filled by the options or by the dialogue; nothing after this knows which.
  ScanParameters parameters = request.Parameters;
  if (bOptions) {
    CHECK_WINDOW_FITS(parameters, nMoments, EventsName);
  } else {
    ASK_SCAN_PARAMETERS(nMoments, parameters);
  }

  const ScanLayout layout =
      MAKE_SCAN_LAYOUT(nMoments, parameters.nPeriods, parameters.iTwindow, parameters.iTshift);
  NOTE_EVENTS_AFTER_THE_LAST_WINDOW(layout, EventTimes);
  CHECK_WINDOW_LENGTHS(layout, EventTimes, EventsName);

  ScanResults results;
  ALLOCATE_SCAN_STORAGE(layout, results);
  SCAN_WINDOWS(SHARED_SEARCH_ENGINE(engine), layout, EventTimes, results, START_CONSOLE_PROGRESS(layout));
  PREPARE_DELTA_LOGLIK(layout, results);

  // merrowin and ktx-report read the grid and the stretch table as a pair.
  WRITE_RUN_PAIR(layout, results);
  WRITE_WINDOW_CURVES(layout, results);

  NORMAL_END();
}
