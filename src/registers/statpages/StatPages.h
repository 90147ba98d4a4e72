#pragma once
// The three district-statistics pages: by segment (with the rewrite of the district caps), by
// calculation type, and by subgroup of a type-3 grouping.
#include "StatPage.h"

class QComboBox;
class QLabel;

namespace velm {

class TfrmStatInfo : public TStatPage {
    Q_OBJECT
public:
    explicit TfrmStatInfo(QWidget* parent = nullptr);
    QToolButton *tbSSInfo, *tbSSInfoCheck;
    StatView View() const override;
    // One run: without correction (the administrator's; asked first) the caps are rewritten.
    void BuildStatistics(bool withoutCorrection);
    void tbSSInfoClick();
    void tbSSInfoCheckClick();

protected:
    void Recompute() override;
    void ClearTable() override;

private:
    bool lastWithoutCorrection_ = false;
};

class TfrmStatInfo2 : public TStatPage {
    Q_OBJECT
public:
    explicit TfrmStatInfo2(QWidget* parent = nullptr);
    QToolButton* tbSSInfo;
    registers::StatTable<registers::DISTRICT_STAT> Table;
    StatView View() const override;
    void BuildStatistics();
    void tbSSInfoClick();

protected:
    void Recompute() override { BuildStatistics(); }
    void ClearTable() override { Table = {}; }
};

class TfrmStatInfo3 : public TStatPage {
    Q_OBJECT
public:
    explicit TfrmStatInfo3(QWidget* parent = nullptr);
    QLabel* Label1;
    QComboBox* cbGroups;
    QToolButton* tbSSInfo;
    registers::StatTable<registers::SUBGROUP_STAT> Table;
    QList<registers::StatSubgroup> Subgroups;
    StatView View() const override;
    void FormShow() override;
    // The subgroups of the chosen grouping are collected again and the figures recomputed.
    void cbGroupsSelect();
    void BuildStatistics();

protected:
    void AddFacts(PageFacts& facts) const override;
    void Recompute() override { cbGroupsSelect(); }
    void ClearTable() override;
};

extern TfrmStatInfo* frmStatInfo;
extern TfrmStatInfo2* frmStatInfo2;
extern TfrmStatInfo3* frmStatInfo3;

void RegisterStatisticsPages(TWndMain* window);

}  // namespace velm
