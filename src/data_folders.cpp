/*
 * Takes the folders and the version once, at construction, and keeps them as display text, which
 * lets the properties be constant.
 */
#include "data_folders.h"

#include <QDir>

#include "util/paths.h"
#include "version.h"

namespace lumen {

namespace {

// Native separators, as the person's file manager shows them.
QString shown(const std::filesystem::path& path) {
    // UTF-8 whatever the system's own path encoding, as fromUtf8 below expects.
    const std::u8string text = path.u8string();
    return QDir::toNativeSeparators(
        QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size())));
}

}  // namespace

DataFolders::DataFolders(QObject* parent) : QObject(parent) {
    const paths::Folders where = paths::folders();
    config_ = shown(where.config);
    data_ = shown(where.data);
    state_ = shown(where.state);
    logs_ = shown(where.logs);
    legacy_ = where.legacy;
    const auto record = get_versions();
    // A version that is missing or not a string leaves the text empty.
    if (record.contains("version") && record["version"].is_string())
        version_ = QString::fromStdString(record["version"].get<std::string>());
}

}  // namespace lumen
