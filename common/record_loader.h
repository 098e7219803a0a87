// Files of records loaded in two passes: a counting pass up to the first record that
// does not read, then, once storage for that many is taken, a second pass that reads
// the same records again from the start. One value is kept of each record.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "freeform.h"

// Reads the next record from the source into Value; false when it does not read. Value
// carries over from one record to the next (an empty field leaves it as it was).
typedef bool (*ReadRecordFn)(LineSource& src, float& Value);

// The counting pass: how many records read, from where the source stands, before the
// first that does not. A count beyond the 32-bit range is the abnormal end, reported
// as tooMany.
int32_t COUNT_RECORDS(LineSource& src, ReadRecordFn readRecord, std::string_view tooMany);

// The second pass: sizes Values for nRecords, rewinds the source and reads its first
// nRecords records into Values. These reads have succeeded once; a failure means the
// file changed meanwhile, the abnormal end reported as changed, rather than a file
// read half.
void LOAD_COUNTED_RECORDS(LineSource& src, ReadRecordFn readRecord, int32_t nRecords, std::vector<float>& Values,
                          std::string_view changed);
