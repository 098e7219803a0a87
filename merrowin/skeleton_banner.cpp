/*
 * Holds the fixed lines of text shown before any input is read and hands them to the shared
 * program banner writer.
 */
#include "skeleton_banner.h"

#include "banner.h"

namespace {

// The final entry, a single space, ends the text with a line holding only that space.
const char* const BANNER[] = {
    "This is the program for calculating periods in real time units",
    "for output files of the program tolvaran.",
    "Two input files must be prepared preliminary within current directory:",
    "1) file \"StretchCoeff.dat\";",
    "2) file \"KTX_out.grd\".",
    "The program creates output file \"KTX_Skeleton.dat\" with 3 columns:",
    "1-st - cumulative number of events for right-hand end of windows,",
    "2-nd - log10 of dimensionless periods, correspond. to local",
    "       maximums of Log-Likelihood function increments which exceed",
    "       a given threshold;",
    "3-rd - period values in real time units.",
    " ",
};

}  // namespace

void WRITE_SKELETON_BANNER() { WRITE_PROGRAM_BANNER(BANNER); }
