/*
 * Makes folders and files for the user alone through POSIX calls, and narrows existing ones that
 * grant group or others anything. Creation reports failure; narrowing and flushing are attempts
 * without a result.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace private_files {

namespace {
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Only what group or others could do is taken away.
void narrow(const QByteArray& path, mode_t mode) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return;
    // 077 masks the group and other bits: 0644 leaves 044, so the file becomes 0600, while 0400
    // leaves nothing and is not touched.
    if ((info.st_mode & 077) != 0)
        ::chmod(path.constData(), mode);
}

// Creates `clean` and its missing parents, each 0700; existing ones are left as they are.
bool makeFolder(const QString& clean) {
    const QByteArray name = QFile::encodeName(clean);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Parents come first: for /a/b/c with only /a present, /a/b is made before /a/b/c. The root is
    // its own parent, which ends the recursion.
    const QString parent = QDir::cleanPath(clean + QStringLiteral("/.."));
    if (parent != clean && !makeFolder(parent))
        return false;
    // Another process may have made the folder since the stat() above, hence EEXIST is no failure.
    return ::mkdir(name.constData(), kFolderMode) == 0 || errno == EEXIST;
}
} // namespace

bool ensureFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (!makeFolder(clean))
        return false;
    narrow(QFile::encodeName(clean), kFolderMode);
    return true;
}

bool ensureFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL joins the check and the creation in one step, and the mode holds from the start.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST)
        return false;
    narrow(name, kFileMode);
    return true;
}

void narrowFile(const QString& path) {
    narrow(QFile::encodeName(path), kFileMode);
}

void syncFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace private_files
