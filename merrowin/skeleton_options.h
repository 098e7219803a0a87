// merrowin's command line: without arguments the run holds its dialogue; with options
// they give the threshold the dialogue would ask, and the run folder.
#pragma once

#include <string>

struct SkeletonRequest {
  float Threshold = 0.0f;
  std::string Dir = ".";  // the run folder: tolvaran's outputs, and the skeleton
};

// Reads the options when there are any: --help and --version answer and end the
// program, a usage fault ends it with one line on stderr and status 2. True when the
// command line held options and filled request.
bool TAKE_SKELETON_OPTIONS(int argc, char** argv, SkeletonRequest& request);
