// Standard streams that another program left non-blocking: a full output pipe or an
// input pipe with nothing in it yet makes the program wait, not fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef TOLVARAN_PATH
#error "TOLVARAN_PATH must name the tolvaran executable"
#endif

namespace {

// A scratch directory with 200 event times.
std::string EVENTS_DIR() {
  char dirTemplate[] = "/tmp/standard_streams_test_XXXXXX";
  if (::mkdtemp(dirTemplate) == nullptr) return std::string();
  std::ofstream events(std::string(dirTemplate) + "/events.txt");
  for (int i = 1; i <= 200; ++i) events << i << "\n";
  return dirTemplate;
}

// Starts tolvaran in dir with the given descriptors as its standard input and output.
pid_t START(const std::string& dir, int in, int out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(101);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execl(TOLVARAN_PATH, TOLVARAN_PATH, static_cast<char*>(nullptr));
    ::_exit(103);
  }
  return pid;
}

// Whether the process sleeps (state S in /proc), as it does while it waits for a stream.
bool SLEEPS(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Waits until the process has ended (its status then in status) or until ready() holds
// while it sleeps. Returns whether it ended.
template <class Ready>
bool ENDED_OR_WAITING(pid_t pid, int& status, Ready ready) {
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    if (ready() && SLEEPS(pid)) return false;
    ::usleep(1000);
  }
}

std::string READ_FILE(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(StandardStreams, FullNonBlockingOutputWaits) {
  const std::string dir = EVENTS_DIR();
  ASSERT_FALSE(dir.empty());
  // 11 windows of 100 period nodes: some 26 KB of progress records, far more than the
  // pipe holds.
  std::ofstream(dir + "/answers") << "events.txt\n100\n20\n10\n";
  const int in = ::open((dir + "/answers").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  ::fcntl(fds[0], F_SETFL, 0);  // the test reads its end blocking
  const pid_t pid = START(dir, in, fds[1]);
  ASSERT_GT(pid, 0);
  ::close(fds[1]);
  ::close(in);

  // Nothing is read until the program waits: with its input a file and its work done
  // on the processor, it can only wait for room in the pipe.
  int status = 0;
  const bool bEnded = ENDED_OR_WAITING(pid, status, [] { return true; });
  std::string out;
  char buf[4096];
  for (ssize_t k; (k = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(k));
  ::close(fds[0]);
  if (!bEnded) {
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find("+         0         0\r\n"), std::string::npos);
  EXPECT_GT(READ_FILE(dir + "/KTX_out.grd").size(), 0u);
  std::filesystem::remove_all(dir);
}

TEST(StandardStreams, EmptyNonBlockingInputWaits) {
  const std::string dir = EVENTS_DIR();
  ASSERT_FALSE(dir.empty());
  const int out = ::open((dir + "/console").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(out, 0);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  ::fcntl(fds[1], F_SETFL, 0);  // the test writes its end blocking
  const pid_t pid = START(dir, fds[0], out);
  ASSERT_GT(pid, 0);
  ::close(fds[0]);
  ::close(out);

  // The answers come only once the program has asked and found nothing to read.
  int status = 0;
  const bool bEnded = ENDED_OR_WAITING(
      pid, status, [&] { return READ_FILE(dir + "/console").find("Input filename= ?") != std::string::npos; });
  const std::string answers = "events.txt\n5\n20\n10\n";
  // A program that has ended already reads nothing; the write must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(::write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  ::close(fds[1]);
  if (!bEnded) {
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(READ_FILE(dir + "/console").find("Number of time moments=         200"), std::string::npos);
  std::filesystem::remove_all(dir);
}
