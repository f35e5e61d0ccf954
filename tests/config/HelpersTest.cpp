/*
 * Checks the config helpers one at a time against fixed expectations: the text hash, the byte
 * checksum, URI component escaping, conversion of day counts and QDateTime values to Unix
 * milliseconds, the dated picture folder path and folder creation. Most tests call a helper
 * directly. The last test goes through the settings store instead. It writes a picture root into
 * the registry, restarts the configuration through the test support and expects getSavePath to
 * create and return the folder for the fake clock's date.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include "ConfigFixture.h"
#include "config/cfgHelpers.h"
#include "config/cfgUnit.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

using namespace portvue;

struct HashCase {
    QString text;
    const char* digest;
};

TEST(Helpers, HashIsLowerCaseMd5OfTheSingleByteText) {
    const HashCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        // One byte 0xFC, as the single-byte code page stores it, not the two UTF-8 bytes.
        {QString::fromUtf8("ü"), "cf0eece3a23b680f6266a21aabba4d32"},
        // Windows-1252 characters beyond Latin-1 are single bytes too (0x80, 0x96), as Windows
        // hashed them.
        {QString::fromUtf8("€ Tür"), "1c79f731d76652c79d583fde72e97e29"},
        {QString::fromUtf8("–"), "3cc73746e4109c727b910a9d7e39f027"},
        // Characters outside the code page count with their UTF-8 bytes, also beyond 16 bits.
        {QString::fromUtf8("пароль"), "e242f36f4f95f12966da8fa2efd59992"},
        {QString::fromUtf8("секрет"), "2c22d5c2ed37ea03db53ff931e7a9cf6"},
        {QString::fromUtf8("a😀"), "d410b0c850c50ccef2f930307e4642cd"},
        {QString::fromUtf8("Zœ密"), "ae559547d99ba160ef0bf950240f0f2f"},
    };
    // The text is streamed on failure so the failing case is named. The digest is compared as a
    // QString, so the case of the hex letters matters.
    for (const auto& c : cases) EXPECT_EQ(Hash(c.text), QString(c.digest)) << c.text.toStdString();
}

TEST(Helpers, ChecksumIsXorOfAllBytes) {
    // 0x1F xor 0x54 gives 0x4B. An empty array yields 0, the xor identity. The two 0xFF bytes
    // cancel each other, leaving 0x01.
    EXPECT_EQ(checksum(QByteArray("\x1F\x54", 2)), 0x4B);
    EXPECT_EQ(checksum(QByteArray()), 0);
    EXPECT_EQ(checksum(QByteArray("\xFF\xFF\x01", 3)), 0x01);
}

TEST(Helpers, EncodeUriComponentKeepsOnlyTheSafeBytes) {
    const std::pair<QString, QString> cases[] = {
        {"a b/c~", "a%20b%2Fc~"},
        {"!'()*-._~AZaz09", "!'()*-._~AZaz09"},
        {"p@ss:w%rd&x=1", "p%40ss%3Aw%25rd%26x%3D1"},
        {"", ""},
        {QString::fromUtf8("é"), "%C3%A9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EncodeURIComponent(in), out) << in.toStdString();
    int safe = 0;
    // Counts every byte value IsSafeChar accepts. Digits, both letter cases and the nine marks
    // kept unchanged in the second case make 71. That total leaves no room for any other byte,
    // including any byte above 0x7F, which is why é comes out as two escaped UTF-8 bytes.
    for (int b = 0; b < 256; ++b) safe += IsSafeChar(uint8_t(b)) ? 1 : 0;
    EXPECT_EQ(safe, 10 + 26 + 26 + 9);
}

TEST(Helpers, DateTimeToUnixCountsWallClockMilliseconds) {
    // The day count 25569.0 maps to the epoch. One second, 1/86400 of a day, adds 1000 ms.
    EXPECT_EQ(DateTimeToUnix(25569.0), 0);
    EXPECT_EQ(DateTimeToUnix(25569.0 + 1.0 / 86400.0), 1000);
    EXPECT_EQ(DateTimeToUnix(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1))), 1000);
    // The expected value is this wall-clock time read as UTC, with the 250 ms kept.
    EXPECT_EQ(DateTimeToUnix(QDateTime(QDate(2024, 3, 7), QTime(12, 30, 0, 250))), 1709814600250);
    // Times before the epoch give negative values.
    EXPECT_EQ(DateTimeToUnix(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59))), -1000);
}

TEST(Helpers, DatedFolderUsesTwoDigitsAndLocaleNames) {
    const QLocale l = QLocale::system();
    // Month and day are zero-padded and followed by the system locale's standalone names. 7 March
    // 2024 is a Thursday, day 4 in Qt's Monday-first numbering.
    EXPECT_EQ(
        datedFolder("/pics/", "Entrance", QDate(2024, 3, 7)),
        "/pics/Entrance/2024/03 - " + l.standaloneMonthName(3) + "/07 - " + l.standaloneDayName(4) + "/");
    // 1 January checks the padding of both month and day at their lowest values. The names are not
    // pinned to any locale here.
    const QString jan = datedFolder("/p/", "Cam", QDate(2025, 1, 1));
    EXPECT_TRUE(jan.startsWith("/p/Cam/2025/01 - ")) << jan.toStdString();
    EXPECT_TRUE(jan.contains("/01 - ")) << jan.toStdString();
}

TEST(Helpers, GeneratePathCreatesFoldersWithoutChangingTheWorkingDirectory) {
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    // The doubled slash must be tolerated. The part after the last slash counts as a file name, so
    // only a/b/c is created.
    EXPECT_TRUE(generatePath(dir.path() + "/a//b/c/picture.jpg"));
    EXPECT_TRUE(QDir(dir.path() + "/a/b/c").exists());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/a/b/c/picture.jpg"));
    EXPECT_EQ(QDir::currentPath(), cwd);
    // An empty path counts as success, as do folders that already exist.
    EXPECT_TRUE(generatePath(""));
    EXPECT_TRUE(generatePath(dir.path() + "/a/b/c/"));  // existing folders are fine

    // A file where a folder should be: reported, not thrown.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file in the way makes creation return false, and the working directory is unchanged
    // on that path too.
    EXPECT_FALSE(generatePath(dir.path() + "/file/sub/"));
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST(Helpers, GetSavePathCreatesTodaysFolderUnderThePictureRoot) {
    QTemporaryDir dir;
    // The fake clock fixes today at 1 January 2025, the date getSavePath must use.
    FakeClock clock(1000, QDateTime(QDate(2025, 1, 1), QTime(0, 0, 5)));
    portvue::test::store(kRootKey, {{"storeVideo", 1}});
    {
        // The Registry's scope ends before restart reads the settings back.
        Registry r;
        r.openKey(kRootKey, true);
        r.writeString("firstPictPath", dir.path() + "/");
    }
    auto cfg = portvue::test::restart();
    const QString p = cfg->getSavePath("Front door");
    // The result must equal datedFolder for the root with its trailing slash, the camera name and
    // the fake date, and that folder must exist afterwards.
    EXPECT_EQ(p, datedFolder(dir.path() + "/", "Front door", QDate(2025, 1, 1)));
    EXPECT_TRUE(QDir(p).exists());
}
