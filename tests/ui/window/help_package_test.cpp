// The built help packages: what each holds, the links of its documents, and that every
// language carries the same page templates.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QResource>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Maps the built help packages into Qt's resource tree once for the whole suite, then reads their
// entries back by path and checks them. The two lists here are the expected content, and the tests
// walk them for the English and the German package, while the fallback package is only compared
// with the English one. Entry turns a package and a name into a resource path, and Read fetches
// the bytes behind it. The tests change nothing in the packages, so they can run in any order
// after the suite's setup.
const QStringList kDocuments = {"GENERAL.HTM",  "QUESTION.HTM",      "ABOUT.HTM",
                                "MONITORSETTING.HTM", "SMARTFAN.HTM", "OVERCLOCK.HTM",
                                "VDDQSETTING.HTM", "NVVDDWARNING.HTM", "TEMPSETTING.HTM"};
// Each name serves twice: as the file name before ".rc" and as the number the dialog inside must
// declare.
const QStringList kTemplates = {"131", "135", "136", "137", "138", "139",
                                "140", "141", "142", "143", "144"};

// Package file name in the program folder, and where the test maps it.
struct Package {
    const char* file;
    const char* root;
};
const Package kEnglish{"KSTHLPENU.rcc", "/help/ENU"};
const Package kGerman{"KSTHLPDEU.rcc", "/help/DEU"};
const Package kFallback{"KSTHLP.rcc", "/help/fallback"};
const Package kLanguages[] = {kEnglish, kGerman};

// The leading colon sends the path to Qt's resource system: kEnglish with "ABOUT.HTM" gives
// ":/help/ENU/ABOUT.HTM", and an empty name gives the package's root folder.
QString Entry(const Package& p, const QString& name) {
    return ":" + QString(p.root) + "/" + name;
}

// A missing entry and an empty one both read as no bytes, so two missing entries compare equal.
// Tests that compare packages rely on the non-empty checks made for documents in the first test
// and for templates in the byte comparison.
QByteArray Read(const Package& p, const QString& name) {
    QFile f(Entry(p, name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

class HelpPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const Package& p : {kEnglish, kGerman, kFallback}) {
            const QString file = QString(KESTRONE_PROGRAM_DIR) + "/" + p.file;
            // Each package gets a root of its own, because they hold entries with the same names.
            ASSERT_TRUE(QResource::registerResource(file, p.root)) << file.toStdString();
        }
    }
    // Qt keeps a registered package until it is given back, even at exit.
    static void TearDownTestSuite() {
        // Qt finds the registration by file and root together, so both must be the same as in the
        // setup.
        for (const Package& p : {kEnglish, kGerman, kFallback})
            QResource::unregisterResource(QString(KESTRONE_PROGRAM_DIR) + "/" + p.file, p.root);
    }
};

TEST_F(HelpPackageTest, HoldsExactlyTheDocumentsAtTheRootAndTheTemplatesBelow) {
    QStringList templateFiles;
    for (const QString& n : kTemplates) templateFiles << n + ".rc";
    for (const Package& p : kLanguages) {
        SCOPED_TRACE(p.file);
        // The style sheet is added here and not in kDocuments, whose entries must each contain the
        // closing link.
        EXPECT_EQ(Sorted(QDir(Entry(p, "")).entryList(QDir::Files)), Sorted(kDocuments + QStringList{"help.css"}));
        EXPECT_EQ(QDir(Entry(p, "")).entryList(QDir::Dirs), QStringList{"templates"});
        EXPECT_EQ(Sorted(QDir(Entry(p, "templates")).entryList(QDir::Files)),
                  Sorted(templateFiles));
        for (const QString& name : kDocuments) EXPECT_FALSE(Read(p, name).isEmpty()) << name.toStdString();
    }
}

