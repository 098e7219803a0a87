// The short human summary on stdout: what was simulated, the levels of each alpha with
// the threshold to give merrowin, and the skeleton lines that reach each window level.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "run_files.h"
#include "run_layout.h"
#include "self_exciting.h"
#include "significance.h"

struct SummaryInputs {
  const ReportOptions* Options;
  const RunLayout* Run;
  const Grid* Values;  // the grid
  const StretchTable* Table;
  const std::vector<float>* RealPeriod;
  const CellVerdicts* Verdicts;
  const std::vector<LevelRow>* Levels;
  const std::vector<uint8_t>* SkeletonMarks;
  bool bSkeletonRead;   // KTX_Skeleton.dat was there and matched the grid
  int64_t nSkeletonLines;
  const SelfExcitingModel* Model = nullptr;   // the clustered null's fit
  const std::vector<float>* Statistic = nullptr;  // its conditional gains, as the grid's Z
  std::string ClusteringWarning;  // the Poisson or intervals null's doubt about the catalogue
};

std::string SUMMARY_TEXT(const SummaryInputs& in);
