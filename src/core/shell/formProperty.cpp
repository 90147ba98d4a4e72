/*
 * Builds the settings dialog, loads the project variables into it on each show and stores them on
 * OK. The type-6 rule is a button group whose checked id decides which value edit or table button
 * is enabled. The field-count spins keep the maximum above the minimum, and the date mask shows
 * today's date as a sample. OK validates and works out whether type-6 plots must be re-valued. It
 * asks before re-valuing plots or dropping soil-value results, then writes every variable and the
 * re-valuation in one transaction and updates the in-memory field counts.
 */
#include "DialogButtons.h"
#include "formProperty.h"
#include "Type6Costs.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "core/ResultInvalidation.h"
#include "platform/AppMessageBox.h"
#include "platform/TypedNumber.h"
#include "platform/db/Connection.h"
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <stdexcept>

namespace velm {

TfrmProperty* frmProperty = nullptr;

namespace {
// A function-local static, so the editor set by SetSurveyCostEditor serves every dialog instance.
// Until one is set it is empty, which keeps btSetCosts disabled and makes its click do nothing.
std::function<void()>& surveyCostEditor() {
    static std::function<void()> f;
    return f;
}

// Tooltip text for edXMLDateFmt listing the letters a date mask may use.
const char* const kDateHint =
    "Формат даты задается буквами русского алфавита.\r\n"
    "Д              - Отображение номера дня без лидирующего нуля.\r\n"
    "ДД           - Отображение номера дня c лидирующим нулем.\r\n"
    "ДДД         - Отображение короткого названия дня.\r\n"
    "ДДДД      - Отображение полного названия дня.\r\n"
    "ДДДДД    - Отображение даты в коротком формате.\r\n"
    "ДДДДДД - Отображение даты в длинном формате.\r\n"
    "М         - Отображение номера месяца без лидирующего нуля.\r\n"
    "ММ      - Отображение номера месяца с лидирующим нулем.\r\n"
    "МММ    - Отображение короткого названия месяца.\r\n"
    "ММММ - Отображение полного названия месяца.\r\n"
    "ГГ     - Отображение двух последних цифр года.\r\n"
    "ГГГГ - Отображение четырех цифр года.";

// Surrounding spaces are accepted, but empty or non-numeric text throws runtime_error. FormShow
// does not catch it, so a bad TypeCost6, LenSCCost or LenCost stops the load at that variable.
int intVar(const QString& name) {
    const QString text = GetProjectVar(name).trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok) throw std::runtime_error(("'" + text + "' is not a valid integer value").toStdString());
    return v;
}

// A number typed with either decimal separator, as every grid takes it; it is stored with a point.
bool localeNumber(const QString& text, double* value) {
    // A null value pointer only tests the text; the result is whether it parsed.
    const std::optional<double> v = ParseTypedNumber(text);
    if (v && value) *value = *v;
    return v.has_value();
}

// Today in a date mask written with Г, Д, М; a mask Qt cannot use leaves the text empty.
QString sampleDate(const QString& mask) {
    QString format = DateMaskToFormat(mask);
    // The mask's "m" is a month, as in the program's original date formats.
    format.replace(QLatin1Char('m'), QLatin1Char('M'));
    // QLocale() is the default locale, so day and month names follow it.
    return QLocale().toString(QDate::currentDate(), format);
}

// There is no validator, so any text can be typed; Validate and accept decide what it means.
QLineEdit* numberEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaximumWidth(120);
    return e;
}

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(lo, hi);
    return s;
}
}  // namespace

void TfrmProperty::SetSurveyCostEditor(std::function<void()> editor) { surveyCostEditor() = std::move(editor); }

