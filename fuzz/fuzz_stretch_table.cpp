// The skeleton extractor's reading of "StretchCoeff.dat": the input is the table. It is
// read as the program reads it (special words on, the counting pass, the second pass).
//
// The file is there and does not change, so the reading must return: any end of the
// program is a finding. The count and the coefficients must be what reads of four
// reals over the same bytes held in memory give, and the file must be closed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "freeform.h"
#include "fuzz_console.h"
#include "inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_WRITE_FILE("StretchCoeff.dat", data, size);
  FUZZ_CONSOLE_RESET("");
  const int fd = FUZZ_LOWEST_FREE_FD();
  StretchTable table;
  FileIdentity TableRead;
  table.nWindows = -1;
  try {
    LOAD_STRETCH_TABLE(table, TableRead);
  } catch (const ProgramEnd&) {
    std::abort();
  }
  const int32_t nWindows = table.nWindows;
  if (nWindows < 0 || table.StretchCoeff.size() != static_cast<size_t>(nWindows) ||
      table.WindowEnd.size() != static_cast<size_t>(nWindows)) {
    std::abort();
  }
  if (FUZZ_LOWEST_FREE_FD() != fd) std::abort();

  LineSource memory;
  OPEN_TEXT(memory, std::string(reinterpret_cast<const char*>(data), size), true);
  float Record[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const FreeVar vars[4] = {FREE_REAL(Record[0]), FREE_REAL(Record[1]), FREE_REAL(Record[2]), FREE_REAL(Record[3])};
  for (int32_t i = 0; i < nWindows; ++i) {
    if (READ_FREE(memory, vars, 4) != FREE_OK) std::abort();
    if (std::memcmp(&Record[3], &table.StretchCoeff[i], sizeof(float)) != 0) std::abort();
    if (std::memcmp(&Record[0], &table.WindowEnd[i], sizeof(float)) != 0) std::abort();
  }
  if (READ_FREE(memory, vars, 4) == FREE_OK) std::abort();
  return 0;
}
