/*
 * Writes valuation results as LandValuation XML files, one plot at a time, without building a
 * document tree. The per-plot path is Add, then AddText, which groups the plot by the normalised
 * parts of its number under region, district and (for ByBlocks) block elements. Those elements go
 * through Start, Attribute and End into a byte buffer, and the buffer goes to a work file at each
 * megabyte. Begin must come before any plot and Finish after the last. m_open, m_startOpen and
 * m_written describe the element stack, a start tag still awaiting ">" or "/>", and the document's
 * length in UTF-16 characters; these decide where files are cut.
 */
#include "xml/exchange/LandValuationExport.h"

#include "xml/exchange/ExportText.h"
#include "platform/FileErrorText.h"

#include "xml/bindings/XMLSerialize.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>


namespace velm::xml::exchange {

// Segments are read into views first and copied into parts only after all four have been read, so
// parts keeps its old value whenever false is returned. For example, "77:1:0001:12" gives "77",
// "01", "0000001" and "0012".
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
        // The first three segments must each end at a ':'; the fourth ends at a ':' or at the end
        // of the text.
        if (segmentEnd == c || (i < 3 && segmentEnd == end))
            return false;  // an empty segment, or fewer than four
        // Leading spaces are skipped, then leading zeros while the rest of the segment is longer
        // than the part's width, so "001" in the second part becomes "01".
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
        // Anything after the digits inside a segment is passed over, and so is any text after the
        // fourth segment.
        c = segmentEnd == end ? end : segmentEnd + 1;
    }
    for (int i = 0; i < 4; ++i) {
        if (read[i].size() >= widths[i]) {
            if (parts[i] != read[i])
                parts[i] = read[i].toString();
        } else {
            // A short part is left-padded with zeros to its width, for example "12" in the fourth
            // part becomes "0012".
            parts[i] = read[i].toString().rightJustified(widths[i], QLatin1Char('0'));
        }
    }
    return true;
}

// Mirrors the QString version byte by byte for ASCII text, and hands any other text to it.
bool NormalizeCadastralNo(std::string_view number, std::array<std::string, 4>& parts)
{
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (!std::all_of(number.begin(), number.end(), ascii)) {
        // Spaces and digits beyond ASCII are read as the text reads them.
        std::array<QString, 4> read;
        // The parts are carried over, so the QString version can still skip copying unchanged
        // parts.
        for (int i = 0; i < 4; ++i)
            read[i] = QString::fromLatin1(parts[i].data(), qsizetype(parts[i].size()));
        if (!NormalizeCadastralNo(QString::fromUtf8(number.data(), qsizetype(number.size())), read))
            return false;
        for (int i = 0; i < 4; ++i)
            parts[i] = read[i].toStdString();
        return true;
    }
    static constexpr size_t widths[4] = {2, 2, 7, 4};
    // ASCII whitespace: space, then tab through carriage return.
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::array<std::string_view, 4> read;
    const char* c = number.data();
    const char* const end = c + number.size();
    for (int i = 0; i < 4; ++i) {
        const char* segmentEnd = c;
        while (segmentEnd != end && *segmentEnd != ':')
            ++segmentEnd;
        if (segmentEnd == c || (i < 3 && segmentEnd == end))
            return false;
        while (c != segmentEnd && isSpace(*c))
            ++c;
        while (c + 1 < segmentEnd && *c == '0' && isDigit(c[1]) && size_t(segmentEnd - c) > widths[i])
            ++c;
        const char* digits = c;
        while (c != segmentEnd && isDigit(*c))
            ++c;
        if (c == digits)
            return false;
        read[i] = std::string_view(digits, size_t(c - digits));
        c = segmentEnd == end ? end : segmentEnd + 1;
    }
    for (int i = 0; i < 4; ++i) {
        if (read[i].size() >= widths[i]) {
            if (parts[i] != read[i])
                parts[i].assign(read[i]);
        } else {
            parts[i].assign(widths[i] - read[i].size(), '0');
            parts[i] += read[i];
        }
    }
    return true;
}