TfrmProperty::TfrmProperty(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProperty"));
    setWindowTitle(QStringLiteral("Настройки"));

    auto* calc = new QGroupBox(QStringLiteral("Данные для рассчета УПКС"), this);
    edPP = numberEdit(calc, "edPP");
    edPP->setToolTip(QStringLiteral("Процент от затрат"));
    edKK = numberEdit(calc, "edKK");
    edKK->setToolTip(QStringLiteral("Процент от затрат"));
    edKK->setPlaceholderText(QStringLiteral("не задан"));
    auto* calcForm = new QFormLayout;
    calcForm->addRow(QStringLiteral("Прибыль предпринимателя (% от затрат)"), edPP);
    calcForm->addRow(QStringLiteral("Коэффициент капитализации, доли ед. (число)"), edKK);

    rgTypeCost6 = new QGroupBox(QStringLiteral("Затраты на межевание и оформление прав по 6 ВИ"), calc);
    rgTypeCost6->setObjectName(QStringLiteral("rgTypeCost6"));
    // A button group separate from the group box gives each radio button an id equal to its row, 0
    // to 3. That id is what TypeCost6Index returns, what is stored as TypeCost6 and what
    // rgTypeCost6Click compares with the Type6 constants.
    rgTypeCost6Items = new QButtonGroup(this);
    auto* grid = new QGridLayout(rgTypeCost6);
    const char* items[] = {"Стоимость участка (руб.):", "Удельная стоимость (руб./м2):", "Стоимость по каждому участку",
                           "Дифференцированная стоимость"};
    for (int i = 0; i < 4; ++i) {
        auto* rb = new QRadioButton(QString::fromUtf8(items[i]), rgTypeCost6);
        rb->setObjectName(QStringLiteral("rbTypeCost6_%1").arg(i));
        rgTypeCost6Items->addButton(rb, i);
        grid->addWidget(rb, i, 0);
    }
    edEnterCost6 = numberEdit(rgTypeCost6, "edEnterCost6");
    edEnterSCCost6 = numberEdit(rgTypeCost6, "edEnterSCCost6");
    btSetCosts = new QPushButton(QStringLiteral("Задать..."), rgTypeCost6);
    btSetCosts->setObjectName(QStringLiteral("btSetCosts"));
    // The two value edits sit beside rows 0 and 1 and the table button beside row 3; row 2 has no
    // input.
    grid->addWidget(edEnterCost6, 0, 1);
    grid->addWidget(edEnterSCCost6, 1, 1);
    grid->addWidget(btSetCosts, 3, 1);
    connect(rgTypeCost6Items, &QButtonGroup::idClicked, this, [this] { rgTypeCost6Click(); });
    // Runs the registered editor if there is one; the button is also kept disabled when none is
    // registered.
    connect(btSetCosts, &QPushButton::clicked, this, [] {
        if (surveyCostEditor()) surveyCostEditor()();
    });
    auto* calcLayout = new QVBoxLayout(calc);
    calcLayout->addLayout(calcForm);
    calcLayout->addWidget(rgTypeCost6);

    auto* fields = new QGroupBox(QStringLiteral("Количество полей в севообороте"), this);
    // Both spins span 3 to 10; LimitMaxFields later raises only the lower bound of the maximum
    // spin.
    udMinFields = spin(fields, "udMinFields", 3, 10);
    udMaxFields = spin(fields, "udMaxFields", 3, 10);
    auto* fieldsForm = new QFormLayout(fields);
    fieldsForm->addRow(QStringLiteral("Минимальное:"), udMinFields);
    fieldsForm->addRow(QStringLiteral("Максимальное:"), udMaxFields);
    // A rotation is at least one field longer than the shortest one tried.
    connect(udMinFields, &QSpinBox::valueChanged, this, [this](int v) {
        LimitMaxFields(v);
    });

    auto* digits = new QGroupBox(QStringLiteral("Количество знаков в дробной части числа"), this);
    udLenUPKS = spin(digits, "udLenUPKS", 2, 4);
    udLenUPKS->setToolTip(QStringLiteral("Количество знаков в дробной части в УПКС участков"));
    udLenKS = spin(digits, "udLenKS", 2, 4);
    udLenKS->setToolTip(QStringLiteral("Количество знаков в дробной части в КС участков"));
    // Both start at 4, the same value btBeginPropClick restores; FormShow replaces them from the
    // project.
    udLenUPKS->setValue(4);
    udLenKS->setValue(4);
    auto* digitsForm = new QFormLayout(digits);
    digitsForm->addRow(QStringLiteral("В УПКС участков"), udLenUPKS);
    digitsForm->addRow(QStringLiteral("В КС участков"), udLenKS);

    auto* date = new QGroupBox(QStringLiteral("Формат даты в XML выгрузках"), this);
    lbXMLDate = new QLabel(date);
    lbXMLDate->setObjectName(QStringLiteral("lbXMLDate"));
    lbXMLDate->setAlignment(Qt::AlignCenter);
    edXMLDateFmt = new QLineEdit(date);
    edXMLDateFmt->setObjectName(QStringLiteral("edXMLDateFmt"));
    edXMLDateFmt->setToolTip(QString::fromUtf8(kDateHint));
    // Every edit of the mask refreshes the sample label at once.
    connect(edXMLDateFmt, &QLineEdit::textChanged, this, [this] { edXMLDateFmtChange(); });
    auto* dateLayout = new QVBoxLayout(date);
    dateLayout->addWidget(lbXMLDate);
    dateLayout->addWidget(edXMLDateFmt);

    const DialogButtons dialogButtons = AddOkCancelButtons(this, QStringLiteral("bbOk"), QStringLiteral("bbCancel"), false);
    auto* buttons = dialogButtons.box;
    bbOk = dialogButtons.ok;
    bbCancel = dialogButtons.cancel;
    // ResetRole puts it in the button box without accepting or rejecting the dialog, so its click
    // only refills controls.
    btBeginProp = buttons->addButton(QStringLiteral("Начальные"), QDialogButtonBox::ResetRole);
    btBeginProp->setObjectName(QStringLiteral("btBeginProp"));
    connect(btBeginProp, &QPushButton::clicked, this, [this] { btBeginPropClick(); });

    auto* lower = new QHBoxLayout;
    lower->addWidget(fields);
    lower->addWidget(digits);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calc);
    layout->addLayout(lower);
    layout->addWidget(date);
    layout->addWidget(buttons);
    // No button is checked yet, so the inputs start in the state for no rule (checkedId is -1).
    rgTypeCost6Click();
}

// Gives -1 when no button is checked.
int TfrmProperty::TypeCost6Index() const { return rgTypeCost6Items->checkedId(); }

// An index with no button, such as a stored 7, clears every radio button instead. Exclusivity is
// lifted first because an exclusive group will not uncheck its checked button.
void TfrmProperty::SetTypeCost6Index(int i) {
    if (QAbstractButton* b = rgTypeCost6Items->button(i)) {
        b->setChecked(true);
    } else {
        rgTypeCost6Items->setExclusive(false);
        for (QAbstractButton* x : rgTypeCost6Items->buttons()) x->setChecked(false);
        rgTypeCost6Items->setExclusive(true);
    }
    // Called directly because setChecked sends no idClicked, so the enabled state would otherwise
    // go stale.
    rgTypeCost6Click();
}

// Example: a minimum of 5 makes the maximum's lower bound 6. A minimum of 10 gives min(10, 11) =
// 10, so the 3 to 10 range is never inverted. QSpinBox raises a current maximum that falls below
// the new bound.
void TfrmProperty::LimitMaxFields(int minFields) { udMaxFields->setMinimum(std::min(10, minFields + 1)); }

void TfrmProperty::rgTypeCost6Click() {
    const int i = TypeCost6Index();
    // The table button needs both the area-bands rule and a registered editor. Each value edit is
    // enabled only for its own rule, so with -1 all three are off.
    btSetCosts->setEnabled(i == Type6ByAreaBands && bool(surveyCostEditor()));
    edEnterCost6->setEnabled(i == Type6OneValue);
    edEnterSCCost6->setEnabled(i == Type6OneSpecificValue);
}

void TfrmProperty::edXMLDateFmtChange() {
    // A mask Qt cannot render gives an empty sample, and the label then keeps its last good sample
    // instead of going blank.
    const QString sample = sampleDate(edXMLDateFmt->text());
    if (!sample.isEmpty()) lbXMLDate->setText(sample);
}

void TfrmProperty::btBeginPropClick() {
    // The initial values go into the controls; OK stores them with everything else.
    udLenKS->setValue(4);
    udLenUPKS->setValue(4);
    edXMLDateFmt->setText(QStringLiteral("ГГГГ-ММ-ДД"));
}

void TfrmProperty::showEvent(QShowEvent* e) {
    // FormShow runs before the base show so the controls already hold the project's values when
    // the dialog appears.
    FormShow();
    QDialog::showEvent(e);
}

void TfrmProperty::FormShow() {
    // Cleared on every open, even without a database, so it only ever reports an OK of the current
    // opening.
    Type6Rewritten = false;
    if (!dm || !dm->Connected()) return;
    // start_ is both the operation's begin time and the start that accept writes to the log.
    start_ = QDateTime::currentDateTime();
    CurrentOperation.Begin(start_);
    edPP->setText(GetProjectVar(QStringLiteral("PP"), true));
    // A coefficient not yet set shows as not set, not as a 0 that OK would refuse: the dialog
    // accepts what it shows, and the soil values ask for the coefficient when they need it.
    edKK->setText(GetProjectVar(QStringLiteral("KK")).isEmpty() ? QString() : GetProjectVar(QStringLiteral("KK"), true));
    // SetTypeCost6Index also refreshes which type-6 inputs are enabled.
    SetTypeCost6Index(intVar(QStringLiteral("TypeCost6")));
    edEnterCost6->setText(GetProjectVar(QStringLiteral("EnterCost6"), true));
    edEnterSCCost6->setText(GetProjectVar(QStringLiteral("EnterSCCost6"), true));
    // Stored values outside 2 to 4 are clamped by the spin box.
    udLenUPKS->setValue(intVar(QStringLiteral("LenSCCost")));
    udLenKS->setValue(intVar(QStringLiteral("LenCost")));
    // The bound goes back to 3 before the stored values are set. Example: if the last opening left
    // the bound at 9, a stored maximum of 5 would otherwise show as 9.
    udMaxFields->setMinimum(3);
    udMinFields->setValue(nMinFields);
    udMaxFields->setValue(nMaxFields);
    // The longest rotation stays above the shortest even when the shortest did not change
    // (and so sent no change of its own).
    LimitMaxFields(udMinFields->value());
    edXMLDateFmt->setText(GetProjectVar(QStringLiteral("XMLDateFmt")));
    // Set directly because setText sends no textChanged when the mask equals the previous text.
    lbXMLDate->setText(sampleDate(edXMLDateFmt->text()));
}

bool TfrmProperty::Validate() {
    // Shows the message, focuses the offending edit and yields false, so each check can return it
    // directly.
    auto refuse = [](QLineEdit* e, const char* text) {
        AppMessageBox(QString::fromUtf8(text), MB_ERROR);
        e->setFocus();
        return false;
    };
    double v = 0;
    // Only the parse is checked for the profit; zero and negative values pass.
    if (!localeNumber(edPP->text(), &v)) return refuse(edPP, "Введите правильно прибыль предпринимателя!!!");
    // Left empty, the coefficient stays not set; given, every land rent is divided by it,
    // whatever the project held before.
    if (!edKK->text().trimmed().isEmpty()) {
        if (!localeNumber(edKK->text(), &v)) return refuse(edKK, "Введите правильно коэффициент капитализации!!!");
        if (v <= 0) return refuse(edKK, "Коэффициент капитализации должен быть больше нуля!!!");
    }
    const int rule = TypeCost6Index();
    // Only the chosen rule's value is checked. It must parse and be non-zero; negatives pass.
    if (rule == Type6OneValue && (!localeNumber(edEnterCost6->text(), &v) || v == 0))
        return refuse(edEnterCost6, "Введите правилно стоимость участка!!!");
    if (rule == Type6OneSpecificValue && (!localeNumber(edEnterSCCost6->text(), &v) || v == 0))
        return refuse(edEnterSCCost6, "Введите правилно удельную стоимость участка!!!");
    // The area-bands rule needs a non-empty expression from the survey-cost table; no field takes
    // focus for this one.
    if (rule == Type6ByAreaBands && AreaBandExpression(dm->ADOConnection).isEmpty()) {
        AppMessageBox(QStringLiteral("Заполните таблицу \"Стоимость межевания\"!!!"), MB_ERROR);
        return false;
    }
    return true;
}

void TfrmProperty::accept() {
    // Without a connection OK does nothing and the dialog stays open.
    if (!dm || !dm->Connected()) return;
    if (!Validate()) return;
    db::Connection& c = dm->ADOConnection;
    const int rule = TypeCost6Index();

    // A rewrite re-values the type-6 plots. It happens whenever the rule differs from the stored
    // one, and for the two single-value rules also when the stored value does not parse or differs
    // from the typed one. Example: with the rule unchanged, a stored 150 and a typed "150,0" parse
    // equal, so nothing is rewritten.
    bool rewrite = false;
    double value = 0;
    const QString storedRule = GetProjectVar(QStringLiteral("TypeCost6")).trimmed();
    if (storedRule != QString::number(rule)) {
        rewrite = true;
    } else if (rule == Type6OneValue || rule == Type6OneSpecificValue) {
        QLineEdit* e = rule == Type6OneValue ? edEnterCost6 : edEnterSCCost6;
        const QString var = rule == Type6OneValue ? QStringLiteral("EnterCost6") : QStringLiteral("EnterSCCost6");
        double stored = 0, typed = 0;
        localeNumber(e->text(), &typed);
        rewrite = !localeNumber(GetProjectVar(var, true), &stored) || stored != typed;
    }
    // value is what RewriteType6Costs receives; for the other two rules it stays 0.
    if (rule == Type6OneValue) localeNumber(edEnterCost6->text(), &value);
    if (rule == Type6OneSpecificValue) localeNumber(edEnterSCCost6->text(), &value);
    if (rewrite) {
        // The question is asked only when type-6 plots exist. Declining returns before anything is
        // stored and leaves the dialog open.
        const qint64 plots = Type6PlotCount(c);
        if (plots > 0 &&
            AppMessageBox(Type6RewriteQuestion(rule, plots), MB_QUESTION) != ID_YES)
            return;
    }

    {
        // Every return before t.commit() leaves these writes uncommitted.
        db::Transaction t(c);
        // The profit and the capitalisation feed the soil values: changing them drops those
        // results, after the user agreed, together with the new settings.
        const bool agroChanged = NormalizedTypedNumber(edPP->text()) != GetProjectVar(QStringLiteral("PP")) ||
                                 NormalizedTypedNumber(edKK->text()) != GetProjectVar(QStringLiteral("KK"));
        if (agroChanged && !ConfirmDropType1Costs()) {
            edPP->setFocus();
            return;
        }
        // Both value edits are stored whatever the rule, so the value of the rule not chosen is
        // kept too.
        SetProjectVar(QStringLiteral("PP"), NormalizedTypedNumber(edPP->text()), true);
        SetProjectVar(QStringLiteral("KK"), NormalizedTypedNumber(edKK->text()), true);
        SetProjectVar(QStringLiteral("TypeCost6"), QString::number(rule));
        SetProjectVar(QStringLiteral("EnterSCCost6"), NormalizedTypedNumber(edEnterSCCost6->text()), true);
        SetProjectVar(QStringLiteral("EnterCost6"), NormalizedTypedNumber(edEnterCost6->text()), true);
        SetProjectVar(QStringLiteral("LenSCCost"), QString::number(udLenUPKS->value()));
        SetProjectVar(QStringLiteral("LenCost"), QString::number(udLenKS->value()));
        SetProjectVar(QStringLiteral("XMLDateFmt"), edXMLDateFmt->text());
        SetProjectVar(QStringLiteral("nMinFields"), QString::number(udMinFields->value()));
        SetProjectVar(QStringLiteral("nMaxFields"), QString::number(udMaxFields->value()));
        // Runs inside the transaction so the new rule and the re-valued plots are committed
        // together.
        if (rewrite) RewriteType6Costs(c, rule, value);
        t.commit();
    }
    // The flag and the in-memory field counts change only after the commit, so a declined question
    // leaves them as they were.
    Type6Rewritten = rewrite;
    nMinFields = udMinFields->value();
    nMaxFields = udMaxFields->value();
    if (rewrite) dm->RefreshPending.fill(true);
    // The log entry spans from the open time taken in FormShow to now.
    LogOperation(CurrentOperation, QStringLiteral("aProperties_"), QStringLiteral("tbEdit"), 1, start_,
                 QDateTime::currentDateTime());
    QDialog::accept();
}

}  // namespace velm
