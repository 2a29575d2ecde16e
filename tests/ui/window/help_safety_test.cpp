// What a damaged or hostile help package or document can do: nothing but be refused. A cut
// package, a crafted index, a pipe in the package's place, documents that reach for files
// of the computer, and documents beyond the size a help page may have.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTextDocument>

#include "controls/control_id.h"
#include "pages/templates/program_templates.h"
#include "skin/help_package_check.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support_qt/window_fixture.h"
#include "window/help_pane.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

QByteArray ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

std::string Check(const QByteArray& bytes) {
    return CheckHelpPackage(reinterpret_cast<const uint8_t*>(bytes.constData()),
                            static_cast<size_t>(bytes.size()));
}

// A package of our own made with the resource compiler, from name → content.
std::string MakePackage(const test::TempDir& dir, const std::string& name,
                        const std::vector<std::pair<QString, QByteArray>>& files) {
    QString qrc = "<RCC><qresource prefix=\"/\">";
    for (const auto& [file, content] : files) {
        WriteAll(dir.file(file.toStdString()), content);
        qrc += "<file>" + file + "</file>";
    }
    qrc += "</qresource></RCC>";
    WriteAll(dir.file(name + ".qrc"), qrc.toUtf8());
    const std::string out = dir.file(name);
    QProcess rcc;
    rcc.start(KESTRONE_RCC, {"--binary", "--no-compress", "--output", QString::fromStdString(out),
                             QString::fromStdString(dir.file(name + ".qrc"))});
    EXPECT_TRUE(rcc.waitForFinished(30000));
    EXPECT_EQ(rcc.exitCode(), 0) << rcc.readAllStandardError().toStdString();
    return out;
}

TEST(HelpPackageCheck, TheStockPackagesPassAndEveryCutOfThemIsRefused) {
    test::TempDir dir;
    for (const char* file : {"KSTHLPENU.rcc", "KSTHLPDEU.rcc"}) {
        const QByteArray stock = ReadAll(test::ProgramPath(file));
        ASSERT_FALSE(stock.isEmpty()) << file;
        EXPECT_EQ(Check(stock), "") << file;
        // Every byte of the header and index, and 64 cuts through the rest.
        std::vector<qsizetype> cuts;
        for (qsizetype n = 0; n < 64; ++n) cuts.push_back(n);
        for (qsizetype k = 1; k < 64; ++k) cuts.push_back(stock.size() * k / 64);
        for (qsizetype n = stock.size() - 600; n < stock.size(); ++n) cuts.push_back(n);
        for (qsizetype cut : cuts) {
            const QByteArray part = stock.left(cut);
            EXPECT_NE(Check(part), "") << file << " cut at " << cut;
        }
        // Through the loader, as the window opens it: refused, not a crash at first lookup.
        for (qsizetype cut : {qsizetype(16), stock.size() / 2, stock.size() - 1}) {
            const std::string cutFile = dir.file("cut-" + std::to_string(cut) + ".rcc");
            WriteAll(cutFile, stock.left(cut));
            EXPECT_TRUE(HelpPackages::Root(QString::fromStdString(cutFile)).isEmpty()) << cut;
            EXPECT_FALSE(
                ResolveHelpAddress("res://" + QString::fromStdString(cutFile) + "/GENERAL.HTM")
                    .isValid());
        }
    }
}

