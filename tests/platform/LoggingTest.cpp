// The logging categories: all under "portvue.", quiet below warnings until switched on, and each one
// listed in the README's troubleshooting section, which is where a technician looks for them.

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "platform/Logging.h"

namespace portvue {
namespace {

TEST(Logging, CategoriesAreNamedQuietAndListedInTheReadme) {
    const QStringList names = loggingCategoryNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "a name used twice";
    for (const QString& n : names) EXPECT_TRUE(n.startsWith(QLatin1String("portvue."))) << n.toStdString();
    EXPECT_FALSE(lcStream().isDebugEnabled());
    EXPECT_FALSE(lcNet().isInfoEnabled());
    EXPECT_TRUE(lcNet().isWarningEnabled());

    const QByteArray source = qgetenv("PORTVUE_SOURCE_DIR");
    if (source.isEmpty()) GTEST_SKIP() << "PORTVUE_SOURCE_DIR not set (run through CTest)";
    QFile readme(QString::fromLocal8Bit(source) + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(QLatin1String("## Troubleshooting"));
    ASSERT_GE(section, 0);
    for (const QString& n : names)
        EXPECT_TRUE(text.indexOf(QLatin1Char('`') + n + QLatin1Char('`'), section) > 0)
            << n.toStdString() << " is not listed in the README";
}

}  // namespace
}  // namespace portvue
