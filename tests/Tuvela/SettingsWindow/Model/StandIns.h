#pragma once

#include "ProcessKit/Launch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tuvela::test {

// Stand-in programs in a folder that is the whole search path, with a fresh home, for one test.
class StandIns : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"PATH", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(bin());
        ::setenv("HOME", dir.path().toUtf8().constData(), 1);
        ::setenv("PATH", bin().toUtf8().constData(), 1);
        Launch::forget();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        Launch::forget();
    }
    QString bin() const { return dir.path() + "/bin"; }
    // A shell script; "$DIR" in it is the test's folder.
    QString install(const QString& name, const QByteArray& body) {
        const QString path = bin() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nDIR='" + dir.path().toUtf8() + "'\n" + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Launch::forget();
        return path;
    }
    QByteArray read(const QString& name) const {
        QFile file(dir.path() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString& name) const { return QFile::exists(dir.path() + "/" + name); }

    QTemporaryDir dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace tuvela::test
