// The grid cells that merrowin reported: each line of KTX_Skeleton.dat tied to its cell.
#pragma once

#include <cstdint>
#include <vector>

#include "run_files.h"
#include "run_layout.h"

// Marks (1) the cell of every skeleton line in Marks (laid out as the grid's Z) and returns
// true. A line that is not a local maximum of the grid over period (strictly above both
// neighbours, as merrowin requires) belongs to another run: nothing is marked, iBadLine
// receives the line's number (from 1), and false is returned.
bool MARK_SKELETON_CELLS(const std::vector<SkeletonLine>& Lines, const Grid& grid, const RunLayout& run,
                         std::vector<uint8_t>& Marks, int64_t& iBadLine);

// Marks (1) every cell that merrowin lists at threshold 0: a local maximum over period
// by its rule (IS_SKELETON_NODE), so the report needs no merrowin run before it.
void MARK_LOCAL_MAXIMA(const Grid& grid, std::vector<uint8_t>& Marks);
