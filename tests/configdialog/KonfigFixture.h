#pragma once
// The configuration dialog as the main window shows it, against simulated video servers: a real
// configuration file, a listener whose table the tests fill the way discovery does (the device's own
// discovery record, its preview fetched from it), the process-wide reboot lock, and prompts that
// answer from a script and remember what they showed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <deque>
#include <memory>

#include "SimVideoServer.h"
#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "configdialog/CommonPage.h"
#include "configdialog/KonfigHost.h"
#include "configdialog/VideoServerPage.h"
#include "configdialog/konfiguration.h"
#include "devices/Paket.h"
#include "devices/ServerUpdate.h"
#include "devices/serverObjekt.h"
#include "discovery/ProcessFlags.h"
#include "discovery/suchThread.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "ui/Prompts.h"

namespace portvue::test {

// Message boxes answered from a list (then with the first of Yes / OK), folder choices from a field.
class ScriptedPrompts : public Prompts {
  public:
    struct Shown {
        Kind kind;
        QString text;
    };
    QList<Shown> shown;
    std::deque<QMessageBox::StandardButton> answers;
    QString folder;
    int folderAsked = 0;
    QString folderStart;              // where the last folder chooser opened
    std::function<void()> onMessage;  // runs inside the box, before it answers

    QMessageBox::StandardButton message(QWidget*, Kind kind, const QString&, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton) override {
        shown.append({kind, text});
        if (onMessage) onMessage();
        if (!answers.empty()) {
            const auto a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    }
    QString chooseFolder(QWidget*, const QString&, const QString& start) override {
        ++folderAsked;
        folderStart = start;
        return folder;
    }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString openFile;  // the answer of a file chooser, and the filter it was given
    QString openFilter;
    QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString& filter) override {
        openFilter = filter;
        return openFile;
    }

    QStringList texts() const {
        QStringList out;
        for (const Shown& s : shown) out << s.text;
        return out;
    }
};

class TestHost : public KonfigHost {
  public:
    TVideoConfig* cfg = nullptr;
    suchThread* such = nullptr;
    QList<bool> useServerCalls;
    int autostartAsked = 0;
    int endProgramCalls = 0;
    std::function<void()> onEndProgram;

    TVideoConfig& config() override { return *cfg; }
    suchThread* listener() override { return such; }
    void setUseServer(bool on) override {
        useServerCalls.append(on);
        cfg->schreibeUseServer(on);
    }
    void installAutostart(QWidget*) override { ++autostartAsked; }
    void endProgram() override {
        ++endProgramCalls;
        if (onEndProgram) onEndProgram();
    }
    int smartHomeChanges = 0;
    void smartHomeChanged() override { ++smartHomeChanges; }
    // The surveillance window as the main window keeps it: made by `makeSurveillance` when switched
    // on, closed and freed when switched off.
    std::function<QWidget*()> makeSurveillance;
    QPointer<QWidget> surveillance;
    int surveillanceWindowsMade = 0;
    QWidget* surveillanceWindow() override { return surveillance; }
    void setSurveillanceEnabled(bool on) override {
        if (on && !surveillance && makeSurveillance) {
            surveillance = makeSurveillance();
            ++surveillanceWindowsMade;
            surveillance->show();
        } else if (!on && surveillance) {
            surveillance->setProperty("mayClose", true);
            surveillance->close();
            delete surveillance.data();
        }
    }
};

class KonfigFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        m_language = currentLanguage();
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>(registryFile());
        setVideoConfig(config.get());
        setRebootSperre(&lock);
        listener = std::make_unique<suchThread>(QPointer<QObject>());
        host.cfg = config.get();
        host.such = listener.get();
        forceReselect = false;
    }
    void TearDown() override {
        if (dialog) dialog->hide();
        dialog.reset();
        host.setSurveillanceEnabled(false);
        listener.reset();
        servers.clear();
        configDialogOpen = false;
        forceReselect = false;
        setRebootSperre(nullptr);
        setVideoConfig(nullptr);
        config.reset();
        setCurrentLanguage(m_language);
    }

    static KonfigTimings fast() {
        KonfigTimings t;
        t.command.connectTimeoutMs = 1500;
        t.command.readTimeoutMs = 1500;
        t.command.deadlineMs = 2500;
        t.rebootTickMs = 5;
        t.afterWriteWaitMs = 0;
        return t;
    }

    TkonfigForm& open(KonfigTimings timings = fast()) {
        dialog = std::make_unique<TkonfigForm>(host, timings);
        dialog->show();
        return *dialog;
    }
    TCommonPage& common() { return *dialog->commonPage(); }
    TVideoServerPage& page() { return *dialog->serverPage(); }

    // A simulated video server on its own loopback address and a free port.
    sim::SimVideoServer& addServer(const QString& name, const QString& address) {
        auto s = std::make_unique<sim::SimVideoServer>(name, address, 0, sim::CameraBehaviour{},
                                                       [](const QString&) {});
        if (!s->start()) ADD_FAILURE() << "simulated video server did not start on " << address.toStdString();
        servers.push_back(std::move(s));
        return *servers.back();
    }

    // What a configure thread does with the server's discovery answer, and the main window after it.
    void announce(sim::SimVideoServer& s) {
        const std::optional<paket> p = parsePaket(s.record());
        ASSERT_TRUE(p);
        auto o = std::make_unique<serverObjekt>(s.state().address, *p);
        storeServerObject(*listener, std::move(o), {}, config.get());
        if (dialog) dialog->rebuildDeviceLists();
    }
    static QString keyOf(const sim::SimVideoServer& s) {
        const sim::VideoServerState st = s.state();
        return st.address + QLatin1Char(':') + QString::number(st.port);
    }

    void select(const QString& key) {
        QListWidgetItem* item = page().ListView1->itemForKey(key);
        ASSERT_NE(item, nullptr) << key.toStdString();
        page().ListView1->clearSelection();
        item->setSelected(true);
    }
    // The commands that reached the device, as "cgi" or "cgi?decoded=params".
    static QStringList commands(const sim::SimVideoServer& s) {
        QStringList out;
        for (const sim::VideoServerRequest& r : s.requests()) out << r.cgi;
        return out;
    }

    std::unique_ptr<TVideoConfig> config;
    TRebootSperre lock;
    std::unique_ptr<suchThread> listener;
    TestHost host;
    ScriptedPrompts asked;
    ScopedPrompts scoped{asked};
    std::unique_ptr<TkonfigForm> dialog;
    std::vector<std::unique_ptr<sim::SimVideoServer>> servers;

  private:
    TSprachenTyp m_language = lang_en;
};

inline const QStringList kBaseCommands = {QStringLiteral("SetChannel.cgi"),
                                          QStringLiteral("ChangeCompressRatio.cgi"),
                                          QStringLiteral("ChangeResolution.cgi")};

}  // namespace portvue::test