// Fills the fixed codes, the document dates and the sender in all cases, and adds the optional
// fields only when they have text. The Federal element gets no children here; HeaderText relies on
// that.
void FillLandValuationHeader(IXMLLandValuation& root, const ExportHeader& h)
{
    auto doc = root.Get_eDocument();
    doc->Set_CodeType(QStringLiteral("004"));
    doc->Set_Date(h.Date(h.documentDate));
    const QString number = CleanXmlText(h.documentNo);
    const QString name = CleanXmlText(h.documentName);
    // The document number, name and date go in together, and only when both the number and the
    // name keep some text after cleaning.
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
    // Each optional sender field is paired with its setter and set only when it is not empty.
    const std::pair<void (IXMLLandValuation_eDocument_Sender::*)(const QString&), QString> optional[] = {
        {&IXMLLandValuation_eDocument_Sender::Set_Appointment, h.senderAppointment},
        {&IXMLLandValuation_eDocument_Sender::Set_FIO, h.senderFIO},
        {&IXMLLandValuation_eDocument_Sender::Set_E_Mail, h.senderEMail},
        {&IXMLLandValuation_eDocument_Sender::Set_Telephone, h.senderTelephone},
    };
    for (const auto& [set, value] : optional)
        if (!value.isEmpty())
            ((*sender).*set)(CleanXmlText(value));
    // The Recipient element is created only when it will hold a code or a name.
    if (!h.recipientKod.isEmpty() || !h.recipientName.isEmpty()) {
        auto recipient = doc->Get_Recipient();
        if (!h.recipientKod.isEmpty())
            recipient->Set_Kod(CleanXmlText(h.recipientKod));
        if (!h.recipientName.isEmpty())
            recipient->Set_Name(CleanXmlText(h.recipientName));
    }
    root.Get_Package()->Get_Federal()->Set_CadastralNumber(QStringLiteral("00"));
}

namespace {

// Written once at the head of each file in Flush; it is not counted in m_written.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
// The buffer is handed to the file once it holds at least this many bytes (1 MiB).
constexpr qsizetype kFlushAt = 1 << 20;

// The document element with its header, as the document classes serialise it, cut before the
// end of the Federal element: "<LandValuation>...<Federal CadastralNumber=\"00\"".
QByteArray HeaderText(const ExportHeader& header)
{
    auto root = NewLandValuation();
    FillLandValuationHeader(*root, header);
    QByteArray text = SerializeNode(root->DOMNode());
    // The header serialises with an empty Federal element, so it ends in this tail. Chopping the
    // tail leaves Federal's start tag open for Cadastral_Regions.
    static const QByteArray tail = QByteArrayLiteral("/></Package></LandValuation>");
    if (!text.endsWith(tail))
        throw EXMLDocError(QStringLiteral("Unexpected form of the document header"));
    text.chop(tail.size());
    return text;
}

// QString size counts UTF-16 units, which is the unit of every document length here.
qint64 Utf16Length(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8).size();
}

// The text as CleanXmlText leaves it: as it is when it holds only printable ASCII (a received
// cadastral number nearly always), otherwise cleaned into `scratch`.
std::string_view CleanXmlBytes(std::string_view text, std::string& scratch)
{
    // Printable ASCII plus tab, line feed and carriage return.
    const auto plain = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D);
    };
    if (std::all_of(text.begin(), text.end(), plain))
        return text;
    scratch = CleanXmlText(QString::fromUtf8(text.data(), qsizetype(text.size()))).toStdString();
    return scratch;
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

}  // namespace

// The header is serialised and measured once, and each document starts with a copy of it.
LandValuationWriter::LandValuationWriter(const LandValuationSettings& settings)
    : m_settings(settings), m_baseName(settings.baseName), m_header(HeaderText(settings.header)),
      m_headerLength(Utf16Length(m_header))
{
    // The extra room keeps the last plot that carries the buffer past kFlushAt from reallocating
    // it.
    m_buffer.reserve(kFlushAt + 4096);
}

LandValuationWriter::~LandValuationWriter()
{
    Discard();
}

void LandValuationWriter::Discard()
{
    m_file.reset();  // an unfinished file goes with its work name
    m_buffer.clear();
    m_open.clear();
    m_inDocument = false;
}

