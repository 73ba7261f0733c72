/*
 * Helpers that lay out a test's files: UTF-8 literals as QString, files and SQLite databases with
 * their parent folders made first, and chosen modification times. A failed ASSERT leaves just the
 * helper, so the calling test still goes on.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace tuvela::test {

inline QString u(const char* text) {
    return QString::fromUtf8(text);
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline void setModified(const QString& path, qint64 secondsSince1970) {
    QFile file(path);
    // setFileTime needs an open file, and ReadWrite keeps the bytes that WriteOnly alone would cut
    // off.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(secondsSince1970), QFileDevice::FileModificationTime));
}

// A Codex state database made with SQLite itself: the statements run in order.
inline void makeDatabase(const QString& path, std::initializer_list<const char*> statements) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Starts from nothing, so a second call for the same path replaces the database instead of
    // failing on an existing table.
    QFile::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    for (const char* statement : statements) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db, statement, nullptr, nullptr, &error);
        // EXPECT rather than ASSERT, so a failed statement still reaches sqlite3_free and
        // sqlite3_close.
        EXPECT_EQ(rc, SQLITE_OK) << statement << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    sqlite3_close(db);
}

} // namespace tuvela::test
