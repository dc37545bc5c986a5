// The stamp on the compiled documents beside qml/: the document's time, in
// whole seconds, so that Qt takes the compiled form only for that document;
// anything that is not a compiled document of this Qt is removed instead.
#include <functional>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "test_support.h"

using namespace lumen::test;

namespace {

// Each test starts in its own temporary directory holding only Doc.qml. No compiled form exists
// until compile() runs, so a test that needs one calls compile() before stamp().
class QmlCacheStamp : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        document_ = dir_.filePath(QStringLiteral("Doc.qml"));
        compiled_ = document_ + QLatin1Char('c');
        QFile file(document_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nItem { width: 2 * 3 }\n");
        // Closing flushes the buffered text. A write that reached the file after setFileTime would
        // move the modification time to the current moment.
        file.close();
        // A time with milliseconds, as a copy made by the build has.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }

    RunResult compile() const {
        return run_program(QString::fromUtf8(LUMEN_QMLCACHEGEN_PATH),
                           {QStringLiteral("--only-bytecode"), QStringLiteral("-o"), compiled_, document_},
                           QProcessEnvironment::systemEnvironment());
    }

    RunResult stamp() const {
        return run_program(QString::fromUtf8(LUMEN_QMLCACHE_STAMP_PATH), {document_, compiled_},
                           QProcessEnvironment::systemEnvironment());
    }

    QTemporaryDir dir_;
    QString document_;
    QString compiled_;
};

TEST_F(QmlCacheStamp, CompiledDocumentCarriesTheDocumentsTimeInWholeSeconds) {
    ASSERT_EQ(compile().exit_code, 0);
    const RunResult result = stamp();
    ASSERT_EQ(result.exit_code, 0) << result.standard_error.toStdString();

    const QDateTime modified = QFileInfo(document_).lastModified();
    // The document was given a time ending in 123 milliseconds, so this holds only if the
    // document's own time was cut as well, from 1700000000123 to 1700000000000.
    EXPECT_EQ(modified.toMSecsSinceEpoch(), 1'700'000'000'000);
    const QByteArray unit = read_file(compiled_);
    // The time is read from bytes 16 to 23, so a shorter file must stop the test before that read
    // runs past its end.
    ASSERT_GE(unit.size(), 24);
    EXPECT_TRUE(unit.startsWith("qv4cdata"));
    EXPECT_EQ(qFromLittleEndian<qint64>(unit.constData() + 16), modified.toMSecsSinceEpoch());
}

TEST_F(QmlCacheStamp, WhatIsNotACompiledDocumentOfThisQtIsRemoved) {
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> change;
    };
    const std::vector<Case> cases = {
        {"a text file", [](QByteArray) { return QByteArrayLiteral("import QtQuick\nItem {}\n"); }},
        {"a header cut short", [](QByteArray unit) { return unit.left(20); }},
        {"made for another Qt",
         [](QByteArray unit) {
             // Four bytes at offset 12 change while the leading text and the length stay those of
             // a real compiled document, so the refusal must come from this field.
             qToLittleEndian<quint32>(0x050f02, unit.data() + 12);
             return unit;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended with the compiled file removed, so each round compiles it again.
        ASSERT_EQ(compile().exit_code, 0);
        const QByteArray changed = c.change(read_file(compiled_));
        QFile file(compiled_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changed);
        file.close();

        const RunResult result = stamp();
        // Removing an unsuitable file counts as success and is reported only in the message on
        // standard error.
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_FALSE(QFileInfo::exists(compiled_));
        EXPECT_TRUE(result.standard_error.contains("compiled at run time")) << result.standard_error.toStdString();
    }
}

// compile() is left out, so compiled_ names no file. Unlike a file of the wrong kind, that gives a
// nonzero exit code.
TEST_F(QmlCacheStamp, AMissingCompiledDocumentIsAnError) { EXPECT_NE(stamp().exit_code, 0); }

}  // namespace
