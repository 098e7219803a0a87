// The catalogue of event times that the intervals null resamples.
#pragma once

#include <string>
#include <vector>

// The event times, by tolvaran's rule: the first number of each line, blank lines
// passed over, up to the first line that is not a number. A file that cannot be opened
// or times that decrease are a fault.
void LOAD_EVENT_FILE(const std::string& Path, std::vector<float>& EventTimes);
