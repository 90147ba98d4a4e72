// Loading files from outside: external entities and entity bombs are refused without any
// outside file being opened, malformed input gives a clear error.

#include "xml/bindings/generated/ListForRating_v04.h"
#include "xml/bindings/XMLInputLimits.h"

#include "LatinWords.h"
#include "TempDir.h"
#include "XmlTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

using namespace velm::xml;
using namespace velm::xml::test;

namespace {

// Watches a file for being opened or read while it lives.
class OpenWatch {
public:
    // Opens a nonblocking inotify instance and watches the path for IN_OPEN and IN_ACCESS. The
    // path must already exist, so each watch is made after its file is written and before the load
    // under test; only events from that window are queued.
    explicit OpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK)),
          m_watch(inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS))
    {
    }
    ~OpenWatch() { close(m_fd); }
    bool Valid() const { return m_fd >= 0 && m_watch >= 0; }
    // True when at least one event has been queued since the watch was made. With IN_NONBLOCK an
    // empty queue makes read return -1 at once instead of waiting, so this check never blocks the
    // test.
    bool Touched() const
    {
        char buffer[4096];
        return read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
    int m_watch;
};

// One document the loader must refuse; name labels any failure through SCOPED_TRACE.
struct RefusedCase {
    const char* name;
    QByteArray document;  // %SECRET% stands for the secret file's URL
};

}  // namespace

TEST(SafeLoad, OutsideResourcesAreRefusedWithoutOpeningThem)
{
    TestDir dir;
    const QString secret = dir.file("secret.txt");
    // Written before any watch exists, so this write never counts as a touch.
    WriteBytes(secret, "<!ENTITY inner \"x\">TOP SECRET");
    // Absolute URL of the secret. The plain-path case instead names secret.txt relative to
    // list.xml, which sits in the same folder.
    const QByteArray url = "file://" + QFile::encodeName(secret);
    const RefusedCase cases[] = {
        {"external general entity",
         "<?xml version=\"1.0\"?><!DOCTYPE ListForRating [<!ENTITY xxe SYSTEM \"%SECRET%\">]>"
         "<ListForRating Version=\"04\"><ListInfo><Region>&xxe;</Region></ListInfo></ListForRating>"},
        {"external entity by plain path",
         "<!DOCTYPE ListForRating [<!ENTITY xxe SYSTEM \"secret.txt\">]><ListForRating>&xxe;</ListForRating>"},
        {"external parameter entity",
         "<!DOCTYPE ListForRating [<!ENTITY % p SYSTEM \"%SECRET%\"> %p;]><ListForRating/>"},
        {"unparsed entity",
         "<!DOCTYPE ListForRating [<!NOTATION n SYSTEM \"x\"><!ENTITY u SYSTEM \"%SECRET%\" NDATA n>]>"
         "<ListForRating/>"},
        {"public entity",
         "<!DOCTYPE ListForRating [<!ENTITY xxe PUBLIC \"-//X//Y\" \"%SECRET%\">]><ListForRating>&xxe;</ListForRating>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("list.xml");
        // QByteArray(c.document) copies the const case so replace can edit the copy; cases without
        // %SECRET% are written unchanged.
        WriteBytes(path, QByteArray(c.document).replace("%SECRET%", url));
        // A fresh watch for each case, made after list.xml is rewritten, so an event can only come
        // from the load below.
        OpenWatch watch(secret);
        ASSERT_TRUE(watch.Valid());
        try {
            LoadListForRating(path);
            // Reached only if the load returned. Every case must instead throw EXMLDocError with
            // the refusal wording.
            ADD_FAILURE() << "loaded";
        } catch (const EXMLDocError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("не допускается"))) << e.what();
        }
        // Checked whether or not the load threw, so a refusal raised only after reading the secret
        // still fails here.
        EXPECT_FALSE(watch.Touched());
    }
}

TEST(SafeLoad, ExternalDtdIsNeitherLoadedNorNeeded)
{
    // The DOCTYPE names a DTD beside the file, but the document uses a literal 23 rather than the
    // DTD's entity. It must therefore load in full without that file, and the watch shows the file
    // was never opened.
    TestDir dir;
    const QString dtd = dir.file("list.dtd");
    WriteBytes(dtd, "<!ENTITY region \"23\">");
    const QString path = dir.file("list.xml");
    WriteBytes(path, "<!DOCTYPE ListForRating SYSTEM \"list.dtd\"><ListForRating Version=\"04\">"
                     "<ListInfo><Region>23</Region></ListInfo></ListForRating>");
    OpenWatch watch(dtd);
    ASSERT_TRUE(watch.Valid());
    auto root = LoadListForRating(path);
    EXPECT_EQ(root->Get_ListInfo()->Get_Region(), "23");
    EXPECT_FALSE(watch.Touched());
}

