#include "console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "descriptors.h"
#include "freeform.h"
#include "numbers.h"
#include "output_file.h"
#include "storage.h"

namespace {

// The program's own name stands until CONSOLE_START gives it: a signal may come first.
const char* gProgramName = program_invocation_short_name;
bool gbTerminal = false;       // stdout is a terminal: control characters are interpreted
bool gbLineFeedHeld = false;   // a shown line still waits for its line feed
volatile sig_atomic_t gbStderrLineOpen = false;  // a progress line on stderr waits for its end
LineSource gConsole;           // standard input, for every answer
bool gbDialogue = true;        // false when options replace the dialogue
std::string gRunFolder;        // the run folder of a run without dialogue
std::string gOut;              // console output not yet written
void (*gEndHook)(int) = nullptr;  // runs before every exit but a signal's

void WRITE_STDOUT(const char* data, size_t n) {
  const int err = WRITE_ALL(STDOUT_FILENO, data, n);
  if (err != 0) {
    gOut.clear();
    std::string report = "cannot write to standard output: ";
    report += std::strerror(err);
    ABNORMAL_END(report);
  }
}

void FLUSH_CONSOLE() {
  if (gOut.empty()) return;
  std::string pending;
  pending.swap(gOut);
  WRITE_STDOUT(pending.data(), pending.size());
}

// The length of the well-formed UTF-8 sequence at the start of text, 0 when it is not
// one.
size_t UTF8_SEQUENCE(std::string_view text) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (text.size() < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(text[k]);
    if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

// One line on stderr: the program's name, ": " and the text, whole, with any line end
// inside the text shown as a blank and a byte that is no part of UTF-8 text (a Latin-1
// letter, a byte-order mark's 0xFF) shown as \xNN, so that the terminal shows what the
// file holds. A progress line still open is ended first. Nothing here allocates, and the
// calls it makes are async-signal-safe: it also serves a signal's report and memory that
// cannot be obtained.
void WRITE_STDERR_LINE(std::string_view text) {
  char chunk[512];
  size_t n = 0;
  const auto put = [&](char c) {
    if (n == sizeof chunk) {
      (void)WRITE_ALL(STDERR_FILENO, chunk, n);
      n = 0;
    }
    chunk[n++] = c;
  };
  if (gbStderrLineOpen) put('\n');
  gbStderrLineOpen = false;
  for (const char* p = gProgramName; *p; ++p) put(*p);
  put(':');
  put(' ');
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const size_t nSeq = UTF8_SEQUENCE(text.substr(i));
    if (nSeq == 0) {
      const char* digits = "0123456789ABCDEF";
      const unsigned char b = static_cast<unsigned char>(c);
      put('\\');
      put('x');
      put(digits[b >> 4]);
      put(digits[b & 15]);
      ++i;
      continue;
    }
    for (size_t k = 0; k < nSeq; ++k) put(nSeq == 1 && (c == '\n' || c == '\r') ? ' ' : text[i + k]);
    i += nSeq;
  }
  put('\n');
  (void)WRITE_ALL(STDERR_FILENO, chunk, n);
}

// The signals whose default action ends the process, each with the event it reports.
// The faults of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are reported too,
// except under the sanitizers, whose own reports of them say more.
struct EndingSignal {
  int iSignal;
  const char* What;
};
const EndingSignal ENDING_SIGNALS[] = {
    {SIGINT, "interrupted from the console (SIGINT)"},
    {SIGTERM, "terminated (SIGTERM)"},
    {SIGHUP, "console closed (SIGHUP)"},
    {SIGQUIT, "quit from the console (SIGQUIT)"},
    {SIGUSR1, "ended by user signal 1 (SIGUSR1)"},
    {SIGUSR2, "ended by user signal 2 (SIGUSR2)"},
    {SIGALRM, "ended by an alarm clock (SIGALRM)"},
    {SIGXCPU, "CPU time limit exceeded (SIGXCPU)"},
    {SIGPWR, "ended by a power failure warning (SIGPWR)"},
    {SIGVTALRM, "ended by a virtual alarm clock (SIGVTALRM)"},
    {SIGPROF, "ended by a profiling timer (SIGPROF)"},
    {SIGSTKFLT, "ended by a coprocessor stack fault signal (SIGSTKFLT)"},
    {SIGIO, "ended by an I/O signal (SIGIO)"},
    {SIGSYS, "ended by a bad system call signal (SIGSYS)"},
    {SIGTRAP, "ended by a trap signal (SIGTRAP)"},
    {SIGABRT, "aborted (SIGABRT)"},
#ifndef TM_SANITIZE_BUILD
    {SIGSEGV, "ended by a segmentation fault (SIGSEGV)"},
    {SIGBUS, "ended by a bus error (SIGBUS)"},
    {SIGFPE, "ended by an arithmetic exception (SIGFPE)"},
    {SIGILL, "ended by an illegal instruction (SIGILL)"},
#endif
};

void SIGNAL_END(int sig) {
  // Only async-signal-safe calls here: one line on stderr, then the exit.
  const char* what = "ended by a real-time signal";
  for (const EndingSignal& s : ENDING_SIGNALS) {
    if (s.iSignal == sig) what = s.What;
  }
  DISCARD_UNFINISHED_OUTPUTS();
  // On a terminal the report starts on a line of its own.
  if (gbTerminal && gbLineFeedHeld) (void)WRITE_ALL(STDERR_FILENO, "\n", 1);
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    // The real-time signals have numbers, not names: SIGRTMIN+k.
    char text[64] = "ended by a real-time signal (SIGRTMIN+";
    size_t n = std::strlen(text);
    const int k = sig - SIGRTMIN;
    if (k >= 10) text[n++] = static_cast<char>('0' + k / 10);
    text[n++] = static_cast<char>('0' + k % 10);
    text[n++] = ')';
    text[n] = '\0';
    WRITE_STDERR_LINE(text);
  } else {
    WRITE_STDERR_LINE(what);
  }
  ::_exit(128 + sig);
}

