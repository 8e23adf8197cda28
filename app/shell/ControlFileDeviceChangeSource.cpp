/*
 * Turns edits of one file into device-change notifications. A file system watcher on the file and
 * its folder calls check(), which compares a stamp of size and modification time with the last one
 * and notifies when they differ. The watcher's signals need a running event loop in the thread
 * that called start().
 */
#include "app/shell/DeviceChangeSource.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

class ControlFileDeviceChangeSource final : public DeviceChangeSource {
public:
    // Made absolute so that the later look-up in the watcher's file list compares equal paths.
    explicit ControlFileDeviceChangeSource(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {}

    bool start(Notify notify) override
    {
        m_notify = std::move(notify);
        m_watcher = std::make_unique<QFileSystemWatcher>();
        // The folder too: an editor may replace the file, and it may not exist yet.
        m_watcher->addPath(QFileInfo(m_path).absolutePath());
        if (QFileInfo::exists(m_path))
            m_watcher->addPath(m_path);
        m_stamp = stamp();
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, [this] { check(); });
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, [this] { check(); });
        return true;
    }

    void stop() override
    {
        m_watcher.reset();
        m_notify = nullptr;
    }

private:
    QString stamp() const
    {
        const QFileInfo info(m_path);
        // A missing file gives a null stamp, so its creation and its removal both count as
        // changes.
        return info.exists() ? QString::number(info.size()) + '@' + QString::number(info.lastModified().toMSecsSinceEpoch()) : QString();
    }

    // Only a change of this file counts, not of its neighbours in the folder.
    void check()
    {
        // The watcher drops a file that was removed or replaced; unless it is added again, later
        // edits in place would go unnoticed.
        if (QFileInfo::exists(m_path) && !m_watcher->files().contains(m_path))
            m_watcher->addPath(m_path);
        const QString now = stamp();
        if (now == m_stamp)
            return;
        m_stamp = now;
        if (m_notify)
            m_notify(DEVICE_NODES_CHANGED);
    }

    QString m_path;
    QString m_stamp;
    Notify m_notify;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};

} // namespace

std::unique_ptr<DeviceChangeSource> makeControlFileDeviceChangeSource(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<ControlFileDeviceChangeSource>(path);
}
