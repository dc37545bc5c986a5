// Marks a compiled QML document (a .qmlc from qmlcachegen) with the time its
// source was last changed, as Qt's own disk cache does.
//
// Qt loads a .qmlc that lies beside its document instead of compiling the
// document, and qmlcachegen leaves the time stamp empty, which Qt takes as
// "always valid": a document changed after the build would be ignored. With
// the time stamp, Qt takes the compiled form only while the document is the
// one it was made from, and compiles an edited document from its source.
//
// The first fields of the compiled form are fixed in every Qt version:
// "qv4cdata", the data structure version, the Qt version (little endian,
// 32 bits each), then the source's time stamp in milliseconds since the
// epoch (64 bits; 0 for none). A file whose header is not that of this Qt is
// removed, so that the program compiles that document itself, as it would
// without it.
//
//   lumen-qmlcache-stamp DOCUMENT COMPILED
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>
#include <cstdio>

namespace {

constexpr qint64 qt_version_offset = 12;
constexpr qint64 time_stamp_offset = 16;
constexpr qint64 header_size = 24;

int give_up(QFile& compiled, const char* why) {
    std::fprintf(stderr, "lumen-qmlcache-stamp: %s: %s; removed, the document will be compiled at run time\n",
                 qPrintable(compiled.fileName()), why);
    compiled.close();
    return compiled.remove() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumen-qmlcache-stamp DOCUMENT COMPILED\n");
        return 2;
    }
    const QFileInfo document(QString::fromLocal8Bit(argv[1]));
    QFile compiled(QString::fromLocal8Bit(argv[2]));
    if (!compiled.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        std::fprintf(stderr, "lumen-qmlcache-stamp: %s: %s\n", argv[2], qPrintable(compiled.errorString()));
        return 1;
    }
    const QByteArray header = compiled.read(header_size);
    if (header.size() != header_size || !header.startsWith("qv4cdata"))
        return give_up(compiled, "not a compiled QML document");
    if (qFromLittleEndian<quint32>(header.constData() + qt_version_offset) != QT_VERSION)
        return give_up(compiled, "made for another Qt version");
    // Installing and packaging keep a file's time in whole seconds only, so
    // the document's time is rounded down to a whole second first: the stamp
    // then holds for the installed document too.
    QDateTime modified = document.lastModified();
    if (!modified.isValid()) return give_up(compiled, "the document's time stamp cannot be read");
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(modified.toSecsSinceEpoch(), Qt::UTC);
    if (whole != modified) {
        QFile source(document.filePath());
        if (!source.open(QIODevice::ReadWrite) || !source.setFileTime(whole, QFileDevice::FileModificationTime))
            return give_up(compiled, "the document's time stamp cannot be rounded to a whole second");
        source.close();
        modified = QFileInfo(document.filePath()).lastModified();
        if (modified != whole)
            return give_up(compiled, "the document's time stamp cannot be rounded to a whole second");
    }

    char stamp[8];
    qToLittleEndian<qint64>(modified.toMSecsSinceEpoch(), stamp);
    if (!compiled.seek(time_stamp_offset) || compiled.write(stamp, sizeof stamp) != sizeof stamp || !compiled.flush())
        return give_up(compiled, "the time stamp cannot be written");
    compiled.close();
    if (compiled.error() != QFileDevice::NoError) return give_up(compiled, "the time stamp cannot be written");
    return 0;
}
