#pragma once
// The surveillance window against simulated cameras on 127.0.0.x: a configuration of its own, the
// window opened in a layout with cameras on chosen tiles, prompts that answer without a screen, and
// a stand-in for the configuration dialog that counts the window's answers.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include <map>
#include <memory>

#include "SimCamera.h"
#include "appmsg/AppEvent.h"
#include "config/cfgUnit.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "surveillance/TilePicture.h"
#include "surveillance/ueberwachungUnit.h"
#include "ui/Prompts.h"

namespace portvue::test {

// Answers every message box with OK and keeps what was asked.
class AnsweringPrompts : public Prompts {
  public:
    QMessageBox::StandardButton message(QWidget*, Kind kind, const QString&, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        asked << text;
        kinds << kind;
        return QMessageBox::Ok;
    }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList asked;
    QList<Kind> kinds;
};

// Stands in for the configuration dialog: a visible window that counts the accepted-messages.
class DialogStandIn : public QWidget {
  public:
    int accepted = 0;

  protected:
    bool event(QEvent* e) override {
        if (AppEvent* ae = AppEvent::from(e);
            ae && ae->message() == AppMessage::WMSURVEILLANCESINGLEACCEPTED) {
            ++accepted;
            return true;
        }
        return QWidget::event(e);
    }
};

class SurveillanceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>();
        setVideoConfig(config.get());
        config->schreibeFirstPictPath(pictures.path() + QStringLiteral("/"));
        config->schreibeFrameRate(1);
        config->schreibeRecLen(30);
        dialog.resize(100, 100);
        dialog.show();
    }
    void TearDown() override {
        if (window) {
            window->setProperty("mayClose", true);
            window->close();
            window.reset();
        }
        cameras.clear();
        setVideoConfig(nullptr);
    }

    // A simulated camera on `address` (a free port there), 25 frames per second unless told.
    sim::SimCamera& camera(const QString& name, const QString& address, int fps = 25) {
        sim::CameraBehaviour b;
        b.fps = fps;
        auto cam = std::make_unique<sim::SimCamera>(
            name, address, freeTcpPort(address.toLatin1().constData()), b, [](const QString&) {});
        EXPECT_TRUE(cam->start());
        sim::SimCamera& ref = *cam;
        cameras[name] = std::move(cam);
        return ref;
    }
    // Puts a camera on tile `tile` in the stored configuration (as the dialog would have).
    void assign(int tile, const QString& name, const QString& address, int port, int recording = 0) {
        auto entry = std::make_unique<TSurveillanceConfig>();
        entry->typ = unknown;
        entry->name = name;
        entry->ipAddr = address;
        entry->port = port;
        entry->path = QStringLiteral("/video.mjpg");
        entry->recording = recording;
        const QString key = QString::number(tile);
        if (const int i = config->survList().indexOf(key); i >= 0) config->survList().removeAt(i);
        config->survList().add(key, std::move(entry));
        config->schreibeUeberwachungKameras();
    }
    void assign(int tile, const sim::SimCamera& cam, int recording = 0) {
        assign(tile, cam.name(), cam.address(), cam.port(), recording);
    }
    // Opens the window in `layout` at `size` and waits until its tiles stand.
    TueberwachungForm& open(TLayoutTyp layout, QSize size = QSize(640, 640)) {
        config->schreibeLayout(layout);
        window = std::make_unique<TueberwachungForm>(*config);
        window->konfigForm = [this]() -> QWidget* { return &dialog; };
        window->resize(size);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return built(layoutGrid(layout).tileCount()); }));
        return *window;
    }
    bool built(int tiles) const { return window && !window->rebuilding() && window->tileCount() == tiles; }
    // Frames the tile's picture has taken from its client so far.
    quint64 shown(int tile) const {
        TTilePicture* p = window->tilePicture(tile);
        return p ? p->framesPainted() : 0;
    }
    bool framesFlow(int tile, quint64 more = 3) {
        const quint64 start = shown(tile);
        return waitUntil([&] { return shown(tile) >= start + more; }, 8000);
    }
    QStringList storedTiles() const {
        QStringList keys;
        config->survList().forEach([&](const QString& k, TSurveillanceConfig*) { keys << k; });
        return keys;
    }

    QTemporaryDir pictures;
    std::unique_ptr<TVideoConfig> config;
    std::map<QString, std::unique_ptr<sim::SimCamera>> cameras;
    DialogStandIn dialog;
    std::unique_ptr<TueberwachungForm> window;
};

}  // namespace portvue::test
