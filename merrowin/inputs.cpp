#include "inputs.h"

#include <string>

#include "console.h"
#include "numbers.h"
#include "output_file.h"

void LOAD_STRETCH_TABLE(StretchTable& table, FileIdentity& TableRead) {
  const std::string Name = STRETCH_TABLE_FILE_NAME;
  LineSource src;
  if (!OPEN_RUN_FILE(src, Name)) REPORT_AND_STOP("File \"" + Name + "\" is absent.", RUN_FOLDER_NAME(Name));
  TableRead = IDENTITY_OF(src.fd);
  READ_STRETCH_TABLE(src, Name, table);
}

void LOAD_GRID(const StretchTable& table, const FileIdentity& TableRead, Grid& grid) {
  LineSource src;
  // The pair is read as one run left it: no run replaces files while the grid is opened
  // and read and the pair checked.
  LOCK_WORKING_FOLDER(false);
  if (!OPEN_RUN_FILE(src, GRID_FILE_NAME)) {
    REPORT_AND_STOP(std::string("File \"") + GRID_FILE_NAME + "\" is absent.", RUN_FOLDER_NAME(GRID_FILE_NAME));
  }
  const std::string Pair = RUN_FOLDER_NAME(STRETCH_TABLE_FILE_NAME) + " and " + RUN_FOLDER_NAME(GRID_FILE_NAME);
  if (!STILL_THE_FILE(STRETCH_TABLE_FILE_NAME, TableRead)) REPORT_AND_STOP(PAIR_MISMATCH_MESSAGE, Pair);
  {
    // The table is still the file that was read, so reading it again reads the same.
    LineSource again;
    if (!OPEN_RUN_FILE(again, STRETCH_TABLE_FILE_NAME) || PROVE_PAIR(".", src.fd, again.fd) == PAIR_MISMATCHED) {
      REPORT_AND_STOP(PAIR_MISMATCH_MESSAGE, Pair);
    }
  }

  READ_GRID_COUNTS(src, GRID_FILE_NAME, ABNORMAL_END, grid);
  if (grid.nX != table.nWindows) REPORT_AND_STOP(PAIR_MISMATCH_MESSAGE, Pair);
  // nX equals nWindows here, so it is not negative.
  READ_GRID_VALUES(src, GRID_FILE_NAME, ABNORMAL_END, grid);
  if (grid.nX > 0) NOTE_GRID_LINES_LEFT_UNREAD(src);
  UNLOCK_WORKING_FOLDER();
  NOTE_WINDOW_ENDS_THAT_DIFFER(table, grid.xLo, WINDOW_END_STEP(grid.xLo, grid.xHi, grid.nX));
}

void NOTE_WINDOW_ENDS_THAT_DIFFER(const StretchTable& table, double xLo, float WindowEndStep) {
  for (int64_t i = 1; i <= table.nWindows; ++i) {
    const float x = static_cast<float>(WINDOW_X(xLo, WindowEndStep, i));
    const float End = table.WindowEnd[i - 1];
    // NaN on both sides is no difference the pair shows.
    if (End == x || (End != End && x != x)) continue;
    WRITE_NOTE("record " + std::to_string(i) + " of \"" + STRETCH_TABLE_FILE_NAME + "\" is for the window ending at " +
               SHORTEST_DIGITS(End) + ", but column " + std::to_string(i) + " of \"" + GRID_FILE_NAME +
               "\" ends at " + SHORTEST_DIGITS(x) + ": the two files were not written by one run");
    return;
  }
}
