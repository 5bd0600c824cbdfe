#include "customers/customer_file_watch.h"

#include <QFileInfo>

namespace marbete {
namespace {

// Long enough for a pack's writes to come as one, short enough to look immediate.
constexpr int kBurstMilliseconds = 50;

} // namespace

CustomerFileWatch::CustomerFileWatch(QObject* parent) : QObject(parent) {
    burst_.setSingleShot(true);
    burst_.setInterval(kBurstMilliseconds);
    connect(&burst_, &QTimer::timeout, this, &CustomerFileWatch::changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &CustomerFileWatch::onEvent);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &CustomerFileWatch::onEvent);
}

void CustomerFileWatch::start(const std::filesystem::path& file) {
    stop();
    file_ = QString::fromStdU16String(file.u16string());
    folder_ = QFileInfo(file_).absolutePath();
    watcher_.addPath(folder_);
    watcher_.addPath(file_);
}

void CustomerFileWatch::stop() {
    burst_.stop();
    if (!watcher_.files().isEmpty()) {
        watcher_.removePaths(watcher_.files());
    }
    if (!watcher_.directories().isEmpty()) {
        watcher_.removePaths(watcher_.directories());
    }
    file_.clear();
    folder_.clear();
}

// A watch on a file follows the file it was set on: after a rename over the path, or a removal,
// it is set again on whatever the path names now.
void CustomerFileWatch::onEvent(const QString&) {
    if (file_.isEmpty()) {
        return;
    }
    watcher_.removePath(file_);
    if (QFileInfo::exists(file_)) {
        watcher_.addPath(file_);
    }
    if (!burst_.isActive()) {
        burst_.start();
    }
}

} // namespace marbete
