#pragma once
// The folder tree below the picture folder, read without widgets so that it can be read on a worker
// thread. One top-level folder per camera, dated folders below (see the recorder).
//
// The picture folder is anybody's folder, and links in it may point anywhere. The walk therefore
//   - enters every folder at most once, known by device and inode (a link back up the tree, two
//     folders holding links to each other or a bind mount of a parent never loop);
//   - does not follow a link to the picture folder itself, to a folder inside it (that folder is shown
//     where it really is) or to a folder that contains it (a link to "/" or to the home folder);
//   - follows links to folders elsewhere (a camera's folder on another disk);
//   - stops at a number of folders and a depth, and when it is told to stop.
// Hidden folders are left out.

#include <QString>
#include <atomic>
#include <vector>

namespace portvue::player {

struct FolderNode {
    QString name;
    QString path;  // ending with "/"
    std::vector<FolderNode> children;
};

struct FolderScanLimits {
    int maxFolders = 20000;  // folders in the whole tree
    int maxDepth = 16;       // levels below the picture folder
};

struct FolderScan {
    std::vector<FolderNode> top;  // sorted by name at every level
    int folders = 0;              // folders in the tree
    bool truncated = false;       // a limit was reached: some folders are not in the tree
    bool cancelled = false;
};

// The folders below `root` (ending with "/"). An empty root gives an empty tree: it is never taken
// for the working directory.
FolderScan scanFolderTree(const QString& root, const FolderScanLimits& limits = {},
                          const std::atomic<bool>* cancel = nullptr);

}  // namespace portvue::player
