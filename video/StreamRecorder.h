#pragma once
// Recording of a stream into ".vvd" files, one file per time slice, in one folder per camera and day
// below the picture root, with deletion of recordings older than the retention time.
//
// A recorder always has exactly one open file from construction until close() or a failure. All
// file work runs on the stream client's own thread (the first file is created by the constructor,
// on the thread that creates the client, so that an error reaches the owner at once).

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <memory>

namespace portvue {
class TMJPEGFile;
class TVideoConfig;
}  // namespace portvue

namespace portvue::video {

struct TRecordingSettings {
    QString firstPictPath;      // picture root; joined with the camera name as it is
    int32_t recLength = 30;     // minutes per file
    int32_t retentionTime = 0;  // days; 0 keeps recordings for ever

    // The recording settings of the configuration object (or the defaults when there is none).
    static TRecordingSettings fromConfig(const TVideoConfig* config);
    // A stored length of 0 or less would start a new file for every frame; it counts as 1 minute.
    int32_t effectiveRecLength() const { return recLength > 0 ? recLength : 1; }
};

// "yyyy-MM-dd_hh-mm-ss_" + camera name, from `now`.
QString GetFileName(const QString& cameraName, const QDateTime& now);

// Names of recordings and stored pictures. A file never replaces another: the first one begun in a
// second is GetFileName + extension ("2024-03-07_18-05-09_Entrance.vvd"); the next ones of the same
// camera in the same second (two quick calls, two door windows) get a two-digit number after the
// camera name, from 02 to 99 ("2024-03-07_18-05-09_Entrance_02.vvd"). Every name still starts with
// its start time, so the player and portvue-vvd take the time from the first 19 characters as before,
// and names sort by start time: within one second the plain name comes first ("." sorts before "_"),
// then 02, 03, ... 99.
inline constexpr int kMaxFilesPerSecond = 99;
// The name of the `n`-th file (1 .. kMaxFilesPerSecond) of `baseName` (a GetFileName).
QString numberedFileName(const QString& baseName, int n, const QString& extension);
// `fileName` with the number of a same-second file taken out ("..._Entrance_02.vvd" gives
// "..._Entrance.vvd"); other names come back unchanged.
QString fileNameWithoutNumber(const QString& fileName, const QString& cameraName);

// Deletes, below `folder` (recursively), every ".vvd" file (extension compared case-sensitively)
// whose name (without a same-second number) sorts at or before the name a recording of `cameraName`
// begun at `cutOff` would have, and removes folders that became empty. Other files stay, and so do the
// folders that hold them. Symbolic links to folders and hidden folders are not entered. Failures are skipped.
// Returns the number of files deleted.
int cleanupDirectory(const QString& folder, const QDateTime& cutOff, const QString& cameraName);

// The first picture of a door call (the door window's first-picture callback): draws the caption
// "  " + station name + "  " + short date + "  " + long time at (5, 5) into a copy of the shown picture
// and stores it as JPEG (quality 90) under <root><windowName>/<dated folder>/<GetFileName>.jpg (or a
// numbered name when that is taken). The file is private (see platform/PrivateFiles.h) and written
// whole or not at all. Returns the file written, or an empty text when it could not be written.
QString saveToFile(const QImage& shownPicture, const QString& root, const QString& windowName,
                   const QString& stationName, const QDateTime& now);

class TStreamRecorder {
  public:
    // Opens the first file; throws (std::system_error or a recording format error) when it cannot
    // be created. Files and the folders made for them are private (see platform/PrivateFiles.h); a
    // file is never opened over an existing one.
    TStreamRecorder(QString cameraName, TRecordingSettings settings);
    ~TStreamRecorder();
    TStreamRecorder(const TStreamRecorder&) = delete;
    TStreamRecorder& operator=(const TStreamRecorder&) = delete;

    // Deletes recordings older than the retention time (nothing when it is 0).
    void runRetention();
    // Before each frame: when the current file has run its length (time of day only, so a file begun
    // before midnight also ends at the first frame after it), closes it and opens the next one, then
    // runs the retention. False when the new file could not be opened; the recorder then stays closed
    // and lastError() names the cause.
    bool checkRecRestart();
    // Appends one frame exactly as received. On a write failure the file is closed properly (every
    // frame written before stays readable), the recorder stays closed and false is returned.
    bool writeFrame(const QByteArray& jpeg);
    // Closes the current file (finishing its header); a file without frames is deleted.
    void close();

    bool isOpen() const { return m_file != nullptr; }
    QString fileName() const { return m_fileName; }
    QString lastError() const { return m_lastError; }
    const TRecordingSettings& settings() const { return m_settings; }
    // Time of day (ms since midnight) at which the current file was started.
    int recStartTimeMs() const { return m_recStartMs; }

    // The path a new file started at `now` gets when no other recording of the camera began in the
    // same second (creates the day folder).
    QString newFilePath(const QDateTime& now) const;

  private:
    void openFile(const QDateTime& now);

    QString m_cameraName;
    TRecordingSettings m_settings;
    std::unique_ptr<TMJPEGFile> m_file;
    QString m_fileName;
    QString m_lastError;
    int m_recStartMs = 0;  // FRecStartTime
};

}  // namespace portvue::video
