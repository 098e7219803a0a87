// What the clustered null reads and writes beside the run's own files: the magnitudes
// of the event file, and the fitted self-exciting model (KTX_Model.csv and its lines
// in the summary).
#pragma once

#include <string>
#include <vector>

#include "self_exciting.h"

// The magnitude of each of the first nEvents events: the second number of each line
// that holds a time (blank lines passed over, as the times are read). A line without a
// second number, or whose magnitude is not a finite number, is a fault naming the line.
void LOAD_MAGNITUDES(const std::string& Path, size_t nEvents, std::vector<double>& Magnitudes);

// KTX_Model.csv: one row per parameter, "parameter,value,stderr,unit": the background
// rate, the branching ratio, the mean interval, alpha and m0 with magnitudes, and the
// weight of each kernel scale.
void WRITE_MODEL_TABLE(const std::string& Path, const SelfExcitingModel& model);

// The summary's lines on the fit.
std::string MODEL_SUMMARY_TEXT(const SelfExcitingModel& model);
