#include "dialogue.h"

#include "console.h"

// Asks a count of events, in two lines, until the answer is an integer above Low that
// does not pass High; an answer above High gets the line Refusal, followed by High
// where bShowHigh is set.
static void ASK_EVENT_COUNT(const char* question, int32_t Low, int32_t High, const char* Refusal, bool bShowHigh,
                            int32_t& Answer) {
  for (;;) {
    WRITE_LINE(question);
    WRITE_LINE("in number of events ?");
    if (!READ_INTEGER(Answer)) continue;
    if (Answer <= Low) continue;
    if (Answer > High) {
      if (bShowHigh) {
        WRITE_LINE(Refusal, High);
      } else {
        WRITE_LINE(Refusal);
      }
      continue;
    }
    break;
  }
}

void ASK_SCAN_PARAMETERS(int32_t nMoments, int32_t& nPeriods, int32_t& iTwindow, int32_t& iTshift) {
  nPeriods = 0;
  iTwindow = 0;
  iTshift = 0;
  for (;;) {
    WRITE_LINE("What is the number of period values = ?");
    if (!READ_INTEGER(nPeriods)) continue;
    if (nPeriods <= 1) continue;
    break;
  }
  ASK_EVENT_COUNT("What is the length of time window", 1, nMoments, "Moving time window is too long !", false,
                  iTwindow);
  ASK_EVENT_COUNT("What is the shift of moving time window", 0, iTwindow,
                  "Moving time window shift should be 1 <= iTshift <=", true, iTshift);
}
