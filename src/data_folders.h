// The window's `folders` object: where the program keeps its files, and its
// version, for the About box.
#pragma once

#include <QObject>
#include <QString>

namespace lumen {

class DataFolders : public QObject {
    Q_OBJECT
    // The folder of the settings file config.json.
    Q_PROPERTY(QString config_folder READ config_folder CONSTANT)
    // The folder of the layouts and backups.
    Q_PROPERTY(QString data_folder READ data_folder CONSTANT)
    // The folder of the window's state.
    Q_PROPERTY(QString state_folder READ state_folder CONSTANT)
    Q_PROPERTY(QString log_folder READ log_folder CONSTANT)
    // The program's version ("1.4.0").
    Q_PROPERTY(QString program_version READ program_version CONSTANT)
    // True when the folder of earlier versions (~/Desktop/test) holds them all.
    Q_PROPERTY(bool legacy READ legacy CONSTANT)

public:
    explicit DataFolders(QObject* parent = nullptr);

    QString config_folder() const { return config_; }
    QString data_folder() const { return data_; }
    QString state_folder() const { return state_; }
    QString log_folder() const { return logs_; }
    bool legacy() const { return legacy_; }
    QString program_version() const { return version_; }

private:
    QString config_, data_, state_, logs_, version_;
    bool legacy_ = false;
};

}  // namespace lumen
