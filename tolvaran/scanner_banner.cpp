/*
 * Holds the scanner's fixed banner text and hands it, unchanged, to the shared banner writer.
 */
#include "scanner_banner.h"

#include "banner.h"

namespace {

// Each string is one console line, in order. The last, a single space, leaves a visually blank
// line before whatever WRITE_PROGRAM_BANNER writes after the text.
const char* const BANNER[] = {
    "This is the program for estimating periodic components of point process",
    "intensity within moving time window of fixed events capacity.",
    "Input file: the sequence of time moments (\"long column\" of numbers).",
    "Output file \"KTX_out.grd\" is a GRD-file for further using in Surfer",
    "for plotting 2D or 3D diagrams of evolution of difference between maximum",
    "values of logarithmic likelihood functions in dependence on right-hand end",
    "of moving events window in cumulative number of events and log10 of",
    "dimensionless periods. Correspondence with real time could be established",
    "using the output file \"StretchCoeff.dat\", which is a table with 4 columns:",
    "1-st - cumulative number of events for right-hand end of windows,",
    "2-nd - real time for right-hand end of windows,",
    "3-rd - length of window in real time (not in number of events),",
    "4-th - ratio of events window capacity to real time window length",
    "       or time stretching coefficient.",
    " ",
};

}  // namespace

void WRITE_BANNER() { WRITE_PROGRAM_BANNER(BANNER); }
