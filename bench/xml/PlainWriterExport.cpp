// The baseline: the plainest writer of the same elements. Every element is appended as text to
// a buffer, numbers formatted into it directly, the buffer written to the file (under a
// temporary name, renamed when complete) every megabyte; the length test uses the characters
// written so far plus the end tags still due.

#include "ExportRuns.h"
#include "ExportSplit.h"
#include "ParcelRows.h"

#include "platform/db/SqlFunctions.h"

#include <QFile>

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace velm::bench {

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
const std::string kClosingInParcels =
    "</Parcels></Cadastral_District></Cadastral_Districts></Cadastral_Region></Cadastral_Regions>"
    "</Federal></Package></LandValuation>";

class PlainFile {
public:
    PlainFile(const QString& name, const HeaderValues& h) : m_name(name)
    {
        m_out = std::fopen(QFile::encodeName(name + ".part").constData(), "wb");
        if (!m_out)
            throw std::runtime_error("cannot create " + name.toStdString());
        m_buffer.reserve(kFlushAt + 4096);
        m_buffer += kDeclaration;
        const std::string header =
            "<LandValuation><eDocument CodeType=\"004\" Date=\"" + h.date.toStdString() + "\" Version=\"02\"><Sender Kod=\""
            + h.senderKod.toStdString() + "\" Name=\"" + h.senderName.toStdString() + "\" Date_Upload=\""
            + h.dateUpload.toStdString() + "\"/><Recipient Kod=\"" + h.recipientKod.toStdString() + "\" Name=\""
            + h.recipientName.toStdString() + "\"/></eDocument><Package><Federal CadastralNumber=\"00\"><Cadastral_Regions>";
        m_buffer += header;
        m_chars = QString::fromStdString(header).size();
    }

    qint64 Close()
    {
        EndDistrict();
        if (m_inRegion)
            m_buffer += "</Cadastral_Districts></Cadastral_Region>";
        m_buffer += "</Cadastral_Regions></Federal></Package></LandValuation>";
        Flush();
        const qint64 size = std::ftell(m_out);
        std::fclose(m_out);
        std::rename(QFile::encodeName(m_name + ".part").constData(), QFile::encodeName(m_name).constData());
        return size;
    }

    void StartRegion(const QString& number)
    {
        EndDistrict();
        if (m_inRegion)
            Append("</Cadastral_Districts></Cadastral_Region>");
        Append("<Cadastral_Region CadastralNumber=\"");
        Append(number.toStdString());
        Append("\"><Cadastral_Districts>");
        m_inRegion = true;
    }

    void StartDistrict(const QString& number)
    {
        EndDistrict();
        Append("<Cadastral_District CadastralNumber=\"");
        Append(number.toStdString());
        Append("\"><Parcels>");
        m_inDistrict = true;
    }

    void AddParcel(const ParcelRow& row)
    {
        Append("<Parcel CadastralNumber=\"");
        Append(row.number.toStdString());
        Append("\"><Ground_Payments><Specific_CadastralCost Value=\"");
        Number(row.specific);
        Append("\" Unit=\"1002\"/><CadastralCost Value=\"");
        Number(row.cost);
        Append("\" Unit=\"383\"/></Ground_Payments></Parcel>");
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }

    // Characters of the document element as it would stand if closed now (inside Parcels).
    qint64 Length() const { return m_chars + qint64(kClosingInParcels.size()); }

private:
    static constexpr size_t kFlushAt = 1 << 20;

    // Tags, numbers and cadastral numbers are ASCII: a byte is a character.
    void Append(const std::string& text)
    {
        m_buffer += text;
        m_chars += qint64(text.size());
    }
    // Two decimals, halves to even, as the export prints them.
    void Number(double value)
    {
        const double rounded = db::roundHalfEven(value, 2);
        if (rounded == 0.0) {
            Append("0");
            return;
        }
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 2).ptr;
        m_buffer.append(text, end);
        m_chars += end - text;
    }
    void EndDistrict()
    {
        if (m_inDistrict) {
            Append("</Parcels></Cadastral_District>");
            m_inDistrict = false;
        }
    }
    void Flush()
    {
        if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size())
            throw std::runtime_error("cannot write " + m_name.toStdString());
        m_buffer.clear();
    }

    QString m_name;
    std::FILE* m_out = nullptr;
    std::string m_buffer;
    qint64 m_chars = 0;
    bool m_inRegion = false;
    bool m_inDistrict = false;
};

}  // namespace

ExportResult ExportWithPlainWriter(int parcels, const QString& folder)
{
    return WriteSplitIntoFiles<PlainFile>(parcels, folder);
}

}  // namespace velm::bench
