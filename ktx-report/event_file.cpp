/*
 * Reads one real per line from the event file into EventTimes, ending the run with a fault if the
 * file cannot be opened or the times decrease.
 */
#include "event_file.h"

#include "faults.h"
#include "freeform.h"
#include "output_file.h"

void LOAD_EVENT_FILE(const std::string& Path, std::vector<float>& EventTimes) {
  LineSource src;
  if (!OPEN_INPUT(src, Path, false)) REPORT_FAULT("cannot open the event file \"" + Path + "\"");
  NOTE_INPUT_FILE(src.fd, Path);
  EventTimes.clear();
  float Time = 0.0f;
  const FreeVar v = FREE_REAL(Time);
  while (READ_FREE(src, &v, 1) == FREE_OK) {
    // Equal times pass; only a drop is a fault, and the count reported is one-based, e.g. a third
    // time below the second names event 3.
    if (!EventTimes.empty() && Time < EventTimes.back()) {
      REPORT_FAULT("the times of \"" + Path + "\" decrease at event " + std::to_string(EventTimes.size() + 1));
    }
    EventTimes.push_back(Time);
  }
  CLOSE_INPUT(src);
}
