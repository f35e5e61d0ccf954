// The "Calls" window over a filled history: newest first with thumbnails and what happened, filters by
// door station and day, a call shown on request even when the filter hid it, its recording handed to
// the player (or said to be missing), deleting, and the window in every language (access keys
// unique, every control named).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "callhistory/CallHistory.h"
#include "callswindow/CallsForm.h"
#include "l10n/sprachen.h"
#include "support/RecordingPrompts.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

// A solid-colour JPEG, used only to make the stored thumbnails.
QByteArray jpeg(QColor c) {
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return out;
}

class CallsWindow : public ::testing::Test {
  protected:
    // English is set so texts can be compared. entrance1 (day 1, 10:00) was attended and the door
    // opened, with a recording file that exists. garden (day 1, 11:00) was missed, and its
    // recording path points to no file. entrance2 (day 2) was answered at workstation 13 and has
    // no recording.
    void SetUp() override {
        setCurrentLanguage(lang_en);
        ASSERT_TRUE(history.open());
        const QDateTime day1(QDate(2024, 3, 6), QTime(10, 0)), day2(QDate(2024, 3, 7), QTime(9, 30));
        recording = dir.filePath("call.vvd");
        ASSERT_TRUE(test::writeFileBytes(recording, "vvd"));
        entrance1 = add("EntranceCam", "Entrance", day1, [&](qint64 id) {
            CallOutcome o;
            o.attended = o.doorOpened = true;
            history.setRecording(id, recording);
            history.finish(id, day1.addSecs(30), o, false);
        });
        garden = add("GardenCam", "Garden", day1.addSecs(3600), [&](qint64 id) {
            history.setRecording(id, dir.filePath("gone.vvd"));
            history.finish(id, day1.addSecs(3700), {}, true);
        });
        entrance2 = add("EntranceCam", "Entrance", day2, [&](qint64 id) {
            CallOutcome o;
            o.answeredElsewhere = true;
            o.answeredBy = "13";
            history.finish(id, day2.addSecs(20), o, false);
        });
    }
    qint64 add(const QString& record, const QString& camera, const QDateTime& at,
               const std::function<void(qint64)>& then) {
        CallInfo i;
        i.key = "127.0.0.2";
        i.record = record;
        i.camera = camera;
        i.time = at;
        const qint64 id = history.addCall(i);
        // The picture path is empty; only the thumbnail is stored.
        history.setPicture(id, QString(), CallHistory::makeThumbnail(jpeg(Qt::darkGreen)));
        then(id);
        return id;
    }
    // Collects the text of column c of each top-level row, top to bottom.
    QStringList column(const TCallsForm& f, int c) const {
        QStringList out;
        for (int i = 0; i < f.list->topLevelItemCount(); ++i) out << f.list->topLevelItem(i)->text(c);
        return out;
    }

    QTemporaryDir dir;
    QString recording;
    CallHistory history;
    qint64 entrance1 = 0, garden = 0, entrance2 = 0;
};

TEST_F(CallsWindow, NewestFirstWithThumbnailsAndWhatHappened) {
    TCallsForm f(history);
    ASSERT_EQ(f.list->topLevelItemCount(), 3);
    EXPECT_EQ(column(f, 2), (QStringList{"Entrance", "Garden", "Entrance"}));
    EXPECT_EQ(column(f, 3)[0], "Answered at workstation 13");
    // The recording mark is shown for garden although its file is missing.
    EXPECT_EQ(column(f, 3)[1], "Missed  \u25CF Recording");
    EXPECT_EQ(column(f, 3)[2], "Door opened  \u25CF Recording");
    EXPECT_FALSE(f.list->topLevelItem(0)->icon(0).isNull());
    // The newest row is selected at first, and entrance2 has no recording, so Play is disabled.
    EXPECT_EQ(f.selectedCall(), entrance2);
    EXPECT_FALSE(f.playBtn->isEnabled()) << "no recording of that call";
    // A screen reader reads the whole row.
    EXPECT_TRUE(
        f.list->topLevelItem(1)->data(0, Qt::AccessibleTextRole).toString().contains("Garden, Missed"));
}