// Replaces the first "_from_" in the base name; for example, "COST_a_b_77_day" from 77 to 50
// becomes "COST_a_b_50_day". A name without that text stays as it is.
void LandValuationWriter::RenameRegion(const QString& from, const QString& to)
{
    const QString old = QLatin1Char('_') + from + QLatin1Char('_');
    const int at = m_baseName.indexOf(old);
    if (at >= 0)
        m_baseName.replace(at, old.size(), QLatin1Char('_') + to + QLatin1Char('_'));
}

// Only the first two characters are taken as the region, and they name the files when they differ
// from the project's region.
void LandValuationWriter::Begin(const QString& firstCadastralNo)
{
    const QString first = firstCadastralNo.left(2);
    if (first != m_settings.projectRegion)
        RenameRegion(m_settings.projectRegion, first);
    m_region = Utf8(first);
    NewDocument(m_region);
    // Empty parts make the first NormalizeCadastralNo copy all four.
    m_parts = {};
}

// Only the pointer is kept in m_open, so name must outlive the element; every caller passes a
// string literal.
void LandValuationWriter::Start(const char* name)
{
    CloseStart();
    m_buffer += '<';
    m_buffer += name;
    // Names are ASCII, so bytes and characters agree.
    m_written += 1 + qint64(std::strlen(name));
    m_open.push_back(name);
    m_startOpen = true;
}

void LandValuationWriter::Attribute(const char* name, std::string_view value)
{
    const size_t nameLength = std::strlen(name);
    m_buffer += ' ';
    m_buffer.append(name, nameLength);
    m_buffer += "=\"";
    // A space, "=\"" and the closing quote, that is 4 + nameLength characters. The quote is
    // counted here, before the value.
    m_written += 3 + qint64(nameLength) + 1;
    AppendEscaped(value);
    m_buffer += '"';
}

void LandValuationWriter::AppendEscaped(std::string_view text)
{
    // The table gives each byte's share of the written characters, and anything above 2 marks a
    // byte written as an entity.
    const unsigned char* lengths = EscapedLengths(true);
    // An entity is longer than two characters; a text without one (nearly every text) is
    // copied whole.
    qint64 characters = 0;
    bool entity = false;
    for (const char c : text) {
        const unsigned char length = lengths[static_cast<unsigned char>(c)];
        characters += length;
        entity = entity || length > 2;
    }
    m_written += characters;
    if (!entity) {
        m_buffer.append(text);
        return;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (lengths[byte] > 2)
            m_buffer += EscapeOf(byte, true);
        else
            m_buffer += c;
    }
}

void LandValuationWriter::AppendNumber(const std::optional<double>& value, int decimals)
{
    // A missing value is printed as 0; the call returns how many characters it added.
    m_written += qint64(AppendFormattedNumber(m_buffer, value.value_or(0.0), decimals));
}

template <size_t N>
void LandValuationWriter::AppendLiteral(const char (&text)[N])
{
    // N counts the terminating zero, which is not written.
    m_buffer.append(text, N - 1);
    m_written += qint64(N - 1);
}

void LandValuationWriter::AddParcel(std::string_view number, const std::optional<double>& specificCost,
                                    const std::optional<double>& cost)
{
    // A million plots write the same elements around three texts: the fixed parts go in whole
    // (the tests hold them to the document classes' own bytes).
    CloseStart();
    // The Parcel and its children are complete before this returns, so m_open does not change and
    // no start tag is left open.
    AppendLiteral("<Parcel CadastralNumber=\"");
    AppendEscaped(number);
    AppendLiteral("\"><Ground_Payments><Specific_CadastralCost Value=\"");
    AppendNumber(specificCost, m_settings.lenSCCost);
    AppendLiteral("\" Unit=\"1002\"/><CadastralCost Value=\"");
    AppendNumber(cost, m_settings.lenCost);
    AppendLiteral("\" Unit=\"383\"/></Ground_Payments></Parcel>");
}

void LandValuationWriter::CloseStart()
{
    if (!m_startOpen)
        return;
    m_buffer += '>';
    ++m_written;
    m_startOpen = false;
}

