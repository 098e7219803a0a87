#include "stretch_table.h"

#include <string>

#include "console.h"
#include "file_names.h"
#include "freeform.h"
#include "record_loader.h"

namespace {

// One record of the stretch table: four reals, the fourth kept.
bool READ_STRETCH_RECORD(LineSource& src, float& Coeff) {
  float Ignored[3] = {0.0f, 0.0f, 0.0f};
  const FreeVar vars[4] = {FREE_REAL(Ignored[0]), FREE_REAL(Ignored[1]), FREE_REAL(Ignored[2]), FREE_REAL(Coeff)};
  return READ_FREE(src, vars, 4) == FREE_OK;
}

}  // namespace

void LOAD_STRETCH_TABLE(std::vector<float>& StretchCoeff, int32_t& nWindows) {
  const std::string Name = STRETCH_TABLE_FILE_NAME;
  LineSource src;
  // The scanner writes NaN and infinities as words; they read back as such.
  if (!OPEN_INPUT(src, Name, true)) REPORT_AND_STOP("File \"" + Name + "\" is absent.");
  // The table ends at the first record that does not read as four numbers, whatever
  // follows it.
  nWindows = COUNT_RECORDS(src, READ_STRETCH_RECORD, "too many records in \"" + Name + "\"");
  LOAD_COUNTED_RECORDS(src, READ_STRETCH_RECORD, nWindows, StretchCoeff, "\"" + Name + "\" changed while it was read");
}
