#pragma once

// Keeps the results of one run of a test program honest when it writes them
// to an XML file (--gtest_output=xml:<file>.xml), as each shard of a test
// program does under CTest (tests/CMakeLists.txt). GoogleTest writes that
// file only when every case has run, so a run that dies on the way (a
// sanitizer's abort, a crash, an exit from inside a case) leaves none; this
// listener removes a file an earlier run left, and while a case runs keeps
// its name in <file>.xml.running, removed when the run ends. The skip check
// (scripts/check_skips.py) names the case from it.

#include <gtest/gtest.h>

#include <string>

class ShardProgress : public ::testing::EmptyTestEventListener {
public:
    // Listens when GoogleTest's output flag names an XML file; otherwise
    // does nothing.
    ShardProgress();

    // Records, in the results, how many cases the program holds in all
    // (attribute "registered" of <testsuites>), so that the check can tell
    // that the shards' results hold every case, none filtered out.
    static void RecordRegisteredCases();

    void OnTestProgramStart(const ::testing::UnitTest &unitTest) override;
    void OnTestStart(const ::testing::TestInfo &info) override;
    void OnTestProgramEnd(const ::testing::UnitTest &unitTest) override;

private:
    std::string m_results; // the XML file, empty when not written
    std::string m_running; // m_results + ".running"
};
