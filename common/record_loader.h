// Files of records loaded in two passes: a counting pass up to the first record that
// does not read, then, once storage for that many is taken, a second pass that reads
// the same records again from the start.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "console.h"
#include "freeform.h"
#include "storage.h"

// Reads the next record from the source into Record; false when it does not read. The
// record carries over from one read to the next (an empty field leaves its value as it
// was).
template <class Record>
using ReadRecordFn = bool (*)(LineSource& src, Record& record);

// The counting pass: how many records read, from where the source stands, before the
// first that does not. A count beyond the 32-bit range is the abnormal end, reported
// as tooMany.
template <class Record>
int32_t COUNT_RECORDS(LineSource& src, ReadRecordFn<Record> readRecord, std::string_view tooMany) {
  int32_t nRecords = 0;
  Record record{};
  while (readRecord(src, record)) {
    if (nRecords == std::numeric_limits<int32_t>::max()) ABNORMAL_END(tooMany);
    ++nRecords;
  }
  return nRecords;
}

// The second pass: sizes Records for nRecords (storage for what), rewinds the source and
// reads its first
// nRecords records into Records. These reads have succeeded once; a failure means the
// file changed meanwhile, the abnormal end reported as changed, rather than a file read
// half.
template <class Record>
void LOAD_COUNTED_RECORDS(LineSource& src, ReadRecordFn<Record> readRecord, int32_t nRecords,
                          std::vector<Record>& Records, const char* what, std::string_view changed) {
  TAKE_STORAGE(Records, static_cast<uint64_t>(nRecords), what);
  REWIND_INPUT(src);
  Record record{};
  for (int32_t i = 0; i < nRecords; ++i) {
    if (!readRecord(src, record)) ABNORMAL_END(changed);
    Records[i] = record;
  }
}
