#include "program.h"

#include <cstdint>
#include <vector>

#include "console.h"
#include "dialogue.h"
#include "events.h"
#include "layout.h"
#include "scan.h"
#include "scan_options.h"
#include "scanner_banner.h"
#include "writers.h"

void RUN_TOLVARAN(int argc, char** argv, const SearchEngine& engine) {
  CONSOLE_START("tolvaran");
  TAKE_SCAN_OPTIONS(argc, argv);
  WRITE_BANNER();
  // The run owns every array; each is sized once its count is known.
  std::vector<float> EventTimes;
  int32_t nMoments = 0;
  LOAD_EVENT_TIMES(argc, argv, EventTimes, nMoments);
  CHECK_EVENT_TIMES(EventTimes, nMoments);

  int32_t nPeriods = 0, iTwindow = 0, iTshift = 0;
  ASK_SCAN_PARAMETERS(nMoments, nPeriods, iTwindow, iTshift);

  const ScanLayout layout = MAKE_SCAN_LAYOUT(nMoments, nPeriods, iTwindow, iTshift);
  NOTE_EVENTS_AFTER_THE_LAST_WINDOW(layout, EventTimes);
  CHECK_WINDOW_LENGTHS(layout, EventTimes);

  ScanResults results;
  ALLOCATE_SCAN_STORAGE(layout, results);
  SCAN_WINDOWS(engine, layout, EventTimes, results, START_CONSOLE_PROGRESS(layout));
  PREPARE_DELTA_LOGLIK(layout, results);

  // The grid and the stretch table replace the old pair together, once both are
  // complete: merrowin reads them as a pair.
  OutputGroup pair;
  WRITE_GRID(layout, results, &pair);
  WRITE_STRETCH_TABLE(layout, results, &pair);
  REPLACE_GROUP(pair);
  WRITE_WINDOW_CURVES(layout, results);

  NORMAL_END();
}
