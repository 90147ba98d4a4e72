/*
 * Builds a template project holding three sub-zones with thirteen price rows each, opens it, and
 * shows the crop-prices page as administrator through its ribbon action in a fresh main window.
 * Subclasses change the prices by overriding PriceFraction and PriceSource. Tests pick a sub-zone
 * with chooseZone and read rows through prices(). TearDown destroys the window and resets the
 * globals SetUp set.
 */
#pragma once
// The crop-prices page shown in a main window over a project made from the template.
#include "ProjectFixture.h"
#include "agro/forms/formVegetableCost.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "platform/db/DataSet.h"
#include <QAction>
#include <QComboBox>
#include <gtest/gtest.h>

class CropPricesPageFixture : public ::testing::Test {
protected:
    // The rows the project holds before it opens: three sub-zones with thirteen price rows each;
    // crop k of sub-zone z costs z * 100 + k + PriceFraction().
    virtual double PriceFraction() const { return 0; }
    // Written into every row's source column. It is placed between quotes in the SQL as it stands.
    virtual QString PriceSource() const { return QStringLiteral("прайс"); }

    void SetUp() override {
        QString sql;
        // For example, sub-zone 2 and crop 5 give a price of 205 + PriceFraction().
        for (int z = 1; z <= 3; ++z) {
            sql += QStringLiteral("INSERT INTO AgroZones (No) VALUES (%1);").arg(z);
            for (int k = 1; k <= 13; ++k)
                sql += QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV, SourceV) "
                                      "VALUES (%1, %2, %3, '%4');")
                           .arg(z).arg(k).arg(z * 100 + k + PriceFraction()).arg(PriceSource());
        }
        // The rows go in before the project opens, so the page finds them when it loads.
        project.sql(sql);
        ASSERT_TRUE(project.open());
        velm::IsAdmin = true;
        window = std::make_unique<velm::TWndMain>();
        velm::WndMain = window.get();
        window->DatabaseReady = true;
        page = velm::CreateVegetableCostPage(window.get());
        window->PrepareTables();
        window->show();
        QAction* action = window->Action(QStringLiteral("aVegetableCost"));
        ASSERT_NE(action, nullptr);
        action->setEnabled(true);
        action->trigger();
        ASSERT_TRUE(page->isVisible());
        ASSERT_NE(page->DBVegetableCosts, nullptr);
    }
    void TearDown() override {
        window.reset();
        velm::WndMain = nullptr;
        velm::IsAdmin = false;
        velm::CurrentDataSet = nullptr;
    }
    // setCurrentIndex does not emit activated, which Qt sends only on user choice. The signal is
    // therefore emitted by hand so the page reacts as it would to a click.
    void chooseZone(const QString& text) {
        const int i = page->cbAgroZones->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        page->cbAgroZones->setCurrentIndex(i);
        emit page->cbAgroZones->activated(i);
    }
    // Reads the shared dataset without a null check, so it is valid only after SetUp has opened
    // the project.
    velm::db::DataSet& prices() { return *velm::dm->adtVegetableCosts; }

    ProjectFixture project;
    std::unique_ptr<velm::TWndMain> window;
    velm::TfrmVegetableCost* page = nullptr;
};
