/*
 * Opens a trace at a new path and over an existing file that others may read, and checks that both
 * end up with mode 0600 and start with the recorded event.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/unit/support/TemporaryDirectory.h"
#include "tools/Trace.h"

TEST(Trace, TheFileIsForItsUserAloneWhetherNewOrThereBefore)
{
    kit::testing::TemporaryDirectory directory;
    const auto existing = directory / "old.jsonl";
    std::ofstream(existing) << "left from before\n";
    ::chmod(existing.c_str(), 0644);
    for (const auto& file : {directory / "new.jsonl", existing}) {
        auto trace = Trace::open(file);
        ASSERT_TRUE(trace) << trace.error();
        trace.value()->record("event", {{"name", "x"}});
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << file;
        // The trace is still open here, so the event must already have reached the file when
        // record returns.
        std::ifstream written(file);
        std::string line;
        std::getline(written, line);
        EXPECT_NE(line.find(R"("type":"event")"), std::string::npos) << "written afresh: " << line;
    }
    EXPECT_FALSE(Trace::open(directory / "missing" / "trace.jsonl"));
}
