// Console dialogue: message records, answers, the pause that ends an error report, and
// the abnormal end. tolvaran and merrowin talk to the user only through these routines,
// in the dialogue or, when their options replace it, without one.
//
// A record is a control character and a text. On a terminal a blank control starts a
// new line and "+" overwrites the current one; the line feed that ends a shown line is
// held back until the next record or read. Written to a file or pipe, every record is
// its control character, its text and CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Called once at the start of main: notes whether stdout is a terminal and names the
// program in abnormal-end reports. The signal handlers are installed before main starts:
// every signal whose default action ends the process ends it with one line on stderr
// that names the event and status 128 + the signal's number.
void CONSOLE_START(const char* programName);

// Starts a run without dialogue, its parameters taken from options: console records
// are shown on a terminal only (the banner and the progress), and an input fault ends
// the run at once with one line on stderr and status 1, without the pause. Files of the
// run folder are named in such lines as Folder/NAME (see RUN_FOLDER_NAME).
// The run folder becomes the working folder (made first, with the folders above it,
// when bMake and it is missing);
// one that cannot be entered is an input fault.
void CONSOLE_WITHOUT_DIALOGUE(const std::string& Folder, bool bMake);

// A file of the run folder by the name a fault line gives it: NAME itself in the
// dialogue's working folder, Folder/NAME for the folder of a run without dialogue.
std::string RUN_FOLDER_NAME(std::string_view name);

// Normal end: writes a held-back line feed, flushes stdout and exits with status 0.
[[noreturn]] void NORMAL_END();

// Writes one record with the given control character (' ' or '+').
void WRITE_RECORD(char cControl, std::string_view text);

// One message line with a blank control character; in the second form the integer
// follows the text directly in a 12-column right-aligned field.
void WRITE_LINE(std::string_view text);
void WRITE_LINE(std::string_view text, int32_t iValue);

// Makes the console ready for a read: writes a held-back line feed and flushes stdout.
void CONSOLE_BEFORE_READ();

// Reads one raw line from standard input (a trailing CR removed). End of input is the
// abnormal end.
std::string READ_CONSOLE_LINE();

// The name answer: the whole answer line with its leading blanks moved to the end.
// nLength is the length up to the last non-blank. (A line too long to be held whole is
// far too long to name a file, and no file opens by it.)
void READ_NAME(std::string& Name, int32_t& nLength);

// One free-form read of a numeric answer. Returns false when the first value is not a
// valid value of the kind; the caller then asks again. An empty answer (a leading
// comma or slash) succeeds and leaves the variable as it was.
// With bSpecialWords the words NaN and Infinity read as reals too.
bool READ_INTEGER(int32_t& iValue);
bool READ_REAL(float& rValue, bool bSpecialWords = false);

// Ends the report of an input fault: "Press <Enter> to terminate...", waits for one
// line, writes "Stop - Program terminated." and exits with status 1: a script that runs
// the programs one after the other stops at the first that did not complete. Cause is
// the fault in the report's own words, File the input it concerns (empty when Cause
// names it): an end of input at the pause names the cause on stderr, and a run without
// dialogue reports "File: Cause" there instead of pausing.
[[noreturn]] void PAUSE_AND_STOP(std::string_view Cause, std::string_view File = {});

// An error report of one message line, which is its cause, then PAUSE_AND_STOP.
[[noreturn]] void REPORT_AND_STOP(std::string_view message, std::string_view File = {});

// What a run leaves out or doubts, said without touching the console text: one line on
// stderr, the program's name and the note.
void WRITE_NOTE(std::string_view note);

// Whether a line shown on stderr still waits for its end (a progress line on a
// terminal): a report that ends the program then starts on a line of its own.
void SET_STDERR_LINE_OPEN(bool bOpen);

// A condition the dialogue does not handle: one line on stderr that names it, and exit
// status 2.
[[noreturn]] void ABNORMAL_END(std::string_view condition);

// Every end of the program but a signal's goes through END_PROGRAM: the hook given to
// SET_END_HOOK runs first (a run shared among processes ends its other ranks there),
// then the process exits with status.
[[noreturn]] void END_PROGRAM(int status);
void SET_END_HOOK(void (*hook)(int status));

// Standard output is a launcher's forwarding channel (the ranks of a shared run), which
// may show itself as a terminal: the records are written as to a file, whatever it says.
void CONSOLE_STDOUT_FORWARDED();

// For a rank other than 0 of a shared run: the signals that come from outside (a
// control-C, kill, the launcher ending the job) end it silently, by their default action.
// Rank 0 reports them; its own faults' signals (a segmentation fault, an abort) are
// still reported by the rank they hit.
void CONSOLE_QUIET_OUTSIDE_SIGNALS();
