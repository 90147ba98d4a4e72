// Loading files from outside: external entities and entity bombs are refused without any
// outside file being opened, malformed input gives a clear error.

#include "xml/bindings/generated/ListForRating_v04.h"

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
    explicit OpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK)),
          m_watch(inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS))
    {
    }
    ~OpenWatch() { close(m_fd); }
    bool Valid() const { return m_fd >= 0 && m_watch >= 0; }
    bool Touched() const
    {
        char buffer[4096];
        return read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
    int m_watch;
};

struct RefusedCase {
    const char* name;
    QByteArray document;  // %SECRET% stands for the secret file's URL
};

}  // namespace

TEST(SafeLoad, OutsideResourcesAreRefusedWithoutOpeningThem)
{
    TestDir dir;
    const QString secret = dir.file("secret.txt");
    WriteBytes(secret, "<!ENTITY inner \"x\">TOP SECRET");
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
        WriteBytes(path, QByteArray(c.document).replace("%SECRET%", url));
        OpenWatch watch(secret);
        ASSERT_TRUE(watch.Valid());
        try {
            LoadListForRating(path);
            ADD_FAILURE() << "loaded";
        } catch (const EXMLDocError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("not allowed")) << e.what();
        }
        EXPECT_FALSE(watch.Touched());
    }
}

TEST(SafeLoad, ExternalDtdIsNeitherLoadedNorNeeded)
{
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
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE ListForRating [<!ENTITY a0 \"0123456789\">";
    for (int i = 1; i <= 10; ++i)
        bomb += "<!ENTITY a" + QByteArray::number(i) + " \"" + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    bomb += "]><ListForRating><ListInfo><Region>&a10;</Region></ListInfo></ListForRating>";
    TestDir dir;
    const QString path = dir.file("bomb.xml");
    WriteBytes(path, bomb);
    try {
        LoadListForRating(path);
        ADD_FAILURE() << "loaded";
    } catch (const EXMLDocError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("entity reference loop")) << e.what();
    }
}

TEST(SafeLoad, InternalEntitiesWithinTheDefaultsAreKeptAsReferences)
{
    TestDir dir;
    const QString path = dir.file("list.xml");
    WriteBytes(path, "<!DOCTYPE ListForRating [<!ENTITY r \"23\">]><ListForRating><ListInfo><Region>&r;</Region>"
                     "</ListInfo></ListForRating>");
    auto root = LoadListForRating(path);
    // Not substituted: the Region element holds an entity reference, not a text node.
    EXPECT_THROW(root->Get_ListInfo()->Get_Region(), EXMLDocError);
}

TEST(SafeLoad, UnreadableOrMalformedFilesRaiseClearErrors)
{
    TestDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"unclosed element", "<ListForRating>\n<ListInfo>\n</ListForRating>", "line 3"},
        {"not XML", "Ground_Rating;23;", "line 1"},
        {"empty file", "", "not a readable XML document"},
        {"undeclared encoding", "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><ListForRating/>",
         "not a readable XML document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("bad.xml");
        WriteBytes(path, c.bytes);
        try {
            LoadListForRating(path);
            ADD_FAILURE() << "loaded";
        } catch (const EXMLDocError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(c.expected)) << e.what();
            EXPECT_TRUE(message.contains(path)) << e.what();
        }
    }
    EXPECT_THROW(LoadListForRating(dir.file("missing.xml")), EXMLDocError);
}

TEST(SafeLoad, WorkersLoadAndBuildDocumentsSideBySide)
{
    // Each export or load worker owns its documents; parsing state and error reporting are
    // per thread, so refusals on one thread do not leak into another's loads.
    TestDir dir;
    const QString good = dir.file("good.xml");
    const QString bad = dir.file("bad.xml");
    WriteBytes(good, "<ListForRating Version=\"04\"><ListInfo><Region>23</Region></ListInfo></ListForRating>");
    WriteBytes(bad, "<!DOCTYPE ListForRating [<!ENTITY x SYSTEM \"good.xml\">]><ListForRating>&x;</ListForRating>");
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                try {
                    LoadListForRating(bad);
                    ++failures;
                } catch (const EXMLDocError&) {
                }
                auto list = LoadListForRating(good);
                if (list->Get_ListInfo()->Get_Region() != "23")
                    ++failures;
                auto parcels = list->Get_Objects()->Get_Parcels();
                for (int p = 0; p <= w; ++p)
                    parcels->Add()->Set_CadastralNumber(QString::number(p));
                if (parcels->Count() != w + 1 || list->XMLLength() != list->XML().size())
                    ++failures;
            }
        });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