TEST(HelpPackageCheck, ACraftedIndexIsRefused) {
    const QByteArray stock = ReadAll(test::ProgramPath("KSTHLPENU.rcc"));
    ASSERT_GE(stock.size(), 100);
    auto be32 = [](const QByteArray& b, int at) {
        return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
               uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
    };
    auto put32 = [](QByteArray& b, qsizetype at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
    };
    const uint32_t tree = be32(stock, 8);
    const qsizetype root = tree, firstFile = tree + 22;
    // The first file's name, rewritten in place (all stock names are longer than these).
    auto setName = [&](QByteArray& b, std::u16string_view name) {
        const qsizetype at = be32(b, 16) + be32(b, firstFile);
        b[at] = 0, b[at + 1] = char(name.size());
        for (size_t i = 0; i < name.size(); ++i)
            b[at + 6 + 2 * qsizetype(i)] = 0, b[at + 7 + 2 * qsizetype(i)] = char(name[i]);
    };
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    };
    const Case cases[] = {
        {"magic", [](QByteArray& b) { b[0] = 'x'; }},
        {"version", [&](QByteArray& b) { put32(b, 4, 9); }},
        {"tree offset past the end", [&](QByteArray& b) { put32(b, 8, 0x7fffffff); }},
        {"root's children point back at it", [&](QByteArray& b) { put32(b, root + 10, 0); }},
        {"a huge child count", [&](QByteArray& b) { put32(b, root + 6, 0x00ffffff); }},
        {"a data offset past the end",
         [&](QByteArray& b) { put32(b, firstFile + 10, 0x7ffffff0); }},
        {"a zlib entry, whose declared size binds nothing",
         [&](QByteArray& b) { b[firstFile + 5] = char(b[firstFile + 5] | 1); }},
        {"a name longer than a file name may be",
         [&](QByteArray& b) {
             const qsizetype at = be32(b, 16) + be32(b, firstFile);
             b[at] = char(0x01), b[at + 1] = char(0x2c);  // 300 characters
         }},
        // Names that lead back to their own folder: the reader's walk never ends.
        {"an empty name", [&](QByteArray& b) { setName(b, u""); }},
        {"a slash for a name", [&](QByteArray& b) { setName(b, u"/"); }},
        {"a name with a slash in it", [&](QByteArray& b) { setName(b, u"x/.."); }},
        {"a dot for a name", [&](QByteArray& b) { setName(b, u"."); }},
        {"two dots for a name", [&](QByteArray& b) { setName(b, u".."); }},
        {"a name offset past the end", [&](QByteArray& b) { put32(b, firstFile, 0x7ffffff0); }},
        {"a document claiming 2 GB", [&](QByteArray& b) { put32(b, be32(b, 12), 0x7fffffff); }},
    };
    for (const Case& c : cases) {
        QByteArray bytes = stock;
        c.damage(bytes);
        EXPECT_NE(Check(bytes), "") << c.name;
    }
}

