// merrowin: skeleton extractor. Reads the scanner's stretch table and grid, takes a
// threshold (asked, or from the options) and writes the skeleton; main owns every array.
#include "console.h"
#include "inputs.h"
#include "skeleton.h"
#include "skeleton_banner.h"
#include "skeleton_options.h"
#include "threshold.h"

int main(int argc, char** argv) {
  CONSOLE_START("merrowin");
  SkeletonRequest request;
  const bool bOptions = TAKE_SKELETON_OPTIONS(argc, argv, request);
  if (bOptions) CONSOLE_WITHOUT_DIALOGUE(request.Dir, false);
  WRITE_SKELETON_BANNER();

  StretchTable table;
  FileIdentity TableRead;
  LOAD_STRETCH_TABLE(table, TableRead);

  float Threshold = request.Threshold;
  if (!bOptions) ASK_THRESHOLD(Threshold);

  Grid grid;
  LOAD_GRID(table, TableRead, grid);

  WRITE_SKELETON(grid, table.StretchCoeff, Threshold);
  NORMAL_END();
}
