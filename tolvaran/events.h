// The scanner's input: the file's name, and the event times it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"

// Asks for the input file's name until a file opens that is not one of this program's
// outputs (a blank answer takes the next command-line argument), counts and reads the
// event times, and reports the count.
// EventTimes receives the nMoments times in file order, Name the file's name.
void LOAD_EVENT_TIMES(int argc, char** argv, std::vector<float>& EventTimes, int32_t& nMoments, std::string& Name);

// The same for the file named in the options, opened by Path and called Name in the
// reports: one that cannot be opened, or is one of this program's outputs, is an input
// fault instead of a question asked again.
void LOAD_NAMED_EVENT_TIMES(const std::string& Path, const std::string& Name, std::vector<float>& EventTimes,
                            int32_t& nMoments);

// Checks that the times of the file Name never decrease and that the last exceeds the
// first; otherwise reports the fault and ends with the pause.
void CHECK_EVENT_TIMES(const std::vector<float>& EventTimes, int32_t nMoments, const std::string& Name);

// Notes on stderr the events after the last window's end, which the scan leaves out:
// their numbers and times.
void NOTE_EVENTS_AFTER_THE_LAST_WINDOW(const ScanLayout& layout, const std::vector<float>& EventTimes);
