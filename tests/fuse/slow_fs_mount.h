// The tests' slow file system (lumen-slow-fs) mounted over a folder for one
// test: started, waited for until the folder is a mount of its own, and
// unmounted and stopped again when the object goes.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <sys/mount.h>
#include <sys/stat.h>

namespace lumen::test {

class SlowFsMount {
public:
    SlowFsMount() = default;
    SlowFsMount(const SlowFsMount&) = delete;
    SlowFsMount& operator=(const SlowFsMount&) = delete;
    ~SlowFsMount() { stop(); }

    // Mounts `backing` at `mount_point` with `delay_ms` added to each call;
    // `writer`, when not empty, plays another program (LUMEN_SLOW_FS_WRITER).
    // False where FUSE cannot be mounted here.
    bool mount(const QString& program, const std::string& backing, const std::string& mount_point, int delay_ms,
               const QString& writer = {}) {
        mount_point_ = mount_point;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!writer.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LUMEN_SLOW_FS_WRITER"), writer);
            process_.setProcessEnvironment(env);
        }
        process_.start(
            program, {QString::fromStdString(backing), QString::fromStdString(mount_point), QString::number(delay_ms)});
        // Mounted once the folder lies on another device than its parent.
        const std::string parent = mount_point.substr(0, mount_point.find_last_of('/'));
        struct stat above {
        }, inner{};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until && process_.state() != QProcess::NotRunning) {
            if (::stat(parent.c_str(), &above) == 0 && ::stat(mount_point.c_str(), &inner) == 0 &&
                above.st_dev != inner.st_dev) {
                mounted_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return mounted_;
    }

    void stop() {
        if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
        mounted_ = false;
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
    std::string mount_point_;
    bool mounted_ = false;
};

}  // namespace lumen::test