// Needs an open element. An element with no child yet is closed as "/>".
void LandValuationWriter::End()
{
    const char* name = m_open.back();
    m_open.pop_back();
    if (m_startOpen) {
        m_buffer += "/>";
        m_written += 2;
        m_startOpen = false;
        return;
    }
    m_buffer += "</";
    m_buffer += name;
    m_buffer += '>';
    m_written += 3 + qint64(std::strlen(name));
}

// Adds the end tags still due. For example, right after the header, the open Federal costs "/>"
// (2), Package "</Package>" (10) and LandValuation "</LandValuation>" (16).
qint64 LandValuationWriter::DocumentLength() const
{
    qint64 length = m_written;
    for (size_t i = 0; i < m_open.size(); ++i) {
        if (i + 1 == m_open.size() && m_startOpen)
            length += 2;  // "/>"
        else
            length += 3 + qint64(std::strlen(m_open[i]));
    }
    return length;
}

void LandValuationWriter::Flush()
{
    if (!m_file) {
        // The program numbers the files itself: a number whose name something other than a file
        // of the user's holds (a link, a fifo, another user's file) is passed over, and nothing
        // is written through it. A file of the user's from an earlier run is replaced only once
        // the new one is whole.
        const auto nameOf = [this](int number) {
            // File number 7 gives base name + "_0007.xml".
            return m_baseName + QStringLiteral("_%1.xml").arg(number, 4, 10, QLatin1Char('0'));
        };
        // The search starts at m_fileNumber; an empty name means none up to 9999 could be made.
        m_fileName = FirstMadeName(nameOf, m_fileNumber, true);
        if (m_fileName.isEmpty())
            throw EXMLDocError(FileWriteFailure(nameOf(9999), TakenNameReason(nameOf(9999))));
        m_file = std::make_unique<WorkFile>(m_fileName, WorkFile::Naming::Made);
        if (!m_file->create())
            throw EXMLDocError(m_file->error());
        // The declaration precedes the first buffer, which starts with the header.
        if (m_file->write(kDeclaration, qint64(sizeof kDeclaration - 1)) != qint64(sizeof kDeclaration - 1))
            throw EXMLDocError(m_file->error());
    }
    if (m_file->write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
        throw EXMLDocError(m_file->error());
    m_buffer.resize(0);  // keeps its room for the next megabyte
}

// The header only goes into the buffer; no file exists until the first Flush, so a base name
// changed after this still names the new file.
void LandValuationWriter::NewDocument(std::string_view region)
{
    m_inDocument = true;
    m_buffer.append(m_header.constData(), size_t(m_header.size()));
    // The count restarts at the header's characters, the declaration left out.
    m_written = m_headerLength;
    // LandValuation, Package and Federal are open; Federal's start tag waits for its child.
    m_open = {"LandValuation", "Package", "Federal"};
    m_startOpen = true;
    // Start closes Federal's start tag with ">".
    Start("Cadastral_Regions");
    AddRegion(region);
}

void LandValuationWriter::AddRegion(std::string_view region)
{
    // The region in hand ends with its districts.
    while (m_open.size() > 4)
        End();
    Start("Cadastral_Region");
    Attribute("CadastralNumber", region);
    // Empty keys make the next plot open its district (and block) afresh.
    m_districtKey.clear();
    m_blockKey.clear();
}

void LandValuationWriter::WriteCurrent()
{
    while (!m_open.empty())
        End();
    Flush();
    // m_file is moved out first, so it is null afterwards whether commit succeeds or throws, and
    // Discard no longer touches it.
    const std::unique_ptr<WorkFile> file = std::move(m_file);
    if (!file->commit())
        throw EXMLDocError(file->error());
    m_inDocument = false;
    // A file is listed only once its commit has succeeded.
    m_files << m_fileName;
}

void LandValuationWriter::Add(const ResultRow& row)
{
    const auto number = [](const QVariant& value) -> std::optional<double> {
        bool ok = false;
        // A null or non-numeric value leaves ok false and becomes no value.
        const double v = value.isNull() ? 0.0 : value.toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    };
    // Both strings outlive AddText, which reads them only through views.
    const std::string normal = Utf8(row.cadastralNo);
    const std::string received = Utf8(CleanXmlText(row.cadastralNo2));
    AddText(ResultRowText{normal, received, number(row.totalCost), number(row.totalSCCost)});
}

void LandValuationWriter::AddText(const ResultRowText& row)
{
    NormalizeCadastralNo(row.cadastralNo, m_parts);
    const std::string& region = m_parts[0];
    // The document is measured only at every 2500th plot, and at the others length is 0, so the
    // size limits below act only at those plots.
    const qint64 length = m_parcelCount % kMeasureEvery == 0 ? DocumentLength() : 0;
    bool newFile = false;
    if (region != m_region) {
        // Under 4,000,000 characters a new region joins the open document as a further
        // Cadastral_Region.
        if (m_settings.splitByRegion || length >= kNoNewRegionFrom)
            newFile = true;
        else
            AddRegion(region);
    }
    // Regions aside, a file is cut at the next measured plot once the document passes 4,500,000
    // characters.
    if (length > kNewFileAbove)
        newFile = true;
    if (newFile) {
        // The finished file keeps its name; the renaming below applies only to the new document's
        // file.
        WriteCurrent();
        ++m_fileNumber;
        NewDocument(region);
    }
    if (region != m_region) {
        if (m_settings.splitByRegion) {
            // With one series per region, the new region's files are named after it and numbered
            // from 1 again.
            RenameRegion(QString::fromStdString(m_region), QString::fromStdString(region));
            m_fileNumber = 1;
        }
        m_region = region;
    }
    // The keys are compared part by part: building them for every plot would cost a text each.
    const auto sameKey = [](std::string_view key, std::initializer_list<std::string_view> parts) {
        // The key is matched against the parts as if joined with ':'; for example, "77:01" matches
        // {"77", "01"}: "77" ends at 2, ':' at 2, "01" ends at 5, which is the key's size.
        size_t at = 0;
        for (std::string_view part : parts) {
            if (at > 0 && (at >= key.size() || key[at] != ':'))
                return false;
            at += at > 0 ? 1 : 0;
            if (key.substr(at, part.size()) != part)
                return false;
            at += part.size();
        }
        return at == key.size();
    };
    // The open elements: LandValuation, Package, Federal, Cadastral_Regions, Cadastral_Region,
    // Cadastral_Districts, Cadastral_District, then Parcels (by districts) or Cadastral_Blocks,
    // Cadastral_Block, Parcels (by blocks).
    if (m_districtKey.empty() || !sameKey(m_districtKey, {region, m_parts[1]})) {
        m_districtKey = region + ':' + m_parts[1];
        m_blockKey.clear();
        // More than five open means this region already has Cadastral_Districts, so the elements
        // down to it are closed. Otherwise this is the region's first district.
        if (m_open.size() > 5) {
            while (m_open.size() > 6)
                End();
        } else {
            Start("Cadastral_Districts");
        }
        Start("Cadastral_District");
        Attribute("CadastralNumber", m_districtKey);
        Start(m_settings.kind == ByDistricts ? "Parcels" : "Cadastral_Blocks");
    }
    // The block key is cleared whenever the district changes, so a new district always opens its
    // first block.
    if (m_settings.kind == ByBlocks && (m_blockKey.empty() || !sameKey(m_blockKey, {region, m_parts[1], m_parts[2]}))) {
        m_blockKey = m_districtKey + ':' + m_parts[2];
        // Closes down to Cadastral_Blocks, leaving eight open elements.
        while (m_open.size() > 8)
            End();
        Start("Cadastral_Block");
        Attribute("CadastralNumber", m_blockKey);
        Start("Parcels");
    }
    // The attribute takes the number as received; the normal number only chooses the groups.
    AddParcel(CleanXmlBytes(row.cadastralNo2, m_cleanNumber), row.totalSCCost, row.totalCost);
    ++m_parcelCount;
    // The check runs after a whole plot, so the buffer can pass kFlushAt by at most one plot.
    if (qsizetype(m_buffer.size()) >= kFlushAt)
        Flush();
}

void LandValuationWriter::Finish()
{
    // Does nothing when no document is open, so a second call is harmless.
    if (m_inDocument)
        WriteCurrent();
}

}  // namespace velm::xml::exchange
