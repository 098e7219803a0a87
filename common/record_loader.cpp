/*
 * Float records are loaded in two passes: COUNT_RECORDS reads from where the source stands until a
 * read fails, then LOAD_COUNTED_RECORDS sizes Values, rewinds and reads that many again, ending
 * abnormally if one no longer reads.
 */
#include "record_loader.h"

#include <limits>

#include "console.h"

int32_t COUNT_RECORDS(LineSource& src, ReadRecordFn readRecord, std::string_view tooMany) {
  int32_t nRecords = 0;
  float Value = 0.0f;
  while (readRecord(src, Value)) {
    if (nRecords == std::numeric_limits<int32_t>::max()) ABNORMAL_END(tooMany);
    ++nRecords;
  }
  return nRecords;
}

void LOAD_COUNTED_RECORDS(LineSource& src, ReadRecordFn readRecord, int32_t nRecords, std::vector<float>& Values,
                          std::string_view changed) {
  Values.assign(static_cast<size_t>(nRecords), 0.0f);
  REWIND_INPUT(src);
  float Value = 0.0f;
  for (int32_t i = 0; i < nRecords; ++i) {
    if (!readRecord(src, Value)) ABNORMAL_END(changed);
    Values[i] = Value;
  }
}
