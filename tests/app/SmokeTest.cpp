/*
 * Confirms that a QCoreApplication exists while the test bodies run.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(Smoke, ApplicationObjectExists)
{
    EXPECT_NE(QCoreApplication::instance(), nullptr);
}
