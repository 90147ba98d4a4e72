/*
 * Resets the per-run results of factors and models, names the three models, and converts a
 * subgroup's stored model between its in-memory form and the three Parcels3St columns.
 * Coefficients are packed as consecutive little-endian 8-byte doubles, a0 first. Labels are packed
 * as one section per factor: an int32 count followed by that many 12-byte pairs of int32 code and
 * double label. Decoding checks every size and throws ModelError naming the damaged block, and
 * DecodeStoredModel also checks that the three columns agree with each other.
 */
#include "ModelRecords.h"
#include "platform/CountWords.h"
#include <QtEndian>
#include <cstring>

namespace velm::model3 {

// Min fields restart at 3e30 and max fields at -3e30, so the first value compared replaces both.
// Each code keeps its Code; only its collected costs are dropped.
void FACTOR::ResetRunResults() {
    EmptyTrain = EmptyControl = RangeControl = RangeGroup = false;
    Status = 0;
    MinTrain = MinControl = kMinStart;
    MaxTrain = MaxControl = kMaxStart;
    Median = 0.0;
    Labels.clear();
    for (FactorCode& code : Codes) code.Costs.clear();
}

void MODEL_DATA::Reset() {
    // The name is saved before the whole record is replaced by a default one, which would
    // otherwise leave it empty; the Student list is emptied too.
    const QString name = Name;
    *this = MODEL_DATA();
    Name = name;
}

QString ModelName(ModelKind kind) {
    switch (kind) {
    case ModelKind::Linear: return QStringLiteral("Линейная");
    case ModelKind::Multiplicative: return QStringLiteral("Мультипликативная");
    case ModelKind::Exponential: return QStringLiteral("Экспоненциальная");
    }
    // Reached only for a value outside the three enumerators, for example a ModelKind cast from 4.
    return QString();
}

QString EncodeModelFactors(const QStringList& columns) {
    const QString text = columns.join(QLatin1Char(';'));
    // The limit applies to the joined text, separators included; for example "FF12;FI7" counts 8
    // characters.
    if (text.size() > kModelFactorsCapacity)
        throw ModelError(QStringLiteral("Слишком много факторов модели: список столбцов длиннее %1.")
                             .arg(CountWords(kModelFactorsCapacity, "символа", "символов", "символов")));
    return text;
}

QStringList DecodeModelFactors(const QString& text) {
    // An empty text gives an empty list, whereas splitting it would give one empty column name.
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char(';'));
}

namespace {

void appendDouble(QByteArray& out, double v) {
    quint64 bits;
    // The bit pattern is copied rather than cast, and the byte order is fixed to little-endian
    // whatever the host.
    std::memcpy(&bits, &v, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

void appendInt32(QByteArray& out, qint32 v) {
    char bytes[4];
    qToLittleEndian(v, bytes);
    out.append(bytes, 4);
}

double readDouble(const char* p) {
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

ModelError badBlock(const char* which) {
    return ModelError(QStringLiteral("Повреждены данные модели (%1).").arg(QLatin1String(which)));
}

}  // namespace

QByteArray EncodeFactorsData(const std::vector<double>& coefficients) {
    QByteArray out;
    out.reserve(static_cast<int>(coefficients.size() * 8));
    for (double c : coefficients) appendDouble(out, c);
    return out;
}

std::vector<double> DecodeFactorsData(const QByteArray& block) {
    // An empty block is valid and decodes to no coefficients.
    if (block.size() % 8 != 0) throw badBlock("FactorsData");
    std::vector<double> out(block.size() / 8);
    for (size_t i = 0; i < out.size(); ++i) out[i] = readDouble(block.constData() + 8 * i);
    return out;
}

QByteArray EncodeLabelsData(const std::vector<std::vector<QLABEL>>& labels) {
    QByteArray out;
    for (const auto& section : labels) {
        appendInt32(out, static_cast<qint32>(section.size()));
        for (const QLABEL& l : section) {
            appendInt32(out, l.FCode);
            appendDouble(out, l.Label);
        }
    }
    return out;
}

std::vector<std::vector<QLABEL>> DecodeLabelsData(const QByteArray& block, int factorCount) {
    std::vector<std::vector<QLABEL>> out(factorCount);
    qsizetype pos = 0;
    for (auto& section : out) {
        if (block.size() - pos < 4) throw badBlock("LabelsData");
        const qint32 count = qFromLittleEndian<qint32>(block.constData() + pos);
        pos += 4;
        // Dividing the remaining size by 12 avoids multiplying an untrusted count; for example, 30
        // remaining bytes hold 30/12 = 2 pairs, so a count of 3 is rejected.
        if (count < 0 || (block.size() - pos) / 12 < count) throw badBlock("LabelsData");
        section.resize(count);
        for (QLABEL& l : section) {
            l.FCode = qFromLittleEndian<qint32>(block.constData() + pos);
            l.Label = readDouble(block.constData() + pos + 4);
            pos += 12;
        }
    }
    // Trailing bytes after the last expected section are rejected, so the block must hold exactly
    // factorCount sections.
    if (pos != block.size()) throw badBlock("LabelsData");
    return out;
}

StoredModel DecodeStoredModel(const QString& modelFactors, const QByteArray& factorsData, const QByteArray& labelsData) {
    StoredModel model;
    model.factorColumns = DecodeModelFactors(modelFactors);
    model.coefficients = DecodeFactorsData(factorsData);
    // One intercept plus one coefficient per column is required; for example "FF12;FI7" needs 3
    // doubles (24 bytes), and an empty factor list still needs a0.
    if (model.coefficients.size() != static_cast<size_t>(model.factorColumns.size()) + 1) throw badBlock("FactorsData");
    model.labels = DecodeLabelsData(labelsData, static_cast<int>(model.factorColumns.size()));
    return model;
}

}  // namespace velm::model3