TEST(SafeLoad, EntityExpansionBombIsRefused)
{
    // Builds ten levels of expansion. a0 is 10 characters and each a i holds ten references to a
    // i-1, so a1 expands to 100 characters and a10 to 10^11. The loader must refuse the document
    // instead of expanding it.
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE ListForRating [<!ENTITY a0 \"0123456789\">";
    for (int i = 1; i <= 10; ++i)
        bomb += "<!ENTITY a" + QByteArray::number(i) + " \"" + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    // a10 is referenced once inside Region; that single reference is enough to reach the whole
    // expansion.
    bomb += "]><ListForRating><ListInfo><Region>&a10;</Region></ListInfo></ListForRating>";
    TestDir dir;
    const QString path = dir.file("bomb.xml");
    WriteBytes(path, bomb);
    try {
        LoadListForRating(path);
        ADD_FAILURE() << "loaded";
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ссылки на сущности зациклены"))) << e.what();
    }
}

TEST(SafeLoad, InternalEntitiesWithinTheDefaultsAreKeptAsReferences)
{
    TestDir dir;
    const QString path = dir.file("list.xml");
    // A two-character internal entity referenced once: the load itself succeeds, and the check
    // below concerns only how the reference is stored.
    WriteBytes(path, "<!DOCTYPE ListForRating [<!ENTITY r \"23\">]><ListForRating><ListInfo><Region>&r;</Region>"
                     "</ListInfo></ListForRating>");
    auto root = LoadListForRating(path);
    // Not substituted: the Region element holds an entity reference, not a text node.
    EXPECT_THROW(root->Get_ListInfo()->Get_Region(), EXMLDocError);
}

namespace {

// Returns count distinct attributes, each preceded by a space; for example, count 2 gives ' a0="1"
// a1="1"'. Distinct names keep the start tag well-formed for the loader.
QByteArray Attributes(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"1\"";
    return out;
}

// Feeds the document to one AttributeCounter in pieces of chunk bytes, the last piece shorter. For
// example, a 10-byte document with chunk 3 goes in as 3, 3, 3 and 1. Returns true when the counter
// never exceeded its limit.
bool CountedWithinLimit(const QByteArray& document, std::size_t chunk)
{
    AttributeCounter counter;
    for (qsizetype at = 0; at < document.size(); at += qsizetype(chunk))
        counter.Feed(document.constData() + at, std::min<std::size_t>(chunk, std::size_t(document.size() - at)));
    return !counter.Exceeded();
}

}  // namespace

TEST(SafeLoad, AttributesAreCountedPerStartTagOnly)
{
    const int limit = kMaxAttributesPerElement;
    // limit + 50 name="value" pairs, far past the limit if they were counted. They are placed
    // where no start tag exists: comment, CDATA, processing instruction, declaration and text.
    const QByteArray manyEquals = QByteArray("x=\"y\" ").repeated(limit + 50);
    struct Case {
        const char* name;
        QByteArray document;
        bool withinLimit;
    } cases[] = {
        {"at the limit", "<r" + Attributes(limit) + "/>", true},
        {"one above", "<r" + Attributes(limit + 1) + "/>", false},
        {"above, on a child", "<r><c" + Attributes(limit + 1) + "></c></r>", false},
        {"the limit on each of two elements", "<r" + Attributes(limit) + "><c" + Attributes(limit) + "/></r>", true},
        {"single quotes", "<r" + Attributes(limit + 1).replace('"', '\'') + "/>", false},
        {"signs inside a quoted value", "<r a=\"" + QByteArray("=").repeated(limit + 5) + "> \"/>", true},
        {"signs in a comment", "<r><!-- " + manyEquals + " > --></r>", true},
        {"signs in CDATA", "<r><![CDATA[<x " + manyEquals + "]]></r>", true},
        {"signs in a processing instruction", "<?pi " + manyEquals + " > ?><r/>", true},
        {"signs in a declaration", "<!DOCTYPE r [<!ATTLIST r " + manyEquals + ">]><r/>", true},
        {"signs in text", "<r>" + manyEquals + "</r>", true},
        {"after a comment", "<!-- c --><r" + Attributes(limit + 1) + "/>", false},
    };
    // Every case runs at chunk sizes 1, 3 and 4096. The counter's state must therefore carry
    // quotes, comments, CDATA and tags split at any byte across Feed calls, including a quoted
    // value that holds '>' and equals signs.
    for (const auto& c : cases)
        for (const std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(4096)})
            EXPECT_EQ(CountedWithinLimit(c.document, chunk), c.withinLimit) << c.name << ", chunks of " << chunk;
}

TEST(SafeLoad, ElementWithTooManyAttributesIsRefused)
{
    TestDir dir;
    const QString path = dir.file("wide.xml");
    // 100,000 attributes on the root must be refused with the attribute-count wording.
    WriteBytes(path, "<ListForRating" + Attributes(100000) + "><ListInfo><Region>23</Region></ListInfo></ListForRating>");
    try {
        LoadListForRating(path);
        ADD_FAILURE() << "loaded";
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("атрибутов, что не допускается"))) << e.what();
    }
    // The same file with exactly kMaxAttributesPerElement attributes loads, so the limit itself is
    // allowed.
    WriteBytes(path, "<ListForRating" + Attributes(kMaxAttributesPerElement) +
                         "><ListInfo><Region>23</Region></ListInfo></ListForRating>");
    EXPECT_EQ(LoadListForRating(path)->Get_ListInfo()->Get_Region(), "23");
}

