// The files the two programs write in the working directory, by their names. The first
// two pass from the scanner to the skeleton extractor, which reads them back.
#pragma once

// The grid of DeltaLogLik over window end and log10 period (a Surfer ASCII grid).
inline constexpr char GRID_FILE_NAME[] = "KTX_out.grd";
// The table that ties every window to real time.
inline constexpr char STRETCH_TABLE_FILE_NAME[] = "StretchCoeff.dat";
// The folder of the scanner's per-window curves.
inline constexpr char CURVE_DIRECTORY_NAME[] = "DeltaLogLik_for_each_Window";
// The skeleton extractor's output.
inline constexpr char SKELETON_FILE_NAME[] = "KTX_Skeleton.dat";
