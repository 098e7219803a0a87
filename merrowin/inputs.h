// Start-up of the skeleton extractor: the banner and notice, the stretch table, the
// threshold and the grid that the scanner left in the working directory, each in a
// file of its own.
#pragma once

#include "grid.h"
#include "skeleton_banner.h"
#include "stretch_table.h"
#include "threshold.h"
