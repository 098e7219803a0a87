#include "events.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console.h"
#include "file_names.h"
#include "numbers.h"
#include "freeform.h"
#include "record_loader.h"

namespace {

std::string TRIM_BLANKS(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The name to open for one answer. A blank answer takes the next command-line argument
// not yet taken; when none is left, or it is blank, the name is asked once more.
std::string NAME_FOR_ANSWER(int argc, char** argv, int& iNextArg) {
  std::string InputFileName;
  int32_t nLength = 0;
  READ_NAME(InputFileName, nLength);
  if (nLength > 0) return InputFileName.substr(0, nLength);
  std::string name;
  if (iNextArg < argc) name = TRIM_BLANKS(argv[iNextArg++]);
  if (name.empty()) {
    WRITE_LINE("File name missing or blank - please enter file name");
    WRITE_LINE("UNIT 1? ");
    name = TRIM_BLANKS(READ_CONSOLE_LINE());
  }
  return name;
}

// One event time by the file's rule: the first value of the next line with content.
// A line that starts with a comma or a slash repeats the value already in Time.
bool READ_EVENT_TIME(LineSource& src, float& Time) {
  const FreeVar v = FREE_REAL(Time);
  return READ_FREE(src, &v, 1) == FREE_OK;
}

bool SAME_FILE(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the open file is one that this program writes: the grid or the stretch table of
// this folder, or a file in its folder of curves, by any name (a link included). Read as
// input, it would be replaced by the run's own output.
bool IS_OWN_OUTPUT(int fd) {
  struct stat in, out;
  if (::fstat(fd, &in) != 0) return false;
  for (const char* name : {GRID_FILE_NAME, STRETCH_TABLE_FILE_NAME}) {
    if (::stat(name, &out) == 0 && SAME_FILE(in, out)) return true;
  }
  DIR* curves = ::opendir(CURVE_DIRECTORY_NAME);
  if (curves == nullptr) return false;
  bool bFound = false;
  while (const dirent* entry = ::readdir(curves)) {
    if (::fstatat(::dirfd(curves), entry->d_name, &out, 0) == 0 && SAME_FILE(in, out)) {
      bFound = true;
      break;
    }
  }
  ::closedir(curves);
  return bFound;
}

// Up to 40 characters of a line for a note, with bytes that are not printable shown as
// '?'.
std::string NOTE_TEXT(std::string_view line) {
  std::string text(line.substr(0, 40));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return line.size() > 40 ? text + "..." : text;
}

// Why a field is no event time.
const char* WHY_NOT_A_TIME(std::string_view line, int32_t nTimesBefore) {
  const size_t i = line.find_first_not_of(" \t");
  const size_t j = line.find_first_of(" \t,/", i);
  const std::string_view field = i == std::string_view::npos ? std::string_view() : line.substr(i, j - i);
  if (LOOKS_LIKE_A_REAL(field)) return "a number beyond the range of a float";
  return nTimesBefore == 0 ? "a heading, not a number" : "a word, not a number";
}

// The counting pass stopped at a line that is not a time, before the file's end: the
// data end there. Says where and why, and how much of the file is not read.
void NOTE_WHERE_THE_TIMES_END(LineSource& src, int32_t nMoments) {
  const int64_t iLine = src.nLine;
  std::string note = "the event times end at line " + std::to_string(iLine) + " of \"" + src.Name + "\": \"" +
                     NOTE_TEXT(src.LastLine) + "\" is " + WHY_NOT_A_TIME(src.LastLine, nMoments);
  const int64_t nLeft = NON_BLANK_LINES_LEFT(src);
  note += "; " + std::to_string(nLeft) + " non-blank line" + (nLeft == 1 ? "" : "s") + " after it " +
          (nLeft == 1 ? "is" : "are") + " not read";
  WRITE_NOTE(note);
}

[[noreturn]] void WRONG_STRUCTURE(const char* reason, const std::string& Name) {
  WRITE_LINE("Wrong structure of the input file !");
  WRITE_LINE(reason);
  PAUSE_AND_STOP(reason, Name);
}

// Counts and reads the event times of the open file, and reports the count.
void READ_EVENT_TIMES(LineSource& src, std::vector<float>& EventTimes, int32_t& nMoments) {
  // Counting pass: the data end at the end of the file or at the first line whose
  // first value is not a real number.
  nMoments = COUNT_RECORDS(src, READ_EVENT_TIME, "too many event times in the input file");
  if (src.iLastStatus == FREE_CONVERSION_ERROR) NOTE_WHERE_THE_TIMES_END(src, nMoments);
  WRITE_LINE("Number of time moments=", nMoments);
  LOAD_COUNTED_RECORDS(src, READ_EVENT_TIME, nMoments, EventTimes, "the event times",
                       "the input file changed while it was read");
}

}  // namespace

void LOAD_EVENT_TIMES(int argc, char** argv, std::vector<float>& EventTimes, int32_t& nMoments, std::string& Name) {
  LineSource src;
  int iNextArg = 1;
  for (;;) {
    WRITE_LINE("Input filename= ?");
    Name = NAME_FOR_ANSWER(argc, argv, iNextArg);
    if (Name.empty() || !OPEN_INPUT(src, Name)) {
      WRITE_LINE("No such file within current directory !");
      continue;
    }
    if (!IS_OWN_OUTPUT(src.fd)) break;
    CLOSE_INPUT(src);
    WRITE_LINE("The input file is an output file of this program !");
  }
  READ_EVENT_TIMES(src, EventTimes, nMoments);
}

void LOAD_NAMED_EVENT_TIMES(const std::string& Path, const std::string& Name, std::vector<float>& EventTimes,
                            int32_t& nMoments) {
  LineSource src;
  struct stat st;
  if (::stat(Path.c_str(), &st) != 0) {
    PAUSE_AND_STOP(std::string("the event file cannot be opened: ") + std::strerror(errno), Name);
  }
  if (!S_ISREG(st.st_mode)) PAUSE_AND_STOP("the event file is not a plain file", Name);
  if (!OPEN_INPUT(src, Path)) {
    PAUSE_AND_STOP(std::string("the event file cannot be opened: ") + std::strerror(errno), Name);
  }
  if (IS_OWN_OUTPUT(src.fd)) PAUSE_AND_STOP("The input file is an output file of this program !", Name);
  src.Name = Name;
  READ_EVENT_TIMES(src, EventTimes, nMoments);
}

void CHECK_EVENT_TIMES(const std::vector<float>& EventTimes, int32_t nMoments, const std::string& Name) {
  for (int32_t i = 0; i + 1 < nMoments; ++i) {
    if (EventTimes[i] > EventTimes[i + 1]) {
      WRONG_STRUCTURE("The sequence of time moments must be with non-decreasing values.", Name);
    }
  }
  // Also taken by an empty file or one whose first line is not a number.
  if (nMoments == 0 || EventTimes[nMoments - 1] <= EventTimes[0]) {
    WRONG_STRUCTURE("The process must have non-zero duration.", Name);
  }
}

void NOTE_EVENTS_AFTER_THE_LAST_WINDOW(const ScanLayout& layout, const std::vector<float>& EventTimes) {
  const int32_t nAfter = EVENTS_AFTER_LAST_WINDOW(layout);
  if (nAfter <= 0) return;
  const int32_t iLastEnd = WINDOW_END(layout, layout.nWindows);
  const std::string First = std::to_string(static_cast<int64_t>(iLastEnd) + 1);
  const std::string FirstTime = SHORTEST_DIGITS(EventTimes[iLastEnd]);
  std::string note;
  if (nAfter == 1) {
    note = "event " + First + " (time " + FirstTime + ") comes";
  } else {
    note = "events " + First + " to " + std::to_string(layout.nMoments) + " (times " + FirstTime + " to " +
           SHORTEST_DIGITS(EventTimes[layout.nMoments - 1]) + ") come";
  }
  WRITE_NOTE(note + " after the last window, which ends at event " + std::to_string(iLastEnd) + ", and " +
             (nAfter == 1 ? "takes" : "take") + " part in no window");
}
