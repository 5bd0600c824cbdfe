#pragma once
// `CustomerFileWatch`: tells when another program may have changed the customer file, so that
// the search dialog takes the change in while it is shown instead of at the operator's next
// click. A file written in place, shortened (packed) or replaced by another renamed over it all
// count; the last is seen only in the file's folder, and the watch on the file then follows the
// new file. A burst of writes (a pack writes many times) is told once, a moment after it begins.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>

namespace marbete {

class CustomerFileWatch : public QObject {
    Q_OBJECT
public:
    explicit CustomerFileWatch(QObject* parent = nullptr);

    void start(const std::filesystem::path& file);
    void stop();

signals:
    void changed();

private:
    void onEvent(const QString& path);

    QFileSystemWatcher watcher_;
    QTimer burst_;
    QString file_;
    QString folder_;
};

} // namespace marbete
