// The "Door calls" page: what it shows of the call settings, and that its edits are stored with
// "Save configuration" or OK from whichever page is shown; a sound file chosen per door station.

#include "configdialog/CallsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>

#include "calls/CallSettings.h"
#include "configdialog/KonfigFixture.h"

namespace portvue {
namespace {

// Fixture for the "Door calls" page. The base fixture supplies the dialog, the configuration and
// the recorded prompts in asked, and open() must run before calls() can reach the page.
class CallsPage : public test::KonfigFixture {
  protected:
    // Casts the page registered under KonfigTab::Calls to TCallsPage. It dereferences the dialog,
    // so it is only usable after open() has created it.
    TCallsPage& calls() { return *static_cast<TCallsPage*>(dialog->page(KonfigTab::Calls)); }
    // Stores a device record of type AxisCam at a fixed loopback address. Name is the key
    // CallSettings uses for a station's sound, and common is what the first sound-list column
    // shows for it.
    void addDevice(const QString& name, const QString& common) {
        auto r = std::make_unique<TSingleConfig>();
        r->typ = AxisCam;
        r->Name = name;
        r->commonName = common;
        r->Ip = "127.0.0.3";
        r->Port = "80";
        config->addConfig(std::move(r));
    }
};

// Settings are written through CallSettings before the dialog opens so the page has to load them.
// The test then edits the page, saves from a different page and reads the settings back from the
// file.
TEST_F(CallsPage, ShowsTheSettingsAndStoresTheEditsWithTheNextSave) {
    addDevice("EntranceCam", "Entrance");
    addDevice("GardenCam", "");
    {
        // Scoped so this writer is gone before the dialog reads the same registry file.
        CallSettings s(config->registryFile());
        s.setChimeVolume(35);
        s.setStationSound("GardenCam", "/sounds/gong.oga");
    }
    open();
    TCallsPage& p = calls();
    EXPECT_TRUE(p.chimeBox->isChecked());
    EXPECT_EQ(p.volumeSlider->value(), 35);
    // The list has one "All door stations" row, then one row per added device in the order added:
    // Entrance first, then GardenCam.
    ASSERT_EQ(p.soundList->topLevelItemCount(), 3);
    EXPECT_EQ(p.soundList->topLevelItem(0)->text(0), "All door stations");
    EXPECT_EQ(p.soundList->topLevelItem(0)->text(1), "The desktop's incoming-call sound");
    EXPECT_EQ(p.soundList->topLevelItem(1)->text(0), "Entrance");
    // A station without a sound of its own shows "(as above)". A station with one shows only the
    // file name of its path, so "/sounds/gong.oga" appears as gong.oga.
    EXPECT_EQ(p.soundList->topLevelItem(1)->text(1), "(as above)");
    EXPECT_EQ(p.soundList->topLevelItem(2)->text(1), "gong.oga");
    // Loading the settings alone must not mark the page as changed.
    EXPECT_FALSE(p.changed());

    // Edited, then saved while another page is shown.
    p.volumeSlider->setValue(60);
    p.repeatBox->setChecked(false);
    p.notifyBox->setChecked(false);
    // Choosing a sound acts on the current row. Row 1 (EntranceCam) receives the path the faked
    // file dialog returns from asked.openFile.
    p.soundList->setCurrentItem(p.soundList->topLevelItem(1));
    asked.openFile = "/sounds/bell.wav";
    p.chooseBtn->click();
    EXPECT_TRUE(asked.openFilter.contains("*.oga"));
    EXPECT_EQ(p.soundList->topLevelItem(1)->text(1), "bell.wav");
    // Resetting row 2 drops GardenCam's own sound, and after saving, its stored path reads back
    // empty.
    p.soundList->setCurrentItem(p.soundList->topLevelItem(2));
    p.resetBtn->click();
    EXPECT_TRUE(p.changed());
    // The save is started while the Common page is shown: the calls page's edits must be stored
    // all the same, and its changed flag cleared.
    dialog->showPage(KonfigTab::Common);
    dialog->uebernehmenBtnClick();
    EXPECT_FALSE(p.changed());
    // A fresh CallSettings on the same file reads what the save wrote. Station sounds are looked
    // up by Name, not by common name.
    CallSettings s(config->registryFile());
    EXPECT_EQ(s.chimeVolume(), 60);
    EXPECT_FALSE(s.chimeRepeat());
    EXPECT_FALSE(s.notifications());
    EXPECT_EQ(s.stationSound("EntranceCam"), "/sounds/bell.wav");
    EXPECT_TRUE(s.stationSound("GardenCam").isEmpty());
}

// Checks each of the four languages in turn on one open dialog, switching with setSprache.
TEST_F(CallsPage, EveryLanguageHasUniqueAccessKeysAndNamedControls) {
    open();
    for (TSprachenTyp lang : {lang_de, lang_en, lang_fr, lang_nl}) {
        // Failures are tagged with the numeric value of the language being checked.
        SCOPED_TRACE(int(lang));
        dialog->setSprache(lang);
        TCallsPage& p = calls();
        QList<QChar> keys;
        // Each of these eight texts must carry an '&' access key, and no two may share one.
        for (const QString& text :
             {p.chimeBox->text(), p.volumeLabel->text(), p.repeatBox->text(), p.soundsLabel->text(),
              p.chooseBtn->text(), p.resetBtn->text(), p.testBtn->text(), p.notifyBox->text()}) {
            const int amp = text.indexOf('&');
            ASSERT_GE(amp, 0) << text.toStdString();
            // The key is the character after the first '&', lowercased so that "&V" and "&v" count
            // as a clash.
            const QChar key = text.at(amp + 1).toLower();
            EXPECT_FALSE(keys.contains(key)) << text.toStdString();
            keys << key;
        }
        // The buddies let the two labels' access keys move focus to the slider and to the list.
        EXPECT_EQ(p.volumeLabel->buddy(), p.volumeSlider);
        EXPECT_EQ(p.soundsLabel->buddy(), p.soundList);
        EXPECT_FALSE(p.soundList->accessibleName().isEmpty());
        EXPECT_EQ(p.caption(), catalogueText(txt::CallsPageCaption, lang));
    }
}

}  // namespace
}  // namespace portvue
