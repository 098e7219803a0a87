// tolvaran's command line. Without arguments, or with file names only (the fallback of
// an empty name answer), the run holds its dialogue; a first argument that starts with
// '-' makes the whole command line options.
#pragma once

// Reads the options when the command line is options: --help and --version answer and
// end the program, a bad option ends it with one line on stderr and status 2. True
// when the command line was options.
bool TAKE_SCAN_OPTIONS(int argc, char** argv);
