#include "xml/exchange/LandValuationExport.h"

#include "xml/exchange/ExportText.h"


namespace velm::xml::exchange {

namespace {
const QString kSpecificUnit = QStringLiteral("1002");
const QString kCostUnit = QStringLiteral("383");
}  // namespace

bool NormalizeCadastralNo(const QString& number, std::array<QString, 4>& parts)
{
    // Read by hand, and a part is copied only when it changes: this runs once per exported
    // plot, and neighbouring plots share their region, district and block.
    static constexpr int widths[4] = {2, 2, 7, 4};
    std::array<QStringView, 4> read;
    const QChar* c = number.constData();
    const QChar* const end = c + number.size();
    for (int i = 0; i < 4; ++i) {
        const QChar* segmentEnd = c;
        while (segmentEnd != end && *segmentEnd != QLatin1Char(':'))
            ++segmentEnd;
        if (segmentEnd == c || (i < 3 && segmentEnd == end))
            return false;  // an empty segment, or fewer than four
        while (c != segmentEnd && c->isSpace())
            ++c;
        // Unsigned digits only: a sign would wrap into a huge number.
        while (c + 1 < segmentEnd && *c == QLatin1Char('0') && c[1].isDigit() && segmentEnd - c > widths[i])
            ++c;
        const QChar* digits = c;
        while (c != segmentEnd && c->unicode() >= '0' && c->unicode() <= '9')
            ++c;
        if (c == digits)
            return false;
        read[i] = QStringView(digits, c - digits);
        c = segmentEnd == end ? end : segmentEnd + 1;
    }
    for (int i = 0; i < 4; ++i) {
        if (read[i].size() >= widths[i]) {
            if (parts[i] != read[i])
                parts[i] = read[i].toString();
        } else {
            parts[i] = read[i].toString().rightJustified(widths[i], QLatin1Char('0'));
        }
    }
    return true;
}

void FillLandValuationHeader(IXMLLandValuation& root, const ExportHeader& h)
{
    auto doc = root.Get_eDocument();
    doc->Set_CodeType(QStringLiteral("004"));
    doc->Set_Date(h.Date(h.documentDate));
    const QString number = CleanXmlText(h.documentNo);
    const QString name = CleanXmlText(h.documentName);
    if (!number.isEmpty() && !name.isEmpty()) {
        doc->Set_N_doc(number);
        doc->Set_Name_Doc(name);
        doc->Set_Date_Doc(h.Date(h.documentDateDoc));
    }
    doc->Set_Version(QStringLiteral("02"));
    auto sender = doc->Get_Sender();
    if (!h.senderKod.isEmpty())
        sender->Set_Kod(CleanXmlText(h.senderKod));
    sender->Set_Name(CleanXmlText(h.senderName));
    sender->Set_Date_Upload(h.Date(h.today));
    const std::pair<void (IXMLLandValuation_eDocument_Sender::*)(const QString&), QString> optional[] = {
        {&IXMLLandValuation_eDocument_Sender::Set_Appointment, h.senderAppointment},
        {&IXMLLandValuation_eDocument_Sender::Set_FIO, h.senderFIO},
        {&IXMLLandValuation_eDocument_Sender::Set_E_Mail, h.senderEMail},
        {&IXMLLandValuation_eDocument_Sender::Set_Telephone, h.senderTelephone},
    };
    for (const auto& [set, value] : optional)
        if (!value.isEmpty())
            ((*sender).*set)(CleanXmlText(value));
    if (!h.recipientKod.isEmpty() || !h.recipientName.isEmpty()) {
        auto recipient = doc->Get_Recipient();
        if (!h.recipientKod.isEmpty())
            recipient->Set_Kod(CleanXmlText(h.recipientKod));
        if (!h.recipientName.isEmpty())
            recipient->Set_Name(CleanXmlText(h.recipientName));
    }
    root.Get_Package()->Get_Federal()->Set_CadastralNumber(QStringLiteral("00"));
}

LandValuationWriter::LandValuationWriter(const LandValuationSettings& settings)
    : m_settings(settings), m_baseName(settings.baseName)
{
}

void LandValuationWriter::RenameRegion(const QString& from, const QString& to)
{
    const QString old = QLatin1Char('_') + from + QLatin1Char('_');
    const int at = m_baseName.indexOf(old);
    if (at >= 0)
        m_baseName.replace(at, old.size(), QLatin1Char('_') + to + QLatin1Char('_'));
}

void LandValuationWriter::Begin(const QString& firstCadastralNo)
{
    m_region = m_settings.projectRegion;
    const QString first = firstCadastralNo.left(2);
    if (first != m_region) {
        RenameRegion(m_region, first);
        m_region = first;
    }
    NewDocument(first);
    m_parts = {};
}

void LandValuationWriter::NewDocument(const QString& region)
{
    m_root = NewLandValuation();
    FillLandValuationHeader(*m_root, m_settings.header);
    AddRegion(region);
}

void LandValuationWriter::AddRegion(const QString& region)
{
    m_regionNode = m_root->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add();
    m_regionNode->Set_CadastralNumber(region);
    m_districtKey.clear();
    m_blockKey.clear();
}

void LandValuationWriter::WriteCurrent()
{
    const QString name = m_baseName + QStringLiteral("_%1.xml").arg(m_fileNumber, 4, 10, QLatin1Char('0'));
    WriteDocumentFile(*m_root, name);
    m_files << name;
}

void LandValuationWriter::Add(const ResultRow& row)
{
    NormalizeCadastralNo(row.cadastralNo, m_parts);
    const QString& region = m_parts[0];
    const qint64 length = m_parcelCount % kMeasureEvery == 0 ? m_root->XMLLength() : 0;
    bool newFile = false;
    if (region != m_region) {
        if (m_settings.splitByRegion || length >= kNoNewRegionFrom)
            newFile = true;
        else
            AddRegion(region);
    }
    if (length > kNewFileAbove)
        newFile = true;
    if (newFile) {
        WriteCurrent();
        ++m_fileNumber;
        NewDocument(region);
    }
    if (region != m_region) {
        if (m_settings.splitByRegion) {
            RenameRegion(m_region, region);
            m_fileNumber = 1;
        }
        m_region = region;
    }
    // The keys are compared part by part: building them for every plot would cost a text each.
    const auto sameKey = [](const QString& key, std::initializer_list<QStringView> parts) {
        qsizetype at = 0;
        for (QStringView part : parts) {
            if (at > 0 && (at >= key.size() || key[at] != QLatin1Char(':')))
                return false;
            at += at > 0 ? 1 : 0;
            if (QStringView(key).mid(at, part.size()) != part)
                return false;
            at += part.size();
        }
        return at == key.size();
    };
    if (m_districtKey.isEmpty() || !sameKey(m_districtKey, {region, m_parts[1]})) {
        m_districtKey = region + QLatin1Char(':') + m_parts[1];
        m_blockKey.clear();
        m_district = m_regionNode->Get_Cadastral_Districts()->Add();
        m_district->Set_CadastralNumber(m_districtKey);
        if (m_settings.kind == ByDistricts)
            m_parcels = m_district->Get_Parcels();
    }
    if (m_settings.kind == ByBlocks && (m_blockKey.isEmpty() || !sameKey(m_blockKey, {region, m_parts[1], m_parts[2]}))) {
        m_blockKey = m_districtKey + QLatin1Char(':') + m_parts[2];
        m_block = m_district->Get_Cadastral_Blocks()->Add();
        m_block->Set_CadastralNumber(m_blockKey);
        m_parcels = m_block->Get_Parcels();
    }
    auto parcel = m_parcels->Add();
    parcel->Set_CadastralNumber(CleanXmlText(row.cadastralNo2));
    auto payments = parcel->Get_Ground_Payments();
    auto specific = payments->Get_Specific_CadastralCost();
    specific->Set_Value(FormatValue(row.totalSCCost, m_settings.lenSCCost));
    specific->Set_Unit(kSpecificUnit);
    auto cost = payments->Get_CadastralCost();
    cost->Set_Value(FormatValue(row.totalCost, m_settings.lenCost));
    cost->Set_Unit(kCostUnit);
    ++m_parcelCount;
}

void LandValuationWriter::Finish()
{
    if (m_root)
        WriteCurrent();
    m_root.reset();
}

}  // namespace velm::xml::exchange
