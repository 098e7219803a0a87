// The two files that pass from the scanner to the skeleton extractor, by their names in
// the working directory: the scanner writes them, the extractor reads them back.
#pragma once

// The grid of DeltaLogLik over window end and log10 period (a Surfer ASCII grid).
inline constexpr char GRID_FILE_NAME[] = "KTX_out.grd";
// The table that ties every window to real time.
inline constexpr char STRETCH_TABLE_FILE_NAME[] = "StretchCoeff.dat";
