/*
 * Reads each event's magnitude from the event file and writes the fitted self-exciting model out
 * as a CSV table and as summary text. LOAD_MAGNITUDES stops with a fault on the first bad line.
 * The two writers turn the model's mean-interval quantities back into the event file's time unit:
 * they divide rates by TimeUnit and multiply scales by it.
 */
#include "self_exciting_files.h"

#include <cmath>

#include "faults.h"
#include "freeform.h"
#include "output_file.h"
#include "report_fields.h"

void LOAD_MAGNITUDES(const std::string& Path, size_t nEvents, std::vector<double>& Magnitudes) {
  LineSource src;
  if (!OPEN_INPUT(src, Path, false)) REPORT_FAULT("cannot open the event file \"" + Path + "\"");
  Magnitudes.clear();
  std::string_view Line;
  int64_t nLine = 0;
  // The loop stops once nEvents magnitudes are held, so lines beyond the events' count are never
  // parsed. nLine also counts blank lines, so the reported line number matches the file.
  while (Magnitudes.size() < nEvents && NEXT_LINE(src, Line)) {
    ++nLine;
    if (Line.find_first_not_of(" \t") == std::string_view::npos) continue;
    // Each line is reparsed on its own as text, so a missing second number shows up as end of
    // input rather than a read from the next line.
    LineSource one;
    // NaN and Infinity read as such here, so that they are named for what they are.
    OPEN_TEXT(one, Line, true);
    float Time = 0.0f, Magnitude = NAN;
    const FreeVar vars[2] = {FREE_REAL(Time), FREE_REAL(Magnitude)};
    const FreeStatus status = READ_FREE(one, vars, 2);
    const std::string Where = "line " + std::to_string(nLine) + " of \"" + Path + "\"";
    if (status == FREE_END_OF_FILE) REPORT_FAULT(Where + " has no magnitude after its time");
    if (status != FREE_OK || !std::isfinite(Magnitude)) {
      REPORT_FAULT(Where + " has a magnitude that is not a finite number");
    }
    Magnitudes.push_back(Magnitude);
  }
  CLOSE_INPUT(src);
  // This is reached only when the file runs out first, since the loop cannot collect more than
  // nEvents.
  if (Magnitudes.size() < nEvents) REPORT_FAULT("the event file \"" + Path + "\" holds fewer magnitudes than times");
}

void WRITE_MODEL_TABLE(const std::string& Path, const SelfExcitingModel& model) {
  OutputFile file;
  OPEN_OUTPUT(file, Path, true);
  WRITE_TEXT_LINE(file, "parameter,value,stderr,unit");
  const auto row = [&](const std::string& name, double v, double se, const std::string& unit) {
    WRITE_TEXT_LINE(file, name + "," + SHORTEST(v) + "," + SHORTEST(se) + "," + unit);
  };
  // Mu is per mean interval, so dividing by TimeUnit gives events per file time unit. For example,
  // Mu 0.4 with TimeUnit 2 gives 0.2, and the standard error scales the same way.
  row("background_rate", model.Mu / model.TimeUnit, model.MuSE / model.TimeUnit, "events per time unit");
  row("background_share", model.Mu, model.MuSE, "background rate x mean interval");
  row("branching_ratio", model.Branching, model.BranchingSE, "offspring per event");
  // The mean interval is computed from the catalogue, not estimated, hence the standard error of
  // 0.
  row("mean_interval", model.TimeUnit, 0.0, "time unit");
  if (model.bMagnitudes) {
    row("alpha", model.Alpha, model.AlphaSE, "log10 productivity per magnitude unit");
    row("m0", model.M0, 0.0, "magnitude");
  }
  for (size_t k = 0; k < model.Tau.size(); ++k) {
    // The column name carries each scale in file time units, so each row names its own tau.
    row("weight_tau_" + ROUNDED(model.Tau[k] * model.TimeUnit, 4), model.Weight[k], model.WeightSE[k],
        "offspring per event of magnitude m0 on the scale tau (time units)");
  }
  CLOSE_OUTPUT(file);
}

std::string MODEL_SUMMARY_TEXT(const SelfExcitingModel& model) {
  std::string t = "Fit (self-exciting, " + std::to_string(model.Tau.size()) + " exponential scales from " +
                  ROUNDED(model.Tau.front() * model.TimeUnit, 3) + " to " +
                  ROUNDED(model.Tau.back() * model.TimeUnit, 3) + " time units):\n  background rate " +
                  ROUNDED(model.Mu / model.TimeUnit, 4) + " +- " + ROUNDED(model.MuSE / model.TimeUnit, 2) +
                  " per time unit, branching ratio " + ROUNDED(model.Branching, 3) + " +- " +
                  ROUNDED(model.BranchingSE, 2);
  if (model.bMagnitudes) {
    t += ", alpha " + ROUNDED(model.Alpha, 3) + " +- " + ROUNDED(model.AlphaSE, 2) + " (m0 " + ROUNDED(model.M0, 4) +
         ")";
  }
  // The kernel as the weights in use, with the scale that carries the most.
  size_t kMost = 0;
  // The strict comparison keeps the first of equal weights, so kMost stays 0 when all weights tie.
  for (size_t k = 0; k < model.Weight.size(); ++k) {
    if (model.Weight[k] > model.Weight[kMost]) kMost = k;
  }
  t += ";\n  most of the kernel on the scale " + ROUNDED(model.Tau[kMost] * model.TimeUnit, 3) +
       " (KTX_Model.csv has every weight).\n";
  return t;
}
