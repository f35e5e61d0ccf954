// GoogleTest main shared by every test executable: a QApplication on the offscreen platform, and for
// every single test a fresh temporary XDG_CONFIG_HOME (so the configuration each test sees is its own)
// with the registry cache dropped, and an empty memory of Digest cameras (a loopback port one test's
// camera used may come back for another's). Network traffic stays on loopback.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "net/HttpAuth.h"
#include "platform/Registry.h"

namespace {

class PerTestEnvironment : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
        portvue::Registry::dropCachedStores();
        portvue::net::digestMemory::clear();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        portvue::Registry::dropCachedStores();
        m_dir.reset();
    }

  private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A second guard beside CTest's: nothing a test starts may broadcast beyond loopback.
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    // A private runtime folder (lock files, sockets) unless the caller gave one.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtimeDir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
    return RUN_ALL_TESTS();
}
