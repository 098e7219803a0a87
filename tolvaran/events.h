// The scanner's input: the file's name, and the event times it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "layout.h"

// Asks for the input file's name until a file opens that is not one of this program's
// outputs (a blank answer takes the next command-line argument), counts and reads the
// event times, and reports the count.
// EventTimes receives the nMoments times in file order.
void LOAD_EVENT_TIMES(int argc, char** argv, std::vector<float>& EventTimes, int32_t& nMoments);

// Checks that the times never decrease and that the last exceeds the first; otherwise
// reports the fault and ends with the pause.
void CHECK_EVENT_TIMES(const std::vector<float>& EventTimes, int32_t nMoments);

// Notes on stderr the events after the last window's end, which the scan leaves out:
// their numbers and times.
void NOTE_EVENTS_AFTER_THE_LAST_WINDOW(const ScanLayout& layout, const std::vector<float>& EventTimes);
