#include "testing/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "testing/installation.h"

namespace qor::testing {
namespace {

ProcessStart shell(const std::string& script) {
  ProcessStart start;
  start.program = "/bin/sh";
  start.arguments = {"-c", script};
  return start;
}

// What a child is given reaches it: arguments, exactly the environment given (or the starting
// process's own as the hook leaves it), the folder, and streams that share one file in order.
TEST(ProcessTest, TheChildGetsItsArgumentsEnvironmentFolderAndStreams) {
  TempFolder dir;
  writeFile(dir.path() + "in", "from the input file\n");
  ProcessStart start = shell("cat; pwd; echo \"[$ONLY] [$HOME]\"; echo to-error >&2; echo last");
  start.environment = std::vector<std::string>{"ONLY=this"};
  start.folder = dir.path();
  start.input = dir.path() + "in";
  start.output = start.error = dir.path() + "out";
  EXPECT_EQ(runProcess(start), 0);
  const std::string folder = dir.path().substr(0, dir.path().size() - 1);
  const std::string first = "from the input file\n" + folder + "\n[this] []\nto-error\nlast\n";
  EXPECT_EQ(readFile(dir.path() + "out"), first);

  // Inherited, with what the hook sets; appended to what the file holds.
  ProcessStart inherit = shell("echo \"[$QOR_PROCESS_TEST]\"");
  inherit.output = dir.path() + "out";
  inherit.appendOutput = true;
  inherit.beforeExec = [] { ::setenv("QOR_PROCESS_TEST", "set in the child", 1); };
  EXPECT_EQ(runProcess(inherit), 0);
  EXPECT_EQ(readFile(dir.path() + "out"), first + "[set in the child]\n");
  EXPECT_EQ(::getenv("QOR_PROCESS_TEST"), nullptr);
}

// How a child ends is its status: its exit code, 128 + the signal that ended it (a kill, the
// deadline's SIGALRM), 127 when it cannot be started at all.
TEST(ProcessTest, StatusDeadlineKillAndAProgramThatCannotStart) {
  EXPECT_EQ(runProcess(shell("exit 3")), 3);
  ProcessStart missing;
  missing.program = "/nonexistent/program";
  EXPECT_EQ(runProcess(missing), 127);
  ProcessStart noFolder = shell("exit 0");
  noFolder.folder = "/nonexistent/folder";
  EXPECT_EQ(runProcess(noFolder), 127);

  ProcessStart hanging = shell("exec sleep 60");
  hanging.deadlineSeconds = 1;
  EXPECT_EQ(runProcess(hanging), 128 + SIGALRM);

  Process child;
  ASSERT_TRUE(child.start(shell("exec sleep 60")));
  EXPECT_FALSE(child.ended());
  child.kill(SIGTERM);
  EXPECT_EQ(child.wait(), 128 + SIGTERM);
  EXPECT_TRUE(child.ended());
  EXPECT_EQ(child.wait(), 128 + SIGTERM);  // once reaped, the same status again

  Process function;
  ASSERT_TRUE(function.startFunction([] { return 7; }));
  struct rusage usage = {};
  EXPECT_EQ(function.wait(&usage), 7);
  EXPECT_GT(usage.ru_maxrss, 0);
}

}  // namespace
}  // namespace qor::testing
