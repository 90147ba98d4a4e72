// The baseline: the same files written element by element with xmlTextWriter, streaming to
// disk; the length test uses the characters written so far plus the closing tags still due.

#include "ExportRuns.h"
#include "ExportSplit.h"
#include "ParcelRows.h"

#include "xml/exchange/ExportText.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/xmlwriter.h>

#include <stdexcept>

namespace velm::bench {

namespace {

// Writes the benchmark's LandValuation files through libxml2's xmlTextWriter, with DirectFile as
// the File type that WriteSplitIntoFiles drives. StartRegion, StartDistrict and AddParcel open
// nested elements, closing the open district or region first. Length gives the character count
// used by the split test, and Close ends every open element and returns the file's size in bytes.
// All writer output passes through the Write callback into the QFile, which drops the writer's own
// declaration and counts characters on the way.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
// Closing tags due while a district's Parcels element is open.
const qint64 kClosingInParcels = qstrlen(
    "</Parcels></Cadastral_District></Cadastral_Districts></Cadastral_Region></Cadastral_Regions>"
    "</Federal></Package></LandValuation>");

class DirectFile {
public:
    DirectFile(const QString& name, const HeaderValues& h) : m_file(name)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot create " + name.toStdString());
        m_file.write(kDeclaration, qstrlen(kDeclaration));
        // The buffer calls DirectFile::Write with this object as context and has no close
        // callback, so the object must stay alive until Close frees the writer.
        xmlOutputBufferPtr out = xmlOutputBufferCreateIO(&DirectFile::Write, nullptr, this, nullptr);
        m_writer = xmlNewTextWriter(out);
        // The writer's own declaration line is dropped by Write(); ours has CR LF.
        xmlTextWriterStartDocument(m_writer, nullptr, "UTF-8", nullptr);
        xmlTextWriterFlush(m_writer);
        // Reset after the flush so the character count starts at the root element, leaving out
        // both declaration lines.
        m_chars = 0;
        Start("LandValuation");
        Start("eDocument");
        Attr("CodeType", "004");
        Attr("Date", h.date);
        Attr("Version", "02");
        Start("Sender");
        Attr("Kod", h.senderKod);
        Attr("Name", h.senderName);
        Attr("Date_Upload", h.dateUpload);
        End();
        Start("Recipient");
        Attr("Kod", h.recipientKod);
        Attr("Name", h.recipientName);
        End();
        End();
        Start("Package");
        Start("Federal");
        Attr("CadastralNumber", "00");
        Start("Cadastral_Regions");
    }

    qint64 Close()
    {
        // m_depth counts the elements opened by Start and not yet ended, so this loop closes
        // whichever of parcels, district and region is still open.
        while (m_depth > 0)
            End();
        xmlTextWriterFlush(m_writer);
        xmlFreeTextWriter(m_writer);
        m_file.close();
        // Taken from the closed file, so this is bytes, declaration included, while Length counts
        // characters without it.
        return QFileInfo(m_file).size();
    }

    void StartRegion(const QString& number)
    {
        EndDistrict();
        if (m_inRegion) {
            End();  // Cadastral_Districts
            End();  // Cadastral_Region
        }
        Start("Cadastral_Region");
        Attr("CadastralNumber", number);
        Start("Cadastral_Districts");
        m_inRegion = true;
    }

    void StartDistrict(const QString& number)
    {
        EndDistrict();
        Start("Cadastral_District");
        Attr("CadastralNumber", number);
        Start("Parcels");
        m_inDistrict = true;
    }

    void AddParcel(const ParcelRow& row)
    {
        Start("Parcel");
        Attr("CadastralNumber", row.number);
        Start("Ground_Payments");
        Start("Specific_CadastralCost");
        Attr("Value", velm::xml::exchange::FormatValue(row.specific, 2));
        Attr("Unit", "1002");
        End();
        Start("CadastralCost");
        Attr("Value", velm::xml::exchange::FormatValue(row.cost, 2));
        Attr("Unit", "383");
        End();
        End();
        End();
    }

    // Characters of the document element as it would stand if closed now (inside Parcels).
    qint64 Length()
    {
        // Flushing first pushes everything the writer holds through Write into m_chars; without it
        // the count would lag behind the elements added. The closing tags added assume a Parcels
        // element is open.
        xmlTextWriterFlush(m_writer);
        return m_chars + kClosingInParcels;
    }

private:
    static int Write(void* context, const char* buffer, int len)
    {
        auto* self = static_cast<DirectFile*>(context);
        int from = 0;
        if (self->m_skip > 0) {
            // The bytes to skip may span several callbacks, so each call drops at most its own
            // length and carries the rest in m_skip.
            from = int(std::min<qint64>(self->m_skip, len));
            self->m_skip -= from;
        }
        for (int i = from; i < len; ++i) {
            const auto b = static_cast<unsigned char>(buffer[i]);
            // Counts UTF-8 characters: every byte that is not a continuation byte (10xxxxxx)
            // starts one, and a four-byte lead (0xF0 and up) counts twice, as UTF-16 does. "Д"
            // (0xD0 0x94) counts 1.
            self->m_chars += ((b & 0xC0) != 0x80) + (b >= 0xF0);
        }
        // Reports the full length even for skipped bytes, so the writer sees the whole buffer
        // taken; -1 on a short file write.
        return self->m_file.write(buffer + from, len - from) == len - from ? len : -1;
    }

    void EndDistrict()
    {
        if (m_inDistrict) {
            End();  // Parcels
            End();  // Cadastral_District
            m_inDistrict = false;
        }
    }
    void Start(const char* tag)
    {
        xmlTextWriterStartElement(m_writer, reinterpret_cast<const xmlChar*>(tag));
        ++m_depth;
    }
    void End()
    {
        xmlTextWriterEndElement(m_writer);
        --m_depth;
    }
    void Attr(const char* name, const char* value)
    {
        xmlTextWriterWriteAttribute(m_writer, reinterpret_cast<const xmlChar*>(name),
                                    reinterpret_cast<const xmlChar*>(value));
    }
    void Attr(const char* name, const QString& value) { Attr(name, value.toUtf8().constData()); }

    QFile m_file;
    xmlTextWriterPtr m_writer = nullptr;
    // Length of the LF-ended declaration that Write drops from the start of the writer's output.
    qint64 m_skip = qstrlen("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    qint64 m_chars = 0;
    int m_depth = 0;
    bool m_inRegion = false;
    bool m_inDistrict = false;
};

}  // namespace

ExportResult ExportWithTextWriter(int parcels, const QString& folder)
{
    return WriteSplitIntoFiles<DirectFile>(parcels, folder);
}

}  // namespace velm::bench