TEST(SafeLoad, LargeEntityExpansionIsRefusedBeforeAnythingReadsIt)
{
    TestDir dir;
    const QString path = dir.file("wide.xml");
    // The first case puts 50,000 × 3,000 = 150,000,000 characters into the Version attribute. The
    // second puts (30,000 + 30,000) × 20 = 1,200,000. The third gives Version the value 232323,
    // which loads.
    struct Case {
        const char* name;
        QByteArray declarations;
        QByteArray reference;
        int references;
        bool loads;
    } cases[] = {
        {"50 KB entity 3,000 times in an attribute", "<!ENTITY big \"" + QByteArray(50000, 'x') + "\">", "&big;", 3000,
         false},
        {"two entities, together above the cap",
         "<!ENTITY a \"" + QByteArray(30000, 'x') + "\"><!ENTITY b \"" + QByteArray(30000, 'y') + "\">", "&a;&b;", 20,
         false},
        {"small entity a few times", "<!ENTITY r \"23\">", "&r;", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, "<!DOCTYPE ListForRating [" + c.declarations + "]><ListForRating Version=\"" +
                             c.reference.repeated(c.references) + "\"><ListInfo><Region>23</Region></ListInfo></ListForRating>");
        // Both branches check c.loads, so a case that loads when it should be refused, or the
        // reverse, fails.
        try {
            auto root = LoadListForRating(path);
            EXPECT_TRUE(c.loads);
            EXPECT_EQ(root->Get_ListInfo()->Get_Region(), "23");
        } catch (const EXMLDocError& e) {
            EXPECT_FALSE(c.loads) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ссылки на сущности раскрываются более чем в"))) << e.what();
        }
    }
}

TEST(SafeLoad, UnreadableOrMalformedFilesRaiseClearErrors)
{
    TestDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"unclosed element", "<ListForRating>\n<ListInfo>\n</ListForRating>", "строка 3, столбец "},
        {"not XML", "Ground_Rating;23;", "строка 1, столбец 1: документ составлен с ошибками разметки"},
        {"empty file", "", "не является читаемым документом XML"},
        {"undeclared encoding", "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><ListForRating/>",
         "не является читаемым документом XML"},
    };
    // Each bad file must be refused with the common prefix naming the path, plus a case-specific
    // part. For markup faults that part is a line and column; for the empty file and the unknown
    // encoding it is the prefix's own wording.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("bad.xml");
        WriteBytes(path, c.bytes);
        try {
            LoadListForRating(path);
            ADD_FAILURE() << "loaded";
        } catch (const EXMLDocError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(QStringLiteral("Файл \"%1\" не является читаемым документом XML: ").arg(path))) << e.what();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << e.what();
            // The parser's own words are English: none of them reaches the user.
            EXPECT_EQ(LatinWordsOf(message, path), QStringList());
        }
    }
    // A missing file gets its own complete message instead of the malformed-file prefix.
    try {
        LoadListForRating(dir.file("missing.xml"));
        ADD_FAILURE() << "loaded";
    } catch (const EXMLDocError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Файл \"%1\" не найден.").arg(dir.file("missing.xml")));
    }
}

TEST(SafeLoad, WorkersLoadAndBuildDocumentsSideBySide)
{
    // Each export or load worker owns its documents; parsing state and error reporting are
    // per thread, so refusals on one thread do not leak into another's loads.
    TestDir dir;
    const QString good = dir.file("good.xml");
    const QString bad = dir.file("bad.xml");
    WriteBytes(good, "<ListForRating Version=\"04\"><ListInfo><Region>23</Region></ListInfo></ListForRating>");
    // bad.xml refers to good.xml as an external entity, so refusals and valid loads of the same
    // file run at once across threads.
    WriteBytes(bad, "<!DOCTYPE ListForRating [<!ENTITY x SYSTEM \"good.xml\">]><ListForRating>&x;</ListForRating>");
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                try {
                    LoadListForRating(bad);
                    // Counts a failure when the bad document loads instead of throwing.
                    ++failures;
                } catch (const EXMLDocError&) {
                }
                auto list = LoadListForRating(good);
                if (list->Get_ListInfo()->Get_Region() != "23")
                    ++failures;
                auto parcels = list->Get_Objects()->Get_Parcels();
                // Worker w adds w + 1 parcels to its own document, so any other count would show a
                // document shared between threads. XMLLength must also match the size of the XML
                // produced.
                for (int p = 0; p <= w; ++p)
                    parcels->Add()->Set_CadastralNumber(QString::number(p));
                if (parcels->Count() != w + 1 || list->XMLLength() != list->XML().size())
                    ++failures;
            }
        });
    for (auto& t : workers)
        t.join();
    // Zero across all 4 × 50 iterations.
    EXPECT_EQ(failures.load(), 0);
}
