// Output files: opened by name for sequential writing, one line at a time, every line
// (the last included) ending with CR LF.
#pragma once

#include <string>
#include <string_view>

// An output file opened by name for sequential writing. It is created when missing
// and not emptied at opening; once its first line is written, nothing of the old
// contents remains after it. Opening with bEmptyAtOpen empties it at once instead.
// Every failure to open or write it is the abnormal end, naming the file and the
// reason.
//
// It owns its descriptor: a file that is still open when it goes out of scope (an end
// thrown past its writer) is closed then, and its lines not yet written are dropped.
// It stays where it was opened (the list of open files holds its address), so it is
// neither copied nor moved.
struct OutputFile {
  int fd = -1;
  std::string Name;
  std::string Buffer;  // lines not yet written
  long long nWritten = 0;
  bool bCut = false;   // the old contents after the first line are gone

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// Writes out the buffered lines of every output file still open (an error end keeps
// what was written before it).
void FLUSH_OPEN_OUTPUTS();

void OPEN_OUTPUT(OutputFile& file, const std::string& name, bool bEmptyAtOpen = false);
void CLOSE_OUTPUT(OutputFile& file);

// One line of text followed by CR LF.
void WRITE_TEXT_LINE(OutputFile& file, std::string_view text);