// The handlers are in place before main's first instruction: a signal that comes while
// the program starts is reported as any other.
void INSTALL_SIGNAL_HANDLERS() {
  // A report of a stack that ran out needs a stack of its own.
  static char AlternateStack[1 << 16];
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = AlternateStack;
  ss.ss_size = sizeof AlternateStack;
  (void)sigaltstack(&ss, nullptr);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIGNAL_END;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  const auto INSTALL = [&](int sig) {
    // A signal ignored by whoever started the program stays ignored: "nohup tolvaran"
    // must survive the closing of its terminal.
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    sigaction(sig, &sa, nullptr);
  };
  for (const EndingSignal& s : ENDING_SIGNALS) INSTALL(s.iSignal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) INSTALL(sig);
  // A closed pipe on stdout is reported by the write itself, and a file grown past the
  // size limit by the write that fails with EFBIG.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

const bool gbSignalHandlersInstalled = (INSTALL_SIGNAL_HANDLERS(), true);

// Nothing here allocates: the report is put together in storage of its own.
void OUT_OF_MEMORY() {
  static char report[256];
  const char* what = STORAGE_PURPOSE();
  size_t n = 0;
  for (const char* p = "memory cannot be obtained"; *p; ++p) report[n++] = *p;
  if (*what != '\0') {
    for (const char* p = " for "; *p; ++p) report[n++] = *p;
    for (const char* p = what; *p && n < sizeof report; ++p) report[n++] = *p;
  }
  ABNORMAL_END(std::string_view(report, n));
}

}  // namespace

void CONSOLE_START(const char* programName) {
  gProgramName = programName;
  // A standard stream that was closed at start-up would be taken by the next file
  // opened, and reports meant for stderr would land in an output file. Such a stream
  // reads as an empty input and writes nowhere.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd) std::_Exit(2);
  }
  gbTerminal = ::isatty(STDOUT_FILENO) == 1;
  (void)gbSignalHandlersInstalled;
  std::set_new_handler(OUT_OF_MEMORY);
  OPEN_CONSOLE(gConsole);
}

void CONSOLE_WITHOUT_DIALOGUE(const std::string& Folder, bool bMake) {
  gbDialogue = false;
  gRunFolder = Folder;
  // Made with every missing folder above it, as "mkdir -p" makes them.
  for (size_t end = 1; bMake && end <= Folder.size(); ++end) {
    if (end < Folder.size() && Folder[end] != '/') continue;
    const std::string part = Folder.substr(0, end);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      PAUSE_AND_STOP(std::string("the folder cannot be made: ") + std::strerror(errno), Folder);
    }
  }
  if (::chdir(Folder.c_str()) != 0) {
    PAUSE_AND_STOP(std::string("the folder cannot be entered: ") + std::strerror(errno), Folder);
  }
}

std::string RUN_FOLDER_NAME(std::string_view name) {
  if (gbDialogue || gRunFolder.empty() || gRunFolder == ".") return std::string(name);
  return gRunFolder + (gRunFolder.back() == '/' ? "" : "/") + std::string(name);
}

void NORMAL_END() {
  if (gbTerminal && gbLineFeedHeld) gOut += '\n';
  gbLineFeedHeld = false;
  FLUSH_CONSOLE();
  END_PROGRAM(0);
}

void WRITE_RECORD(char cControl, std::string_view text) {
  // Without a dialogue, standard output is left to what the caller makes of it.
  if (!gbDialogue && !gbTerminal) return;
  if (gbTerminal) {
    if (cControl == '+') {
      gOut += '\r';
    } else if (gbLineFeedHeld) {
      gOut += '\n';
    }
    gOut.append(text.data(), text.size());
    gbLineFeedHeld = true;
    // On a terminal the user watches the line as it is written.
    FLUSH_CONSOLE();
  } else {
    gOut += cControl;
    gOut.append(text.data(), text.size());
    gOut += "\r\n";
    if (gOut.size() >= (1 << 16)) FLUSH_CONSOLE();
  }
}

