#pragma once
// The per-user settings tree. Portvue keeps its settings in the layout of a Windows registry hive
// (HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue\...) so that a configuration can be moved to and from a
// Windows installation with regedit. The tree lives in memory and in one text file,
// $XDG_CONFIG_HOME/portvue/registry.reg, in regedit's export format. Every write is saved at once,
// atomically (temporary file, fsync, rename), with mode 0600.
//
// Key and value names compare case-insensitively and keep the case they were first written with.
// The file is written as regedit writes it, UTF-16LE with a byte-order mark and CR LF line ends, so
// that Windows imports every character exactly; reading also takes UTF-8 (with or without a mark)
// and LF. A file that cannot be parsed, or is larger than kMaxRegFileBytes, is never overwritten: it
// is renamed aside and the program starts with an empty tree; takeBrokenFileNotice() tells the caller
// once. Temporary files that killed saves of other processes left behind are removed at load.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace portvue {

enum class RegValueType { Dword, String, Raw };

struct RegValue {
    QString name;  // empty for the default value ("@")
    RegValueType type = RegValueType::String;
    quint32 dword = 0;
    QString text;  // the string, or for Raw the data as written after '=' (e.g. "hex(2):41,00")
};

class RegistryStore;

// A settings file beyond this size is taken for damaged (and never written).
constexpr qint64 kMaxRegFileBytes = 16 * 1024 * 1024;

// Access object in the manner of a registry API: open a key, read and write its values, close it.
// All key paths are below HKEY_CURRENT_USER. A path starting with "\" is absolute; any other path is
// relative to the open key (or to the root when none is open). Several Registry objects on the same
// file share one tree; every operation is thread-safe.
class Registry {
  public:
    explicit Registry(const QString& filePath = QString());
    ~Registry();
    Registry(const Registry&) = default;
    Registry& operator=(const Registry&) = default;

    // A new access object on the same tree, with no key open.
    Registry fresh() const {
        Registry r(*this);
        r.closeKey();
        return r;
    }

    bool openKey(const QString& key, bool canCreate);
    void closeKey();
    bool hasOpenKey() const { return m_open; }
    QString currentPath() const;

    bool keyExists(const QString& key) const;
    bool valueExists(const QString& name) const;
    std::optional<RegValue> value(const QString& name) const;

    // Missing value or a value of another type gives nothing (a registry API would raise here).
    std::optional<qint32> readInteger(const QString& name) const;
    std::optional<bool> readBool(const QString& name) const;
    std::optional<QString> readString(const QString& name) const;

    // False when no key is open or the file could not be saved (the value is kept in memory).
    bool writeInteger(const QString& name, qint32 value);
    bool writeBool(const QString& name, bool value) { return writeInteger(name, value ? 1 : 0); }
    bool writeString(const QString& name, const QString& value);
    bool writeValue(const RegValue& value);
    bool deleteValue(const QString& name);

    // Deletes a key with all its subkeys. False when it does not exist or the file could not be saved.
    bool deleteKey(const QString& key);

    // Names of the open key's subkeys in registry order (case-insensitive text order).
    QStringList getKeyNames() const;
    int subKeyCount() const;
    // Names of the open key's values in written order.
    QStringList getValueNames() const;

    QString filePath() const;

    // Holds back saving while it lives: every write in between reaches the file in one atomic save
    // when the outermost Batch ends. Writing a whole list of records is then one save, not hundreds.
    class Batch {
      public:
        explicit Batch(Registry& r);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        std::shared_ptr<RegistryStore> m_store;
    };

    // $XDG_CONFIG_HOME/portvue/registry.reg (default ~/.config/portvue/registry.reg).
    static QString defaultFilePath();
    // Forget every loaded tree; the next access reads its file again. For tests.
    static void dropCachedStores();
    // The path a broken settings file was moved to, once per occurrence; empty otherwise. When it
    // could not be moved, its own path (it is then never overwritten, and nothing is saved).
    static QString takeBrokenFileNotice();

  private:
    QStringList resolve(const QString& key) const;

    std::shared_ptr<RegistryStore> m_store;
    QStringList m_current;  // components below HKEY_CURRENT_USER
    bool m_open = false;
};

// The .reg text format, exposed for tests, tools and the fuzzer. Keys are full paths including the
// hive ("HKEY_CURRENT_USER\SOFTWARE\...").
struct RegFileKey {
    QString path;
    bool deleteKey = false;  // "[-path]"
    QList<RegValue> values;
    QStringList deletedValues;  // "name"=-
};

struct RegFileParseResult {
    bool ok = false;
    QString error;  // first problem, with its line number
    QList<RegFileKey> keys;
};

RegFileParseResult parseRegFile(const QByteArray& bytes);
QString quoteRegString(const QString& s);

}  // namespace portvue