TEST(HelpPackageCheck, APipeInThePackagesPlaceIsRefusedWithoutWaiting) {
    test::TempDir dir;
    const std::string fifo = dir.file("KSTHLPENU.rcc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading would wait for a writer for ever.
    EXPECT_TRUE(HelpPackages::Root(QString::fromStdString(fifo)).isEmpty());
}

TEST(HelpPackageCheck, ADocumentBeyondTheLimitRefusesThePackage) {
    test::TempDir dir;
    const QByteArray big(HelpPackageLimits{}.maxEntry + 1, 'x');
    const std::string package = MakePackage(dir, "big.rcc", {{"A.HTM", big}});
    EXPECT_EQ(Check(ReadAll(package)), "a document larger than allowed");
    EXPECT_TRUE(HelpPackages::Root(QString::fromStdString(package)).isEmpty());
    const std::string small = MakePackage(dir, "small.rcc", {{"A.HTM", "<p>fine</p>"}});
    EXPECT_FALSE(HelpPackages::Root(QString::fromStdString(small)).isEmpty());
}

class Pane : public CHtmlCtrl {
public:
    Pane() : CHtmlCtrl(nullptr) {}
    using CHtmlCtrl::loadResource;
};

// Pictures and style sheets go through the same check as links: only from inside the help
// package. A document naming /dev/zero or a file of the computer gets nothing.
TEST(HelpDocument, PicturesAndStyleSheetsComeOnlyFromThePackage) {
    test::TempDir dir;
    WriteAll(dir.file("secret.css"), "p { color: red }");
    const QByteArray doc =
        "<html><head><link rel=\"stylesheet\" href=\"help.css\">"
        "<link rel=\"stylesheet\" href=\"file://" +
        QByteArray(dir.file("secret.css").c_str()) +
        "\"></head><body><img src=\"file:///dev/zero\"><img src=\"/dev/zero\">"
        "<img src=\"../../../../dev/zero\"><p>text</p></body></html>";
    const std::string package =
        MakePackage(dir, "hostile.rcc", {{"A.HTM", doc}, {"help.css", "p { color: green }"}});
    Pane pane;
    pane.Navigate("res://" + QString::fromStdString(package) + "/A.HTM");
    ASSERT_TRUE(pane.toPlainText().contains("text")) << pane.toPlainText().toStdString();
    const QUrl source = pane.source();
    struct Case {
        int type;
        const char* url;
        bool loads;
    };
    const std::string secret = "file://" + dir.file("secret.css");
    const Case cases[] = {
        {QTextDocument::StyleSheetResource, "help.css", true},
        {QTextDocument::StyleSheetResource, secret.c_str(), false},
        {QTextDocument::ImageResource, "file:///dev/zero", false},
        {QTextDocument::ImageResource, "/dev/zero", false},
        {QTextDocument::ImageResource, "../../../../dev/zero", false},
        {QTextDocument::ImageResource, "qrc:/kestrone/icons/132.png", false},
        {QTextDocument::HtmlResource, "file:///etc/passwd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pane.loadResource(c.type, QUrl(c.url)).isValid(), c.loads) << c.url;
}

// A package that passes the check but lacks a page's template costs that page alone, when it
// is first opened: one message naming the package, and the window goes on with the rest.
TEST(HelpPackageCheck, APackageWithoutAPagesTemplateCostsThatPageAtItsFirstOpening) {
    test::WindowMachine w;
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("templates"));
    QFile preferences(ProgramTemplatePath(page::kPreferences));
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    const std::string made =
        MakePackage(dir, "partial.rcc", {{"templates/131.rc", preferences.readAll()}});
    const std::string package = w.machine.program.path() + "/KSTHLPENU.rcc";
    WriteAll(package, ReadAll(made));
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    const auto& shown = w.machine.messages.shown;
    EXPECT_TRUE(shown.empty());

    v->OnSkinCommand(skin_cmd::kNormalSetting);
    v->FinishSlide();
    ASSERT_NE(v->VisiblePage(), nullptr);
    EXPECT_NE(FindControlWidget(v->VisiblePage(), 1), nullptr);
    EXPECT_TRUE(shown.empty());

    for (int opening = 0; opening < 2; ++opening) {
        v->OnSkinCommand(skin_cmd::kTempItem);
        v->FinishSlide();
        EXPECT_EQ(v->VisiblePage(), v->BuiltPage(page::kTempWarning)) << opening;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Kestrone");
    EXPECT_EQ(shown[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(
        shown[0].text.rfind("A page of the help package " + package + " cannot be built:\n", 0), 0u)
        << shown[0].text;
    EXPECT_EQ(FindControlWidget(v->BuiltPage(page::kTempWarning), 1), nullptr);

    w.machine.clock.Advance(1000);
    v->OnUpdateTimer(1);
    EXPECT_FALSE(v->LastUpdate().status.empty());
}

// A page whose template could not be read is built again at its next opening, so a package
// mended meanwhile gives it its controls (and says nothing more); Escape on the empty page
// closes the doors with it, as it does where the doors are open over no page.
TEST(HelpPackageCheck, APageThatFailedIsBuiltAgainOnceThePackageIsMended) {
    const QByteArray stock = ReadAll(test::ProgramPath("KSTHLPENU.rcc"));
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("templates"));
    QFile preferences(ProgramTemplatePath(page::kPreferences));
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    const QByteArray partial =
        ReadAll(MakePackage(dir, "partial.rcc", {{"templates/131.rc", preferences.readAll()}}));
    const struct {
        const char* what;
        QByteArray before, after;  // the package at the start, and at the first opening
    } cases[] = {
        {"without the page's template", partial, partial},
        {"cut short after the start", stock, stock.left(stock.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WindowMachine w;
        const std::string package = w.machine.program.path() + "/KSTHLPENU.rcc";
        WriteAll(package, c.before);
        ASSERT_TRUE(w.StartWindow());
        WriteAll(package, c.after);
        CKestroneView* v = w.frame->View();
        v->OnSkinCommand(skin_cmd::kTempItem);
        v->FinishSlide();
        ASSERT_NE(v->VisiblePage(), nullptr);
        EXPECT_EQ(FindControlWidget(v->VisiblePage(), 1), nullptr);
        QTest::keyClick(v->VisiblePage(), Qt::Key_Escape);
        v->FinishSlide();
        EXPECT_EQ(v->VisiblePage(), nullptr);
        EXPECT_FALSE(v->DoorsOpen());

        WriteAll(package, stock);
        v->OnSkinCommand(skin_cmd::kTempItem);
        v->FinishSlide();
        ASSERT_NE(v->VisiblePage(), nullptr);
        EXPECT_NE(FindControlWidget(v->VisiblePage(), 1), nullptr);
        EXPECT_EQ(w.machine.messages.shown.size(), 1u);

        v->VisiblePage()->hide();
        QTest::keyClick(v, Qt::Key_Escape);
        v->FinishSlide();
        EXPECT_FALSE(v->DoorsOpen());
    }
}

// A pipe in the place of the background, the doors' picture or the page picture is refused,
// not waited on: the window starts without that picture.
TEST(SkinPictures, APipeInAPicturesPlaceIsNotWaitedOn) {
    test::WindowMachine w;
    for (const char* name : {"bg.bmp", "door.bmp", "page.bmp"}) {
        const std::string path = w.skinFolder + "/" + name;
        std::filesystem::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << name;
    }
    ASSERT_TRUE(w.StartWindow());
    EXPECT_TRUE(w.frame->View()->Background().isNull());
}

}  // namespace
}  // namespace kestrone