TEST_F(HelpPackageTest, EachTemplateDeclaresItsOwnNumberAsAChildDialog) {
    for (const Package& p : kLanguages) {
        for (const QString& n : kTemplates) {
            const QString text = QString::fromLatin1(Read(p, "templates/" + n + ".rc"));
            SCOPED_TRACE(std::string(p.file) + " " + n.toStdString());
            // The number must begin a line, so 131 is not found inside "1131 DIALOGEX "; the ^
            // covers a first line, which has no line break before it.
            EXPECT_TRUE(text.contains(QRegularExpression("(^|\\n)" + n + " DIALOGEX ")));
            EXPECT_TRUE(text.contains(QRegularExpression("\\nSTYLE DS_SETFONT \\| DS_CONTROL \\| WS_CHILD\\n")));
            EXPECT_FALSE(text.contains("WS_VISIBLE |")) << "pages start hidden";
        }
    }
}

TEST_F(HelpPackageTest, TemplatesAreTheSameBytesInEveryLanguage) {
    for (const QString& n : kTemplates) {
        const QByteArray english = Read(kEnglish, "templates/" + n + ".rc");
        // Without this, a template missing from both packages would pass as equal.
        EXPECT_FALSE(english.isEmpty()) << n.toStdString();
        EXPECT_EQ(Read(kGerman, "templates/" + n + ".rc"), english) << n.toStdString();
    }
}

TEST_F(HelpPackageTest, FallbackCarriesTheEnglishContent) {
    for (const QString& name : kDocuments) EXPECT_EQ(Read(kFallback, name), Read(kEnglish, name));
    for (const QString& n : kTemplates)
        EXPECT_EQ(Read(kFallback, "templates/" + n + ".rc"), Read(kEnglish, "templates/" + n + ".rc"));
}

TEST_F(HelpPackageTest, EveryDocumentHasTheLinkThatClosesThePane) {
    const QRegularExpression close("href\\s*=\\s*\"app::ok\"",
                                   QRegularExpression::CaseInsensitiveOption);
    for (const Package& p : kLanguages)
        for (const QString& name : kDocuments)
            EXPECT_TRUE(QString::fromUtf8(Read(p, name)).contains(close))
                << p.file << " " << name.toStdString();
}

// Relative links name a document of the same package; a fragment names an anchor there.
TEST_F(HelpPackageTest, RelativeLinksPointAtDocumentsThatExist) {
    const QRegularExpression href("href\\s*=\\s*\"([^\"]*)\"", QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    for (const Package& p : kLanguages) {
        for (const QString& name : kDocuments) {
            const QString text = QString::fromUtf8(Read(p, name));
            for (auto m = href.globalMatch(text); m.hasNext();) {
                const QString link = m.next().captured(1);
                if (link.contains(scheme)) continue;  // app::ok, web addresses
                // "#top" names no file and so points into the document itself; "ABOUT.HTM#fan"
                // splits into the document and the anchor "fan".
                const QString target = link.section('#', 0, 0).isEmpty() ? name : link.section('#', 0, 0);
                const QString anchor = link.section('#', 1);
                SCOPED_TRACE(std::string(p.file) + " " + name.toStdString() + " -> " + link.toStdString());
                ASSERT_TRUE(kDocuments.contains(target) || target == "help.css");
                ASSERT_TRUE(QFile::exists(Entry(p, target)));
                if (!anchor.isEmpty()) {
                    // The anchor must be in a name attribute, spelled in the same letter case and
                    // in double quotes.
                    EXPECT_TRUE(QString::fromUtf8(Read(p, target)).contains("name=\"" + anchor + "\""));
                }
            }
        }
    }
}

// The pane is small: no text below 11 pixels.
TEST_F(HelpPackageTest, NoDocumentSetsTextSmallerThanElevenPixels) {
    const QRegularExpression size("font-size\\s*:\\s*(\\d+)px");
    for (const Package& p : kLanguages)
        for (const QString& name : kDocuments + QStringList{"help.css"})
            for (auto m = size.globalMatch(QString::fromUtf8(Read(p, name))); m.hasNext();)
                EXPECT_GE(m.next().captured(1).toInt(), 11) << p.file << " " << name.toStdString();
}

}  // namespace
