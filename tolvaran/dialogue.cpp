#include "dialogue.h"

#include "console.h"

namespace {

// One integer question: its one or two lines, the range of acceptable answers, and the
// message an answer above the range draws (followed by the upper bound when
// bShowMost).
struct IntegerQuestion {
  const char* Line1;
  const char* Line2;  // nullptr for a question of one line
  int32_t iLeast;
  int32_t iMost;
  const char* TooLarge;
  bool bShowMost;
};

// Asks until the answer lies in the range. An answer that is not a number, or lies
// below the range, asks again silently. iValue keeps the last answer read, so an
// empty answer repeats it.
void ASK_INTEGER(const IntegerQuestion& q, int32_t& iValue) {
  iValue = 0;
  for (;;) {
    WRITE_LINE(q.Line1);
    if (q.Line2 != nullptr) WRITE_LINE(q.Line2);
    if (!READ_INTEGER(iValue)) continue;
    if (iValue < q.iLeast) continue;
    if (iValue > q.iMost) {
      if (q.bShowMost) {
        WRITE_LINE(q.TooLarge, q.iMost);
      } else {
        WRITE_LINE(q.TooLarge);
      }
      continue;
    }
    return;
  }
}

}  // namespace

void ASK_SCAN_PARAMETERS(int32_t nMoments, ScanParameters& p) {
  ASK_INTEGER({"What is the number of period values = ?", nullptr, LEAST_PERIODS, MOST_PERIODS, "", false},
              p.nPeriods);
  ASK_INTEGER({"What is the length of time window", "in number of events ?", LEAST_WINDOW, MOST_WINDOW(nMoments),
               "Moving time window is too long !", false},
              p.iTwindow);
  ASK_INTEGER({"What is the shift of moving time window", "in number of events ?", LEAST_SHIFT,
               MOST_SHIFT(p.iTwindow), "Moving time window shift should be 1 <= iTshift <=", true},
              p.iTshift);
}
