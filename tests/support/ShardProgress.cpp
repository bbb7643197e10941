/*
 * Turns GoogleTest's output flag into two paths once, at construction, so the object must be made
 * after InitGoogleTest has parsed the flag. The event handlers do nothing while those paths are
 * empty.
 */
#include "ShardProgress.h"

#include <cstdio>
#include <filesystem>

ShardProgress::ShardProgress()
{
    const std::string output = GTEST_FLAG_GET(output);
    const std::string prefix = "xml:";
    const std::string suffix = ".xml";
    // The strict length test refuses "xml:.xml", which has no file stem; "xml:out/a.xml" gives
    // "out/a.xml" and "out/a.xml.running".
    if (output.size() > prefix.size() + suffix.size() && output.compare(0, prefix.size(), prefix) == 0
        && output.compare(output.size() - suffix.size(), suffix.size(), suffix) == 0) {
        m_results = output.substr(prefix.size());
        m_running = m_results + ".running";
    }
}

void ShardProgress::RecordRegisteredCases()
{
    ::testing::Test::RecordProperty("registered", ::testing::UnitTest::GetInstance()->total_test_count());
}

void ShardProgress::OnTestProgramStart(const ::testing::UnitTest &)
{
    if (m_results.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(m_results, ignored);
    const std::filesystem::path folder = std::filesystem::path(m_results).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
}

void ShardProgress::OnTestStart(const ::testing::TestInfo &info)
{
    if (m_running.empty())
        return;
    // Mode "w" drops the previous case's name, and closing before the case runs flushes the new
    // one, so it outlasts a crash.
    if (std::FILE *f = std::fopen(m_running.c_str(), "w")) {
        std::fprintf(f, "%s.%s\n", info.test_suite_name(), info.name());
        std::fclose(f);
    }
}

void ShardProgress::OnTestProgramEnd(const ::testing::UnitTest &)
{
    if (m_running.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(m_running, ignored);
}
