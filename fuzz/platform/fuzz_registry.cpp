// Feeds arbitrary bytes to the settings-file parser, and what it accepts through a load and a save,
// so that neither a damaged file nor a hand-edited one can crash the start.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const portvue::RegFileParseResult r = portvue::parseRegFile(bytes);
    if (!r.ok) return 0;

    static QTemporaryDir dir;
    const QString path = dir.path() + "/registry.reg";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(bytes);
    }
    portvue::Registry::dropCachedStores();
    portvue::Registry reg(path);
    if (reg.openKey("\\fuzz", true)) reg.writeString("v", "x\r\ny");  // forces a save of everything read
    portvue::Registry::dropCachedStores();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        // What we write must always parse again.
        if (!portvue::parseRegFile(f.readAll()).ok) __builtin_trap();
    }
    return 0;
}