void WRITE_LINE(std::string_view text) { WRITE_RECORD(' ', text); }

void WRITE_LINE(std::string_view text, int32_t iValue) {
  std::string line(text);
  line += FORMAT_INTEGER(iValue, 12);
  WRITE_RECORD(' ', line);
}

void CONSOLE_BEFORE_READ() {
  if (gbTerminal && gbLineFeedHeld) gOut += '\n';
  gbLineFeedHeld = false;
  FLUSH_CONSOLE();
}

std::string READ_CONSOLE_LINE() {
  std::string_view line;
  if (!gbDialogue) ABNORMAL_END("an answer awaited in a run without dialogue");
  if (!NEXT_LINE(gConsole, line)) ABNORMAL_END(gConsole.EndReport);
  return std::string(line);
}

void READ_NAME(std::string& Name, int32_t& nLength) {
  std::string line = READ_CONSOLE_LINE();
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) {
    Name = line;
    nLength = 0;
    return;
  }
  Name = line.substr(first) + std::string(first, ' ');
  nLength = static_cast<int32_t>(Name.find_last_not_of(' ') + 1);
}

bool READ_INTEGER(int32_t& iValue) {
  const FreeVar v = FREE_INTEGER(iValue);
  return READ_FREE(gConsole, &v, 1) == FREE_OK;
}

bool READ_REAL(float& rValue, bool bSpecialWords) {
  const FreeVar v = FREE_REAL(rValue);
  gConsole.bSpecialWords = bSpecialWords;
  const bool bRead = READ_FREE(gConsole, &v, 1) == FREE_OK;
  gConsole.bSpecialWords = false;
  return bRead;
}

void PAUSE_AND_STOP(std::string_view Cause, std::string_view File) {
  // Lines already written to an output file stay in it, also when the input ends or a
  // signal comes while the pause waits; and no other run in the folder waits for the
  // user's Enter.
  FLUSH_OPEN_OUTPUTS();
  UNLOCK_WORKING_FOLDER();
  std::string Fault = File.empty() ? std::string() : std::string(File) + ": ";
  Fault += Cause;
  if (!gbDialogue) {
    if (gbTerminal && gbLineFeedHeld) gOut += '\n';
    gbLineFeedHeld = false;
    FLUSH_CONSOLE();
    DISCARD_UNFINISHED_OUTPUTS();
    WRITE_STDERR_LINE(Fault);
    END_PROGRAM(1);
  }
  WRITE_LINE("Press <Enter> to terminate...");
  // A script that runs out of answers here learns why the run stopped.
  gConsole.EndReport = "end of standard input at the pause after an input fault: " + std::string(Cause);
  READ_CONSOLE_LINE();
  gOut += "Stop - Program terminated.";
  gOut += gbTerminal ? "\n" : "\r\n";
  FLUSH_CONSOLE();
  DISCARD_UNFINISHED_OUTPUTS();
  END_PROGRAM(1);
}

void REPORT_AND_STOP(std::string_view message, std::string_view File) {
  WRITE_LINE(message);
  PAUSE_AND_STOP(message, File);
}

void WRITE_NOTE(std::string_view note) { WRITE_STDERR_LINE(note); }

void SET_STDERR_LINE_OPEN(bool bOpen) { gbStderrLineOpen = bOpen; }

void ABNORMAL_END(std::string_view condition) {
  // Console lines already shown stay complete, and the report starts in column 1.
  // Nothing here allocates: this also reports memory that cannot be obtained.
  if (gbTerminal && gbLineFeedHeld) gOut += '\n';
  gbLineFeedHeld = false;
  // An output not complete is not left behind under its temporary name.
  DISCARD_UNFINISHED_OUTPUTS();
  // The report goes out even when standard output cannot take the lines before it.
  (void)WRITE_ALL(STDOUT_FILENO, gOut.data(), gOut.size());
  WRITE_STDERR_LINE(condition);
  END_PROGRAM(2);
}

void END_PROGRAM(int status) {
  // Cleared first: an end inside the hook itself exits at once.
  void (*hook)(int) = gEndHook;
  gEndHook = nullptr;
  if (hook != nullptr) hook(status);
  std::_Exit(status);
}

void SET_END_HOOK(void (*hook)(int status)) { gEndHook = hook; }

void CONSOLE_STDOUT_FORWARDED() { gbTerminal = false; }

void CONSOLE_QUIET_OUTSIDE_SIGNALS() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPWR, SIGVTALRM,
                        SIGPROF, SIGIO}) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) signal(sig, SIG_DFL);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signal(sig, SIG_DFL);
}