TEST_F(CallsWindow, FiltersByDoorStationAndDay) {
    TCallsForm f(history);
    EXPECT_EQ(f.stationBox->count(), 3);  // all, Entrance, Garden
    f.stationBox->setCurrentIndex(f.stationBox->findData("EntranceCam"));
    EXPECT_EQ(f.list->topLevelItemCount(), 2);
    f.dayBox->setCurrentIndex(f.dayBox->findData(QDate(2024, 3, 6)));
    ASSERT_EQ(f.list->topLevelItemCount(), 1);
    EXPECT_EQ(f.selectedCall(), entrance1);
    // With a single day chosen, only the time is shown, in English 12-hour form.
    EXPECT_EQ(column(f, 1)[0], "10:00 AM") << "one day: the time alone";
    // A call the filter hides is shown on request, with every station and day.
    f.showCall(entrance2);
    EXPECT_EQ(f.selectedCall(), entrance2);
    EXPECT_EQ(f.list->topLevelItemCount(), 3);
    EXPECT_EQ(f.stationBox->currentIndex(), 0);
}

TEST_F(CallsWindow, PlaysTheRecordingOrSaysItIsGoneAndDeletes) {
    test::RecordingPrompts asked;
    ScopedPrompts use(asked);
    TCallsForm f(history);
    QStringList played;
    f.playRecording = [&](const QString& file) { played << file; };
    f.showCall(entrance1);
    ASSERT_TRUE(f.playBtn->isEnabled());
    f.playBtn->click();
    EXPECT_EQ(played, QStringList{recording});
    f.showCall(garden);
    f.playBtn->click();
    // garden's file is missing: nothing is played and one message is shown.
    EXPECT_EQ(played.size(), 1);
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_TRUE(asked.messages[0].text.contains("no longer there"));

    // Queued answers are used in order. No keeps the selected garden call, and the following Yes
    // deletes it.
    asked.answers.push_back(QMessageBox::No);
    f.deleteBtn->click();
    EXPECT_EQ(f.list->topLevelItemCount(), 3);
    asked.answers.push_back(QMessageBox::Yes);
    f.deleteBtn->click();
    EXPECT_EQ(f.list->topLevelItemCount(), 2);
    EXPECT_FALSE(history.call(garden));
    EXPECT_EQ(f.selectedCall(), entrance1) << "the next call is selected";
    EXPECT_EQ(f.stationBox->count(), 2) << "Garden has no calls any more";
}

TEST_F(CallsWindow, EveryLanguageHasUniqueAccessKeysAndNamedControls) {
    for (TSprachenTyp lang : {lang_de, lang_en, lang_fr, lang_nl}) {
        SCOPED_TRACE(int(lang));
        setCurrentLanguage(lang);
        TCallsForm f(history);
        QList<QChar> keys;
        for (const QString& text : {f.stationLabel->text(), f.dayLabel->text(), f.playBtn->text(),
                                    f.deleteBtn->text(), f.closeBtn->text()}) {
            const int amp = text.indexOf('&');
            ASSERT_GE(amp, 0) << text.toStdString();
            // The character after & is the access key. It is lower-cased so that two keys
            // differing only in case count as the same.
            const QChar key = text.at(amp + 1).toLower();
            EXPECT_FALSE(keys.contains(key)) << text.toStdString();
            keys << key;
        }
        EXPECT_EQ(f.stationLabel->buddy(), f.stationBox);
        EXPECT_EQ(f.dayLabel->buddy(), f.dayBox);
        EXPECT_FALSE(f.list->accessibleName().isEmpty());
        for (QPushButton* b : {f.playBtn, f.deleteBtn, f.closeBtn})
            EXPECT_FALSE(b->accessibleName().contains('&'));
        EXPECT_NE(f.list->headerItem()->text(3), "");
    }
    setCurrentLanguage(lang_en);
}

}  // namespace
}  // namespace portvue
