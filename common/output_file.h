// Output files: opened by name for sequential writing, one line at a time, every line
// (the last included) ending with CR LF.
//
// An output file is replaced, never mixed: its lines go to a temporary file beside it,
// which is renamed over the name once it is complete, so a reader never sees half a file
// and a hard link to the old file keeps the old contents. A name that is a symbolic link
// is written through to its target. Something that is not a plain file (a device, a named
// pipe) is written in place. Runs in one folder exclude each other while they replace
// files: the first output opened takes a lock on the run's folder itself (the working
// folder unless the program names another), held to the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Outputs that are renamed over their names together, once all of them are complete, so
// that a run that stops on the way leaves them wholly old or wholly new; each is renamed
// in the order they were opened, right after the other.
struct OutputGroup {
  static constexpr int MAX_FILES = 4;
  int nFiles = 0;
  int iTemporary[MAX_FILES] = {};  // their entries in the list of temporary files
};

// An output file opened by name for sequential writing. When it is closed its contents
// are exactly the lines written; when no line is written, an existing file keeps its old
// contents, unless it was opened with bEmptyAtOpen. Every failure to open or write it is
// the abnormal end, naming the file and the reason.
//
// It owns its descriptor: a file that is still open when it goes out of scope (an end
// thrown past its writer) is closed then and not renamed over its name. It stays where it
// was opened (the list of open files holds its address), so it is neither copied nor moved.
struct OutputFile {
  int fd = -1;
  std::string Name;      // the name it was opened by, for reports
  std::string Target;    // the file it replaces: Name with its symbolic links followed
  int iTemporary = -1;   // its entry in the list of temporary files; -1 when written in place
  bool bTargetExists = false;
  bool bEmptyAtOpen = false;
  OutputGroup* pGroup = nullptr;
  std::string Buffer;    // lines not yet written
  long long nWritten = 0;
  bool bCut = false;     // written in place: the old contents after the first line are gone
  uint64_t Checksum = 0; // of the bytes written so far (FILE_CHECKSUM's)

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// Completes every output file still open (an error end keeps what was written before it):
// its lines are written out and it replaces its name, as when it is closed.
void FLUSH_OPEN_OUTPUTS();

// With a group, the file is renamed over its name only by REPLACE_GROUP. A member of a
// group that has to be written in place (its folder takes no new file) is emptied when
// it is opened: the members, all opened before any is written, then never show an old
// file beside a new one.
void OPEN_OUTPUT(OutputFile& file, const std::string& name, bool bEmptyAtOpen = false, OutputGroup* group = nullptr);
// As OPEN_OUTPUT, for a file the run can do without: false, and nothing said, when it
// cannot be opened.
bool TRY_OPEN_OUTPUT(OutputFile& file, const std::string& name, bool bEmptyAtOpen = false,
                     OutputGroup* group = nullptr);
void CLOSE_OUTPUT(OutputFile& file);
// Renames the closed files of the group over their names, one right after the other in
// the order they were opened, with the signals that end the program held back meanwhile.
void REPLACE_GROUP(OutputGroup& group);

// Removes the temporary files of outputs not yet complete: called at every end but the
// normal one. Async-signal-safe.
void DISCARD_UNFINISHED_OUTPUTS();

// Notes an open file as an input of the run: an output whose name leads to it (by a
// symbolic or a hard link) is refused, the abnormal end, and the input kept intact.
void NOTE_INPUT_FILE(int fd, const std::string& Name);
// The same refusal for an output name before the output is opened: a run that would be
// refused at its end is refused before its work.
void CHECK_NOT_AN_INPUT(const std::string& name);

// The folder whose lock the run takes: "." unless set before the first lock.
void SET_RUN_FOLDER(const std::string& Folder);
// The lock on the run's folder that runs take while they replace files: exclusive to
// replace, shared to read the files of a run that must belong together. A wait for
// another run is said on stderr. A folder that cannot be locked is said on stderr once,
// and nothing is waited for. The first exclusive lock removes the temporary files that
// runs killed on the way left in the folder and its folder of curves: none of them is
// still being written while the folder is held.
void LOCK_WORKING_FOLDER(bool bExclusive);
void UNLOCK_WORKING_FOLDER();

// The checksum of the run's files (64-bit FNV-1a) over n more bytes, from the sum so
// far; start from FILE_CHECKSUM_START.
inline constexpr uint64_t FILE_CHECKSUM_START = 14695981039346656037ULL;
uint64_t FILE_CHECKSUM(uint64_t sum, const char* data, size_t n);

// One line of text followed by CR LF.
void WRITE_TEXT_LINE(OutputFile& file, std::string_view text);
