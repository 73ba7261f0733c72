#pragma once

#include "Tuvela/Core/Settings.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <optional>

namespace tuvela {

// One folder of notes: its last name, where it is, and the settings entry it stands for.
struct FolderRow {
    QString name;
    QString shown;
    QString path;
    bool operator==(const FolderRow&) const = default;
};

// The folders of notes here and on each host, and the owner's standing rules.
struct KnowledgeView {
    QList<FolderRow> here;
    struct Host {
        QString host;
        QString title;
        QList<FolderRow> folders;
        bool operator==(const Host&) const = default;
    };
    QList<Host> hosts;
    QString rules;
    bool rulesHint = false; // the example lies over the empty editor
    bool operator==(const KnowledgeView&) const = default;
};

namespace KnowledgeTab {

inline const QString rulesExample = QStringLiteral(
    "Наприклад: не відправляй, поки я не скажу «відправ». Або скажи це Тувелі, і правило з'явиться тут");

KnowledgeView view(const Settings& settings, const Facts& facts);

// Each folder not yet listed is appended, in order. Folder entries stay plain data: nothing here
// or later pastes them into a command line.
Settings add(Settings settings, const QStringList& entries);
// A path typed for a host: "/" in front when missing, then the host and ":".
std::optional<QString> remote(const QString& host, const QString& typed);
Settings remove(Settings settings, const QString& entry);
Settings setRules(Settings settings, const QString& rules);

} // namespace KnowledgeTab

} // namespace tuvela
