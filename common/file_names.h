// Every file the programs write or read in a run's folder, by its name: the run's files
// module (run_files.h) and the programs name them from here alone.
#pragma once

// The grid of DeltaLogLik over window end and log10 period (a Surfer ASCII grid).
inline constexpr char GRID_FILE_NAME[] = "KTX_out.grd";
// The table that ties every window to real time.
inline constexpr char STRETCH_TABLE_FILE_NAME[] = "StretchCoeff.dat";
// The folder of the scanner's per-window curves.
inline constexpr char CURVE_DIRECTORY_NAME[] = "DeltaLogLik_for_each_Window";
// The proof that the grid and the stretch table beside it are one run's pair: both
// files' sizes and checksums, written by the scanner with the pair.
inline constexpr char PAIR_STAMP_FILE_NAME[] = "KTX_pair.sum";
// The skeleton extractor's output.
inline constexpr char SKELETON_FILE_NAME[] = "KTX_Skeleton.dat";
// The significance report's tables: every cell, the levels, the periods chosen beforehand.
inline constexpr char REPORT_FILE_NAME[] = "KTX_Report.csv";
inline constexpr char LEVELS_FILE_NAME[] = "KTX_Levels.csv";
// The fitted model of the self-exciting null.
inline constexpr char MODEL_FILE_NAME[] = "KTX_Model.csv";
inline constexpr char PERIOD_FILE_NAME[] = "KTX_Period.csv";
