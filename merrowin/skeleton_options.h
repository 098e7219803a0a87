// merrowin's command line: without arguments the run holds its dialogue.
#pragma once

// Reads the options when there are any: --help and --version answer and end the
// program, a bad option ends it with one line on stderr and status 2. True when the
// command line held options.
bool TAKE_SKELETON_OPTIONS(int argc, char** argv);
