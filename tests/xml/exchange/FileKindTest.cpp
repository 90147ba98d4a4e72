// Recognising the file kind from the first 200 bytes.

#include "xml/exchange/XmlFileKind.h"

#include "TempDir.h"
#include "XmlTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velm::xml::exchange;

namespace {

// One detection case: a trace label, the exact bytes of the file and the kind expected back.
struct KindCase {
    const char* name;
    QByteArray bytes;
    int kind;
};

// The 21-byte declaration, then the given number of blanks, then the tail, so a case can place the
// root tag at a chosen offset.
QByteArray Padded(int blanks, const char* tail) { return QByteArray("<?xml version=\"1.0\"?>") + QByteArray(blanks, ' ') + tail; }

}  // namespace

TEST(XmlFileKind, RecognisesTheKindFromTheFirstBytes)
{
    // 21 declaration bytes, 151 blanks and the 28-byte root tag end exactly at byte 200 and are
    // recognised, while 200 blanks push the tag past it. The CR LF file is 219 bytes yet still a
    // list, so each of its 85 pairs counts once: 21 + 85 + 28 = 134.
    const KindCase cases[] = {
        {"version 04", "<?xml version=\"1.0\"?><ListForRating Version=\"04\">", XmlKindList},
        {"version 02", "<ListForRating Version=\"02\">", XmlKindList},
        {"version 03", "<ListForRating Version=\"03\">", XmlKindList},
        {"version 01", "<ListForRating Version=\"01\">", XmlKindList01},
        {"version 01.1", "<ListForRating Version=\"01.1\">", XmlKindList011},
        {"ground rating wins", "<ListForRating Version=\"04\"><!-- Ground_Rating -->", XmlKindGroundRating},
        {"blanks around =", "<ListForRating Version = \"03\">", XmlKindUnknown},
        {"no version", "<ListForRating>", XmlKindUnknown},
        {"other root", "<LandValuation Version=\"04\">", XmlKindUnknown},
        {"root after 200 bytes", Padded(200, "<ListForRating Version=\"04\">"), XmlKindUnknown},
        {"root ending at byte 200", Padded(200 - 21 - 28, "<ListForRating Version=\"04\">"), XmlKindList},
        {"CR LF counts once", QByteArray("<?xml version=\"1.0\"?>") + QByteArray(85, ' ').replace(" ", "\r\n").left(170)
                                  + "<ListForRating Version=\"04\">",
         XmlKindList},
        {"zero byte ends the text", QByteArray("<ListForRating\0 Version=\"04\">", 29), XmlKindUnknown},
        {"UTF-16", QByteArray("\xff\xfe<\0L\0i\0s\0t\0F\0o\0r\0R\0a\0t\0i\0n\0g\0", 30), XmlKindUnknown},
    };
    // All cases rewrite the same kind.xml in one folder; SCOPED_TRACE names the case that fails.
    TestDir dir;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("kind.xml"));
        velm::xml::test::WriteBytes(path, c.bytes);
        EXPECT_EQ(DetectXmlKind(path), c.kind);
    }
    // A path that does not exist answers Unknown.
    EXPECT_EQ(DetectXmlKind(dir.file(QStringLiteral("missing.xml"))), XmlKindUnknown);
}

// A file the program itself holds open (the open project or its log picked by mistake) is not read:
// closing a second descriptor of it would drop the program's locks on it.
TEST(XmlFileKind, AFileTheProgramHoldsOpenIsNotRead) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("held.xml"));
    velm::xml::test::WriteBytes(path, "<ListForRating Version=\"04\">");
    {
        // The handle lives only inside this block, so the last check runs after it is closed.
        QFile held(path);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        EXPECT_EQ(DetectXmlKind(path), XmlKindUnknown);
    }
    EXPECT_EQ(DetectXmlKind(path), XmlKindList) << "once let go it is read as any file";
}
