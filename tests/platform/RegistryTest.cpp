/*
 * Tests the settings store that keeps a key/value tree in a regedit-style text file. Each test
 * writes through a Registry, then checks either the bytes on disk or what a fresh Registry reads
 * back after reopened() drops the cached stores. The tests cover the accepted encodings,
 * case-insensitive names, typed reads, subkey order and deletion, file permissions, batched saves,
 * and damaged, oversized or leftover temporary files. A table of texts is also run straight
 * through parseRegFile. Every test relies on registryFile() naming the one file each Registry
 * loads and saves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

#include "platform/Registry.h"
#include "support/TestSupport.h"

using namespace portvue;
using portvue::test::readFileBytes;
using portvue::test::readRegistryText;
using portvue::test::registryFile;
using portvue::test::utf16leWithBom;
using portvue::test::writeFileBytes;

namespace {

// Reloads the tree from disk, as the next program start would.
Registry reopened() {
    // Dropping the cached stores first makes the following Registry go back to the file instead of
    // using what this process already holds.
    Registry::dropCachedStores();
    return Registry();
}

}  // namespace

// The file is what its header promises and what regedit itself writes: UTF-16LE with a byte-order
// mark and CR LF line ends. Windows imports it exactly, also the characters beyond ASCII (a UTF-8
// file would be read in the ANSI code page there: "Tür Süd" would arrive as "TÃ¼r SÃ¼d").
TEST(Registry, WritesRegeditTextFormatAndReadsItBack) {
    {
        // Outside a Batch each write is saved at once (later tests read the file right after a
        // write), so the file is complete when this scope closes.
        Registry r;
        // With true, openKey creates each missing key along the path. A leading backslash path is
        // saved under HKEY_CURRENT_USER.
        ASSERT_TRUE(r.openKey("\\SOFTWARE\\Varnek\\Portvue", true));
        EXPECT_TRUE(r.writeInteger("version", 10));
        EXPECT_TRUE(r.writeString("myid", "12;13"));
        // The backslash and both quotes must appear escaped in the file, as the expected
        // firstPictPath line shows.
        EXPECT_TRUE(r.writeString("firstPictPath", "C:\\Pics \"new\""));
        // -2 is saved as its 32-bit two's complement, fffffffe, and must read back as -2 and not
        // as a large positive number.
        EXPECT_TRUE(r.writeInteger("negative", -2));
        ASSERT_TRUE(r.openKey(QString::fromUtf8("\\SOFTWARE\\Varnek\\Portvue\\Configurations\\Tür"), true));
        EXPECT_TRUE(r.writeString("Name", QString::fromUtf8("Tür Süd 😀")));
    }
    // The little-endian byte-order mark comes first. The loop below can only widen ASCII, so the
    // bytes of the non-ASCII characters are appended literally after it.
    QByteArray expected("\xFF\xFE", 2);
    // W, i, n, d, ... each followed by a zero byte; the last line "Name"="Tür Süd 😀" in detail.
    for (const char c : QByteArray("Windows Registry Editor Version 5.00\r\n"
                                   "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\r\n"
                                   "\"version\"=dword:0000000a\r\n"
                                   "\"myid\"=\"12;13\"\r\n"
                                   "\"firstPictPath\"=\"C:\\\\Pics \\\"new\\\"\"\r\n"
                                   "\"negative\"=dword:fffffffe\r\n"
                                   "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Configurations\\T"))
        expected.append(c).append('\0');
    // The lengths are given explicitly because these literals hold zero bytes, and a length-less
    // append would stop at the first one.
    expected.append("\xFC\0r\0]\0\r\0\n\0", 10);
    expected.append("\"\0N\0a\0m\0e\0\"\0=\0\"\0T\0\xFC\0r\0 \0S\0\xFC\0d\0 \0", 32);
    expected.append("\x3D\xD8\x00\xDE", 4);  // U+1F600 as its surrogate pair
    expected.append("\"\0\r\0\n\0", 6);
    EXPECT_EQ(readFileBytes(registryFile()), expected);

    // Every value is checked through a reloaded tree, so it must have come from the file alone.
    Registry r = reopened();
    ASSERT_TRUE(r.openKey("\\SOFTWARE\\Varnek\\Portvue", false));
    EXPECT_EQ(r.readInteger("version"), 10);
    EXPECT_EQ(r.readInteger("negative"), -2);
    EXPECT_EQ(r.readString("firstPictPath"), QString("C:\\Pics \"new\""));
    EXPECT_EQ(r.readString("myid"), QString("12;13"));
    // A path without a leading backslash continues from the open key. The lower-case "t" still
    // finds the key written as "Tür".
    ASSERT_TRUE(r.openKey(QString::fromUtf8("Configurations\\tür"), false));
    EXPECT_EQ(r.readString("Name"), QString::fromUtf8("Tür Süd 😀"));
}

// Files written by earlier versions (UTF-8 with LF) or by hand keep loading, in every form.
TEST(Registry, ReadsEveryTextFormItAcceptedBefore) {
    // One text in six byte forms. Each form replaces the file and is reloaded, and each must give
    // the same value without any broken-file notice.
    const QString lf = QString::fromUtf8(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"Name\"=\"Tür Süd\"\n");
    QString crlf = lf;
    crlf.replace("\n", "\r\n");
    // toLatin1 gives the single-byte form, in which each ü is one byte.
    const std::pair<const char*, QByteArray> forms[] = {
        {"utf-8, LF", lf.toUtf8()},
        {"utf-8, CR LF", crlf.toUtf8()},
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + lf.toUtf8()},
        {"utf-16le with mark, LF", utf16leWithBom(lf)},
        {"utf-16le with mark, CR LF", utf16leWithBom(crlf)},
        {"REGEDIT4, ANSI",
         QString(lf).replace("Windows Registry Editor Version 5.00", "REGEDIT4").toLatin1()},
    };
    for (const auto& [name, bytes] : forms) {
        // SCOPED_TRACE tags any failure inside the loop with the form's name.
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeFileBytes(registryFile(), bytes));
        Registry r = reopened();
        ASSERT_TRUE(r.openKey("\\K", false));
        EXPECT_EQ(r.readString("Name"), QString::fromUtf8("Tür Süd"));
        // An empty notice means this load did not set the file aside as damaged.
        EXPECT_TRUE(Registry::takeBrokenFileNotice().isEmpty());
    }
}

TEST(Registry, NamesCompareCaseInsensitivelyAndKeepTheirWrittenCase) {
    Registry r;
    ASSERT_TRUE(r.openKey("\\SOFTWARE\\Varnek\\Portvue", true));
    r.writeInteger("windowleft", 5);
    // The name matches ignoring case, so the value is replaced, but the stored name keeps the
    // spelling of the first write.
    r.writeInteger("WINDOWLEFT", 7);  // same value, overwritten in place
    EXPECT_EQ(r.getValueNames(), QStringList{"windowleft"});
    EXPECT_EQ(r.readInteger("WindowLeft"), 7);
    EXPECT_TRUE(r.keyExists("\\software\\VARNEK\\portvue"));
    ASSERT_TRUE(r.openKey("\\Software\\varnek\\PORTVUE", false));
    EXPECT_TRUE(r.valueExists("WINDOWleft"));
}

TEST(Registry, WrongTypeOrMissingValueReadsAsNothing) {
    Registry r;
    ASSERT_TRUE(r.openKey("\\K", true));
    r.writeString("text", "5");
    r.writeInteger("number", 5);
    // Reads are typed. Digits in a string do not make it an integer, and an integer is no string;
    // both come back as an empty optional.
    EXPECT_FALSE(r.readInteger("text").has_value());
    EXPECT_FALSE(r.readString("number").has_value());
    EXPECT_FALSE(r.readBool("missing").has_value());
    // readBool accepts an integer value, and 5 reads as true.
    EXPECT_EQ(r.readBool("number"), true);
}

TEST(Registry, SubkeysAreListedInRegistryOrderAndDeletedAsTrees) {
    Registry r;
    // Each key is created with a "deep" child, in scrambled order, so the listing below must come
    // from sorting and not from insertion.
    for (const char* k : {"2", "10", "1", "b", "A", "0"})
        ASSERT_TRUE(r.openKey(QString("\\S\\") + k + "\\deep", true));
    ASSERT_TRUE(r.openKey("\\S", false));
    // Names sort as text, not as numbers, so "10" comes before "2".
    EXPECT_EQ(r.getKeyNames(), (QStringList{"0", "1", "10", "2", "A", "b"}));
    EXPECT_TRUE(r.deleteKey("10"));
    // The second delete fails because the key is already gone.
    EXPECT_FALSE(r.deleteKey("10"));
    EXPECT_EQ(r.subKeyCount(), 5);
    // Its child went with it, so deleteKey removes the whole subtree.
    EXPECT_FALSE(r.keyExists("\\S\\10\\deep"));
    Registry again = reopened();
    ASSERT_TRUE(again.openKey("\\S", false));
    EXPECT_EQ(again.subKeyCount(), 5);
    EXPECT_TRUE(again.keyExists("\\S\\b\\deep"));  // empty leaf keys survive a reload
}

TEST(Registry, FileIsPrivateAndSavedWithoutTemporaryLeftovers) {
    Registry r;
    ASSERT_TRUE(r.openKey("\\K", true));
    ASSERT_TRUE(r.writeString("secret", "x"));
    // Only owner read and write (0600) may be set on the saved file, since the settings may hold
    // passwords.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(registryFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The folder may hold only the final file, with no temporary copy left by the save.
    const QStringList entries = QDir(QFileInfo(registryFile()).absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(entries, QStringList{"registry.reg"});
}

TEST(Registry, BatchSavesOnceAtTheEnd) {
    Registry r;
    ASSERT_TRUE(r.openKey("\\K", true));
    {
        // While batch lives, writes change only the tree. The single save happens when batch is
        // destroyed at the closing brace.
        Registry::Batch batch(r);
        r.writeInteger("a", 1);
        r.writeInteger("b", 2);
        EXPECT_FALSE(readRegistryText(registryFile()).contains("\"a\""));
    }
    const QString saved = readRegistryText(registryFile());
    EXPECT_TRUE(saved.contains("\"a\"=dword:00000001"));
    EXPECT_TRUE(saved.contains("\"b\"=dword:00000002"));
}

TEST(Registry, TextWithLineBreaksSurvivesAReload) {
    {
        Registry r;
        ASSERT_TRUE(r.openKey("\\K", true));
        // A value holding CR LF and quotes must survive the line-based file and come back
        // unchanged.
        r.writeString("multi", "line one\r\nline two \"ü\"");
    }
    Registry r = reopened();
    ASSERT_TRUE(r.openKey("\\K", false));
    EXPECT_EQ(r.readString("multi"), QString("line one\r\nline two \"ü\""));
}

TEST(Registry, ImportsRegeditUtf16FileWithCommentsAndHexValues) {
    // The text has a comment line, an upper-case dword, a hex value continued onto an indented
    // line by a trailing backslash, a hex(2) value, and the default value written as @.
    const QString text = QString::fromUtf8(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; exported on the old PC\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\r\n"
        "\"Name\"=\"Eingang Süd\"\r\n"
        "\"version\"=dword:0000000A\r\n"
        "\"blob\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"expand\"=hex(2):25,00,41,00,00,00\r\n"
        "@=\"default\"\r\n");
    ASSERT_TRUE(writeFileBytes(registryFile(), utf16leWithBom(text)));
    Registry r = reopened();
    ASSERT_TRUE(r.openKey("\\SOFTWARE\\Varnek\\Portvue", false));
    EXPECT_EQ(r.readString("Name"), QString::fromUtf8("Eingang Süd"));
    // "0000000A" reads as 10, so hex digits are accepted in upper case too.
    EXPECT_EQ(r.readInteger("version"), 10);
    // The empty name addresses the value written as @.
    EXPECT_EQ(r.readString(""), QString("default"));
    const auto blob = r.value("blob");
    ASSERT_TRUE(blob.has_value());
    // A value type the store does not model is kept as Raw with its text form. The continuation is
    // joined, so the text holds no backslash or line break.
    EXPECT_EQ(blob->type, RegValueType::Raw);
    EXPECT_EQ(blob->text, QString("hex:01,02,03,04"));

    r.writeInteger("changed", 1);  // a write saves the whole tree again, keeping the raw values
    // The rewrite uses the byte-order mark, UTF-16LE and the version 5.00 header, and writes the
    // Raw values back as they were read.
    EXPECT_TRUE(readFileBytes(registryFile()).startsWith("\xFF\xFE"));
    const QString saved = readRegistryText(registryFile());
    EXPECT_TRUE(saved.startsWith("Windows Registry Editor Version 5.00\r\n"));
    EXPECT_TRUE(saved.contains("\"blob\"=hex:01,02,03,04\r\n"));
    EXPECT_TRUE(saved.contains("\"expand\"=hex(2):25,00,41,00,00,00\r\n"));
    EXPECT_TRUE(saved.contains(QString::fromUtf8("\"Name\"=\"Eingang Süd\"")));
}

TEST(Registry, BrokenFileIsSetAsideNeverOverwrittenAndReportedOnce) {
    // "bogus:1" is no value form the parser knows, so the whole file counts as broken.
    const QByteArray broken = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=bogus:1\n";
    ASSERT_TRUE(writeFileBytes(registryFile(), broken));
    Registry r = reopened();
    // Nothing from the broken file is loaded, not even its key.
    EXPECT_FALSE(r.keyExists("\\X"));
    const QString notice = Registry::takeBrokenFileNotice();
    ASSERT_FALSE(notice.isEmpty());
    // The notice is the path of the set-aside copy, and that copy holds the original bytes.
    EXPECT_TRUE(notice.contains("registry.reg.broken-"));
    EXPECT_EQ(readFileBytes(notice), broken);
    // The notice is handed out once; a second take returns empty.
    EXPECT_TRUE(Registry::takeBrokenFileNotice().isEmpty());

    ASSERT_TRUE(r.openKey("\\New", true));
    EXPECT_TRUE(r.writeInteger("v", 1));
    EXPECT_EQ(readFileBytes(notice), broken);  // the set-aside copy stays as it was
    EXPECT_TRUE(readRegistryText(registryFile()).contains("[HKEY_CURRENT_USER\\New]"));
}

// A save killed between writing its temporary file and renaming it leaves the file behind, with
// every password of the settings in it. The next start removes those of processes that are gone.
TEST(Registry, TemporaryFilesOfEndedProcessesAreRemovedAtLoad) {
    // The child exits at once and is reaped, which gives the process id of a process known to have
    // ended.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString dead = registryFile() + ".tmp-" + QString::number(ended);
    const QString alive = registryFile() + ".tmp-" + QString::number(::getppid());  // may still rename
    // A suffix that is no process id is left alone.
    const QString foreign = registryFile() + ".tmp-notes";
    for (const QString& f : {dead, alive, foreign}) ASSERT_TRUE(writeFileBytes(f, "\"Passwort\"=\"x\""));
    // The load alone runs the clean-up, so the returned Registry is discarded.
    reopened();
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(alive));
    EXPECT_TRUE(QFile::exists(foreign));
}

// Reading a settings file of hundreds of megabytes would cost gigabytes of memory and many seconds of
// start; one that large is damaged. It is set aside like any damaged file, and nothing that large is
// ever written.
TEST(Registry, OversizedFileIsSetAsideAsDamagedAndNeverWritten) {
    QByteArray big =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=dword:00000001\r\n;";
    // The file is padded with one trailing comment of 'x' until it is one byte over
    // kMaxRegFileBytes. Everything else in it is valid, so only its size makes it damaged.
    big += QByteArray(kMaxRegFileBytes + 1 - big.size(), 'x');
    ASSERT_TRUE(writeFileBytes(registryFile(), big));
    Registry r = reopened();
    // Even the valid key before the padding is not loaded.
    EXPECT_FALSE(r.keyExists("\\K"));
    const QString notice = Registry::takeBrokenFileNotice();
    EXPECT_TRUE(notice.contains("registry.reg.broken-"));
    EXPECT_EQ(QFileInfo(notice).size(), big.size());
    // The file is moved aside, not copied, so no registry file remains until the next save.
    EXPECT_FALSE(QFile::exists(registryFile()));

    ASSERT_TRUE(r.openKey("\\K", true));
    EXPECT_TRUE(r.writeInteger("a", 1));
    const QByteArray saved = readFileBytes(registryFile());
    // kMaxRegFileBytes / 2 characters take kMaxRegFileBytes bytes in UTF-16. Together with the
    // header and key, that is over the limit, so the write is refused.
    EXPECT_FALSE(r.writeString("huge", QString(int(kMaxRegFileBytes / 2), QLatin1Char('y'))));
    // After the refused write, the file on disk is still the last successful save.
    EXPECT_EQ(readFileBytes(registryFile()), saved);
    EXPECT_TRUE(reopened().keyExists("\\K"));
}

// One input text for parseRegFile and whether it must be accepted.
struct ParseCase {
    const char* name;
    const char* text;
    bool ok;
};

class RegParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RegParse, AcceptsOnlyWellFormedFiles) {
    const auto& c = GetParam();
    // parseRegFile works on bytes alone, with no file or Registry involved.
    EXPECT_EQ(parseRegFile(QByteArray(c.text)).ok, c.ok) << c.name;
}

// An empty file passes while a key without a header fails. "-" deletion markers are accepted.
// "dword:123456789" fails because its nine hex digits do not fit 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegParse,
    ::testing::Values(
        ParseCase{"empty file", "", true},
        ParseCase{"regedit4 header", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"y\"\n", true},
        ParseCase{"no header", "[HKEY_CURRENT_USER\\A]\n", false},
        ParseCase{"value before key", "REGEDIT4\n\"x\"=\"y\"\n", false},
        ParseCase{"unterminated string", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"y\n", false},
        ParseCase{"dword too long", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:123456789\n", false},
        ParseCase{"dword not hex", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:zz\n", false},
        ParseCase{"bad hex byte", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:1ff\n", false},
        ParseCase{"deleted value", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=-\n", true},
        ParseCase{"deleted key", "REGEDIT4\n[-HKEY_CURRENT_USER\\A]\n", true},
        ParseCase{"junk after string", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"y\" z\n", false},
        ParseCase{"unterminated key", "REGEDIT4\n[HKEY_CURRENT_USER\\A\n", false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_', as in "dword too long" to "dword_too_long".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });
