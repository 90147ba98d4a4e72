#pragma once
// The in-memory records of the modelling of one subgroup (factors, qualitative labels, model
// coefficients and statistics) and the stored value definition of a subgroup in Parcels3St:
// the factor column list and the two byte blocks that the model application, the modelling
// report and the data-fund export read back.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velm::model3 {

// A failure of the modelling itself (a code without label, a division by zero in the
// statistics, ...). The pages show its message.
class ModelError : public std::runtime_error {
public:
    explicit ModelError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The message of a modelling run that ended in an arithmetic fault (or an error without a
// message of its own).
inline const QString kModellingRunError = QStringLiteral("Ошибка при обработке параметров статистических моделей!!!");

inline constexpr double kMinStart = 3e30;
inline constexpr double kMaxStart = -3e30;

// The numeric label of one value of a qualitative factor.
struct QLABEL {
    QString Text;  // at most 99 characters
    int FCode = 0;
    double Mean = 0.0;
    double Label = 0.0;
};

// One value code of a qualitative factor with the SCCost of every non-excluded training analog
// that has it.
struct FactorCode {
    QString Code;  // FCode as decimal text
    std::vector<double> Costs;
};

// One valuation factor of the subgroup being modelled. Copies are independent values.
struct FACTOR {
    QString IDText;
    QString Name;
    QString FNo;     // "F" + id
    QString Column;  // "FF" + id or "FI" + id
    bool Numeric = false;
    bool Modeling = false;
    bool EmptyTrain = false;
    bool EmptyControl = false;
    bool EmptyGroup = false;
    bool RangeControl = false;
    bool RangeGroup = false;
    int Status = 0;
    double MinTrain = kMinStart, MinControl = kMinStart, MinGroup = kMinStart;
    double MaxTrain = kMaxStart, MaxControl = kMaxStart, MaxGroup = kMaxStart;
    double Korel = 0.0;
    double Znach = 0.0;
    double Median = 0.0;
    std::vector<QLABEL> Labels;
    std::vector<FactorCode> Codes;
    QStringList Texts;  // parallel to Codes

    // Returns the results of a previous modelling run to their initial values; the subgroup
    // fields (EmptyGroup, MinGroup, MaxGroup) are kept.
    void ResetRunResults();
};

// One coefficient of a fitted model.
struct KOEF_MODEL_DATA {
    double Koef = 0.0;
    double Diag = 0.0;
    double Student = 0.0;
};

// The statistics of one model.
struct MODEL_DATA {
    QString Name;
    std::vector<double> Student;  // one per model factor, sized to the model
    double ScaleTrain = 0.0;
    double ScaleControl = 0.0;
    double ErrTrain = 0.0;
    double ErrControl = 0.0;
    double R2Train = 0.0;
    double R2Control = 0.0;
    double FTrain = 0.0;
    double FControl = 0.0;
    double FTable = 0.0;
    double Failed = 0.0;

    bool isFailed() const { return Failed > 0.5; }
    // Everything but the name back to 0.
    void Reset();
};

// Model numbers of storage, formulas and reports.
enum class ModelKind { Linear = 1, Multiplicative = 2, Exponential = 3 };
// Value-definition kinds of Parcels3St.AspCode.
enum class AspCode { ReferencePlot = 0, Linear = 1, Multiplicative = 2, Exponential = 3, ModellingWithoutModel = 4 };

QString ModelName(ModelKind kind);

// The stored model of a subgroup: the three model columns of its Parcels3St row.
struct StoredModel {
    QStringList factorColumns;            // "FF12", "FI7", ...
    std::vector<double> coefficients;     // a0, a1 .. am
    std::vector<std::vector<QLABEL>> labels;  // per factor; empty for a numeric factor (only FCode, Label used)
};

// Longest ModelFactors text the column holds.
inline constexpr int kModelFactorsCapacity = 255;

// "FF12;FI7"; throws ModelError when the list would not fit its column.
QString EncodeModelFactors(const QStringList& columns);
QStringList DecodeModelFactors(const QString& text);

// (m + 1) little-endian doubles, a0 first.
QByteArray EncodeFactorsData(const std::vector<double>& coefficients);
// Throws ModelError when the block is not a whole number of doubles.
std::vector<double> DecodeFactorsData(const QByteArray& block);

// Per factor: int32 count, then count pairs of int32 code and double label, little-endian.
QByteArray EncodeLabelsData(const std::vector<std::vector<QLABEL>>& labels);
// Reads `factorCount` sections; throws ModelError on a short or overlong block.
std::vector<std::vector<QLABEL>> DecodeLabelsData(const QByteArray& block, int factorCount);

// Reads a whole stored model; throws ModelError when the three columns disagree.
StoredModel DecodeStoredModel(const QString& modelFactors, const QByteArray& factorsData, const QByteArray& labelsData);

}  // namespace velm::model3
