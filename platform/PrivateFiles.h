#pragma once
// Files that hold pictures of visitors (recordings, stored first pictures, snapshots) are personal
// data. They and the folders made for them are created for their user only (0600 and 0700), whatever
// the process's umask. A folder that is deliberately shared with a group (group-writable, or with the
// set-group-ID bit that makes new entries inherit its group) passes its group rights on: new folders in
// it get its group bits, new files its group read and write bits. Rights for everybody else are never
// passed on.
//
// Writing a whole file goes through a temporary file in the same folder that is flushed to disk before
// it takes its name, so a full disk or a crash never leaves an empty or half-written picture behind.

#include <sys/types.h>
#include <QByteArrayView>
#include <QString>

namespace portvue {

// The mode for a new folder inside `parentFolder`.
mode_t privateFolderMode(const QString& parentFolder);
// The mode for a new file inside `folder`.
mode_t privateFileMode(const QString& folder);

// Creates every missing folder of `path` up to its last "/" (text after it is a file name), each with
// privateFolderMode of the folder it is made in. Existing folders are left as they are. True when all
// folders exist afterwards; an empty path does nothing and succeeds.
bool makePrivatePath(const QString& path);

// Writes `bytes` as `fileName`, with privateFileMode of its folder, completely or not at all. With
// `replace` an existing file of that name is replaced; without it the call fails (error EEXIST) and the
// existing file stays untouched. On failure nothing new is left on disk and `error` (when given) gets
// the errno value.
bool writeWholeFile(const QString& fileName, QByteArrayView bytes, bool replace, int* error = nullptr);

}  // namespace portvue
