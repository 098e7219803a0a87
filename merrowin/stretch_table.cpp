#include "stretch_table.h"

#include <sys/stat.h>

#include <string>

#include "console.h"
#include "file_names.h"
#include "freeform.h"
#include "numbers.h"
#include "record_loader.h"
#include "skeleton.h"
#include "storage.h"

namespace {

struct StretchRecord {
  float WindowEnd = 0.0f;
  float Coeff = 0.0f;
};

// One record of the stretch table: four reals, the first and the fourth kept.
bool READ_STRETCH_RECORD(LineSource& src, StretchRecord& Record) {
  float Ignored[2] = {0.0f, 0.0f};
  const FreeVar vars[4] = {FREE_REAL(Record.WindowEnd), FREE_REAL(Ignored[0]), FREE_REAL(Ignored[1]),
                           FREE_REAL(Record.Coeff)};
  return READ_FREE(src, vars, 4) == FREE_OK;
}

bool SAME_FILE(const StretchCoefficients& table, const struct stat& st) {
  return st.st_dev == table.iDevice && st.st_ino == table.iInode && st.st_size == table.nBytes &&
         st.st_mtim.tv_sec == table.Modified.tv_sec && st.st_mtim.tv_nsec == table.Modified.tv_nsec;
}

}  // namespace

void LOAD_STRETCH_TABLE(StretchCoefficients& table) {
  const std::string Name = STRETCH_TABLE_FILE_NAME;
  LineSource src;
  // The scanner writes NaN and infinities as words; they read back as such.
  if (!OPEN_INPUT(src, Name, true)) REPORT_AND_STOP("File \"" + Name + "\" is absent.", RUN_FOLDER_NAME(Name));
  struct stat st;
  if (::fstat(src.fd, &st) == 0) {
    table.iDevice = st.st_dev;
    table.iInode = st.st_ino;
    table.nBytes = st.st_size;
    table.Modified = st.st_mtim;
  }
  // The table ends at the first record that does not read as four numbers, whatever
  // follows it.
  table.nWindows = COUNT_RECORDS(src, READ_STRETCH_RECORD, "too many records in \"" + Name + "\"");
  std::vector<StretchRecord> Records;
  LOAD_COUNTED_RECORDS(src, READ_STRETCH_RECORD, table.nWindows, Records, "the stretch table",
                       "\"" + Name + "\" changed while it was read");
  TAKE_STORAGE(table.StretchCoeff, Records.size(), "the stretch table");
  TAKE_STORAGE(table.WindowEnd, Records.size(), "the stretch table");
  for (size_t i = 0; i < Records.size(); ++i) {
    table.StretchCoeff[i] = Records[i].Coeff;
    table.WindowEnd[i] = Records[i].WindowEnd;
  }
}

bool STRETCH_TABLE_UNCHANGED(const StretchCoefficients& table) {
  struct stat st;
  return ::stat(STRETCH_TABLE_FILE_NAME, &st) == 0 && SAME_FILE(table, st);
}

void NOTE_WINDOW_ENDS_THAT_DIFFER(const StretchCoefficients& table, double xLo, float WindowEndStep) {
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
