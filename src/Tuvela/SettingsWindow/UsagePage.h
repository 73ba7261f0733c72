#pragma once

#include "Tuvela/SettingsWindow/Form.h"
#include "Tuvela/SettingsWindow/Model/UsageTab.h"
#include "Tuvela/SettingsWindow/Page.h"

#include <QGridLayout>

namespace tuvela::ui {

// A table of tokens per model: in, the share of them from the cache, out.
class UsageTable : public QWidget {
public:
    explicit UsageTable(QWidget* parent = nullptr);
    void present(const QList<UsageLine>& lines);
    // The cell texts, row by row, the header first.
    QList<QStringList> cells() const;

private:
    QGridLayout* grid_;
    QList<UsageLine> lines_;
    bool made_ = false;
};

// "Витрати": the tokens spent today and in the last 30 days. It only reads.
class UsagePage : public Page {
public:
    explicit UsagePage(Context& context, QWidget* parent = nullptr);
    void refresh() override;

    QLabel* nothing;
    Section* today;
    UsageTable* todayTable;
    Section* month;
    UsageTable* monthTable;
};

} // namespace tuvela::ui
