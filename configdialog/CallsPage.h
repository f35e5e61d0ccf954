#pragma once
// The "Door calls" page of the configuration dialog: the chime (on or off, volume, repeating while the
// call rings, the sound for all door stations and a sound of its own per configured device, each to be
// heard with "Test") and the desktop notifications of missed calls. The settings live in the settings
// file under Calls (calls/CallSettings.h); they are stored with every "Save configuration" and OK,
// whichever page is shown.

#include <QString>
#include <memory>

#include "configdialog/KonfigPage.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTreeWidget;

namespace portvue {

class CallSettings;
class SoundPlayer;

class TCallsPage : public KonfigPage {
    Q_OBJECT
  public:
    explicit TCallsPage(TkonfigForm& form);
    ~TCallsPage() override;

    KonfigTab tab() const override { return KonfigTab::Calls; }
    QString caption() const override;
    void setSprache(TSprachenTyp language) override;
    void load() override;
    SaveResult saveAlways() override;
    bool savesOnItsOwn() const override { return true; }
    SaveResult save() override { return saveAlways(); }
    bool changed() const override { return m_changed; }

    // The sound file of list row `row` as shown (empty: the common sound, or the theme's).
    QString soundOf(int row) const;

    QCheckBox* chimeBox = nullptr;
    QLabel* volumeLabel = nullptr;
    QSlider* volumeSlider = nullptr;
    QCheckBox* repeatBox = nullptr;
    QLabel* soundsLabel = nullptr;
    QTreeWidget* soundList = nullptr;  // first row: every door station; then one row per device
    QPushButton* chooseBtn = nullptr;
    QPushButton* resetBtn = nullptr;
    QPushButton* testBtn = nullptr;
    QCheckBox* notifyBox = nullptr;

  private:
    void choose();
    void reset();
    void test();
    void setSound(int row, const QString& file);
    void showSounds();
    void edited();
    QString text(int id) const;

    std::unique_ptr<CallSettings> m_settings;
    std::unique_ptr<SoundPlayer> m_player;
    TSprachenTyp m_language = lang_de;
    bool m_changed = false;
    bool m_loading = false;
};

}  // namespace portvue
