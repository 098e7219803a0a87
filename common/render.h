// Fixed-form rendering of numbers and the writing of output files, in three layers:
// the number fields (numbers.h), the records made of them (records.h) and the output
// files the records are written to (output_file.h).
#pragma once

#include "numbers.h"
#include "output_file.h"
#include "records.h"
