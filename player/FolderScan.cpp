/*
 * Walks the folder tree below a picture folder, depth first, into a tree of FolderNode sorted by
 * name at every level, with nothing but system calls and Qt's file classes, so it can run on a
 * worker thread. scanFolderTree adds a trailing slash, works out the root's canonical path and
 * hands both to a Walker that is used once. scan records the root's device and inode, then
 * children recurses level by level. One set of device and inode pairs, shared by the whole walk,
 * lets each folder in only once. A folder count and a depth check set the truncated flag, and the
 * cancel flag is polled between entries, so a stopped walk returns what it has so far.
 */
#include "player/FolderScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <set>
#include <utility>

namespace portvue::player {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

class Walker {
  public:
    Walker(const FolderScanLimits& limits, const std::atomic<bool>* cancel, QString canonicalRoot)
        : m_limits(limits), m_cancel(cancel), m_root(std::move(canonicalRoot)) {}

    FolderScan scan(const QString& root) {
        FolderScan out;
        struct stat st {};
        if (::stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
        m_visited.insert({st.st_dev, st.st_ino});
        out.top = children(root, 1);
        out.folders = m_folders;
        out.truncated = m_truncated;
        out.cancelled = stopped();
        return out;
    }

  private:
    bool stopped() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    // True when a link's target must not be entered: the picture folder, a folder inside it (shown
    // where it is) or one that contains it.
    bool refusedLinkTarget(const QString& folder) const {
        const QString target = QFileInfo(folder).canonicalFilePath();
        // A link whose target no longer resolves gives an empty canonical path and is refused, and
        // so is every link when the root itself could not be resolved.
        if (target.isEmpty() || m_root.isEmpty()) return true;
        // Canonical paths carry no trailing slash, so the prefix test adds one: with root "/pics",
        // "/pics/a" lies within it but "/pics2" does not, and "/" contains every folder.
        const auto within = [](const QString& inner, const QString& outer) {
            return inner == outer || outer == QLatin1String("/") ||
                   inner.startsWith(outer + QLatin1Char('/'));
        };
        return within(target, m_root) || within(m_root, target);
    }

    std::vector<FolderNode> children(const QString& folder, int depth) {
        std::vector<FolderNode> nodes;
        // The root's own subfolders are depth 1, so with maxDepth 16 the folders at depth 16 are
        // listed and the call for depth 17 returns nothing and marks the scan truncated.
        if (depth > m_limits.maxDepth) {
            m_truncated = true;
            return nodes;
        }
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir) return nodes;
        // fstatat relative to the open directory checks each entry by name alone, without joining
        // it to the folder's path.
        const int fd = ::dirfd(dir);
        std::vector<std::pair<QString, bool>> found;  // name, is a link
        while (const dirent* e = ::readdir(dir)) {
            if (stopped()) break;
            if (e->d_name[0] == '.') continue;  // ".", ".." and hidden folders
            // DT_UNKNOWN comes from file systems that do not fill d_type; such entries are settled
            // by the fstatat below.
            if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
            struct stat lst {};
            // Not following the link here lets a link be told apart from a real folder; where it
            // points is checked later.
            if (::fstatat(fd, e->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const bool link = S_ISLNK(lst.st_mode);
            if (!link && !S_ISDIR(lst.st_mode)) continue;
            found.emplace_back(QFile::decodeName(e->d_name), link);
        }
        ::closedir(dir);
        // All names are gathered and the directory is closed before recursing, so only one
        // directory is open at a time however deep the walk goes.
        std::sort(found.begin(), found.end());
        for (const auto& [name, link] : found) {
            if (stopped()) break;
            const QString path = folder + name + QLatin1Char('/');
            struct stat st {};
            // This stat follows links, so a dangling link or a link to a file is dropped here.
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            if (link && refusedLinkTarget(path)) continue;
            // A folder reached once already, such as the target of a second link to it, appears
            // only where it was found first.
            if (!m_visited.insert({st.st_dev, st.st_ino}).second) continue;  // seen before: a loop
            // Once the limit is reached, the remaining siblings and everything below them are left
            // out.
            if (m_folders >= m_limits.maxFolders) {
                m_truncated = true;
                break;
            }
            ++m_folders;
            FolderNode node;
            node.name = name;
            node.path = path;
            node.children = children(path, depth + 1);
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    const FolderScanLimits m_limits;
    const std::atomic<bool>* m_cancel;
    const QString m_root;
    std::set<FolderId> m_visited;
    int m_folders = 0;
    bool m_truncated = false;
};

}  // namespace

FolderScan scanFolderTree(const QString& root, const FolderScanLimits& limits,
                          const std::atomic<bool>* cancel) {
    if (root.isEmpty()) return {};
    QString r = root;
    if (!r.endsWith(QLatin1Char('/'))) r += QLatin1Char('/');
    return Walker(limits, cancel, QFileInfo(r).canonicalFilePath()).scan(r);
}

}  // namespace portvue::player
