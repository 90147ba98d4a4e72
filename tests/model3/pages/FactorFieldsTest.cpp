// The run-time fields of the factor columns over the project's type-3 plots and analogs.
#include "Model3Project.h"
#include "excel/import/ColumnMapping.h"
#include "model3/pages/FactorFields.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <gtest/gtest.h>

using namespace velm;

TEST(FactorFields, OneFieldPerFactorColumnWithItsLabelAndMappingTagAndDroppedAgain) {
    ProjectFixture project;
    Model3Project data(project);
    ASSERT_TRUE(project.open());
    for (db::DataSet* ds : {dm->adsType3, dm->adsAnalogs}) {
        model3::CreateFactorFields(*ds);
        struct Case {
            QString field;
            bool visible;
            QString offeredAs;  // the caption in the workbook load's column mapping; empty: not offered
        };
        const Case cases[] = {{QString("FF%1").arg(data.distance), true, "Удалённость от центра (км) (дробное число)"},
                              {QString("FI%1").arg(data.kind), false, QString()},
                              // A qualitative factor is loaded by the names of its values.
                              {QString("VID%1").arg(data.kind), true, "Тип застройки (текст)"}};
        for (const Case& c : cases) {
            db::Field* f = ds->findField(c.field);
            ASSERT_NE(f, nullptr) << c.field.toStdString();
            EXPECT_EQ(f->isVisible(), c.visible) << c.field.toStdString();
            EXPECT_EQ(f->tag() != 0, !c.offeredAs.isEmpty()) << c.field.toStdString();
            if (f->tag() != 0)
                EXPECT_EQ(excel::FieldCaption({f->fieldName(), f->displayLabel(), f->dataType(), f->tag()}), c.offeredAs);
            EXPECT_FALSE(f->displayLabel().isEmpty());
        }
        if (ds == dm->adsAnalogs) {  // the analog list reads every column of its table
            ds->open();
            ASSERT_GT(ds->recordCount(), 0);
            ds->first();
            EXPECT_FALSE(ds->field(QString("FF%1").arg(data.distance)).isNull()) << "the field reads its column";
        }
        model3::CreateFactorFields(*ds);  // again: no second field
        int count = 0;
        for (int i = 0; i < ds->fieldCount(); ++i) count += ds->fieldAt(i)->fieldName() == QString("FF%1").arg(data.distance);
        EXPECT_EQ(count, 1);
        model3::DropFactorFields(*ds);
        for (const Case& c : cases) EXPECT_EQ(ds->findField(c.field), nullptr);
        EXPECT_NE(ds->findField("Area"), nullptr) << "other fields stay";
    }
}
