// The skeleton extractor's reading of "KTX_out.grd", the measuring of its line 6
// included, followed by the skeleton over what was read: the input is the grid. The
// window count that the grid is checked against is the grid's own column count (when
// its second line reads and is not negative), so that most inputs get past the check.
//
// Any end of the program is allowed (a grid that does not hold what its header promises
// is the abnormal end); crashes, undefined behaviour, leaks (a file left open included),
// a single allocation of over 2 GB (a matrix sized from a count the file cannot back)
// and slow inputs are findings.
// A grid that reads must have the size its counts give.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "freeform.h"
#include "fuzz_console.h"
#include "inputs.h"
#include "output_file.h"
#include "skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_WRITE_FILE("KTX_out.grd", data, size);
  FUZZ_CONSOLE_RESET("");

  int32_t nWindows = 0;
  {
    LineSource memory;
    OPEN_TEXT(memory, std::string(reinterpret_cast<const char*>(data), size), true);
    int32_t nX = 0, nY = 0;
    const FreeVar counts[2] = {FREE_INTEGER(nX), FREE_INTEGER(nY)};
    // A stretch table has no negative count of windows.
    if (READ_FREE(memory, nullptr, 0) == FREE_OK && READ_FREE(memory, counts, 2) == FREE_OK && nX > 0) nWindows = nX;
  }

  const int fd = FUZZ_LOWEST_FREE_FD();
  // A stretch table of as many windows, each with the coefficient 1, that the folder
  // still holds as read.
  FUZZ_WRITE_FILE("StretchCoeff.dat", nullptr, 0);
  StretchTable table;
  FileIdentity TableRead;
  LOAD_STRETCH_TABLE(table, TableRead);
  table.nWindows = nWindows;
  table.StretchCoeff.assign(static_cast<size_t>(nWindows), 1.0f);
  table.WindowEnd.assign(static_cast<size_t>(nWindows), 0.0f);
  Grid grid;
  try {
    LOAD_GRID(table, TableRead, grid);
    if (grid.nX != nWindows || grid.Z.size() != static_cast<size_t>(grid.nX) * static_cast<size_t>(grid.nY > 0 ? grid.nY : 0)) {
      std::abort();
    }
    // A grid without values has no maxima; its column count may be one that only a
    // stretch table of as many records would match, and is not backed by this file.
    if (!grid.Z.empty()) WRITE_SKELETON(grid, table.StretchCoeff, 0.0f);
  } catch (const ProgramEnd&) {
  }
  // The lock on the folder that writing the skeleton took lasts to the end of a run.
  UNLOCK_WORKING_FOLDER();
  // An end thrown past the reader or the writer closes its file all the same.
  if (FUZZ_LOWEST_FREE_FD() != fd) std::abort();
  return 0;
}
