// SPDX-License-Identifier: MIT
#include "clientfixture.h"

#include "client/clienthelpers.h"
#include "client/templatefile.h"
#include "client/templatestab.h"
#include "client/tplform.h"

#include "protocol/fileinforecord.h"
#include "protocol/localconfig.h"
#include "protocol/templatecatalog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

namespace client {
namespace {

using protocol::LocalConfig;
using protocol::TemplateCatalog;
using protocol::TemplateEntry;
namespace request = protocol::request;
using testing::ClientTest;

// Entries are stored under numbers from 1, because the pre-increment turns the starting 0 into 1
// for the first. The count is a field of its own, so it is set from the same list to keep the two
// in step.
TemplateCatalog catalogOf(const std::vector<TemplateEntry>& entries, const std::string& page = "INDEX.HTM")
{
    TemplateCatalog c;
    c.set(TemplateCatalog::PageFileName, page);
    std::size_t i = 0;
    for (const auto& e : entries)
        c.setEntry(++i, e);
    c.set(TemplateCatalog::TemplateCount, static_cast<std::int16_t>(entries.size()));
    return c;
}

// Each entry gives its question count, picture count, name and title, in that order. FAMILY, for
// instance, asks 5 questions and has 1 picture.
const TemplateCatalog three = catalogOf({{2, 0, "PERSONAL", "Personal home page"},
                                         {5, 1, "FAMILY", "Family page with a photo"},
                                         {12, 0, "CLUB", "Club page"}});

// Fixed values, the time included, so that a page made from them is the same on every run and can
// be compared byte by byte.
PageFacts facts()
{
    PageFacts f;
    f.userId = QStringLiteral("ANN");
    f.email = QStringLiteral("ann@example.com");
    // The host name already carries the user's folder after a backslash, so the link made for
    // _HOME_ only has to add the page name.
    f.hostName = QStringLiteral("www.example.com\\ANN");
    f.pageFileName = QStringLiteral("INDEX.HTM");
    f.now = QDateTime(QDate(2026, 12, 22), QTime(9, 5, 7));
    return f;
}

TEST(TemplateData, TheListShowsNameTitleAndQuestionsOfEachEntry)
{
    EXPECT_EQ(templateListLines(three),
              (QStringList{QStringLiteral("PERSONAL\tPersonal home page\t2 Questions"),
                           QStringLiteral("FAMILY\tFamily page with a photo\t5 Questions"),
                           QStringLiteral("CLUB\tClub page\t12 Questions")}));
    EXPECT_EQ(findTemplate(three, QStringLiteral("FAMILY"))->pictureCount, 1);
    // Names are compared with their case. The result tests false when no entry has the name, so a
    // caller must check it before reading through it.
    EXPECT_FALSE(findTemplate(three, QStringLiteral("family")));
}

TEST(TemplateData, QuestionLinesGivePlaceholdersAndQuestions)
{
    // One file holds the odd forms: a header in mixed case with text after it, blanks around a
    // name, a line without "=", and a line with two.
    const QByteArray file = "intro\r\n[Questions] of the page\r\n NAME =What is your name?\r\nCITY\nX=a=b\n[html]\n";
    const TemplateQuestions q = readQuestions(file, 5);
    // The count of 5 is kept to even past the section's end: the fourth name comes from the line
    // "[html]", and the fifth, with no line left, is just the two underscores.
    EXPECT_EQ(q.placeholders, (QStringList{"_NAME_", "_CITY_", "_X_", "_[html]_", "__"}));
    // The question is the text between the first and the second "=", so "X=a=b" asks "a". CITY has
    // no "=" and gets an empty question.
    EXPECT_EQ(q.questions, (QStringList{"What is your name?", "", "a", "", ""}));
    EXPECT_TRUE(readQuestions("no section\n", 2).questions == (QStringList{"", ""}))
        << "without [questions] every question is empty";
}

TEST(TemplateData, ThePageStartsAfterHtmlInAnyCaseAndEndsInCrLf)
{
    const QByteArray file = "[questions]\nNAME=Name?\n[HTML]\r\n<p>_NAME_ and _NAME_</p>\nlast";
    // Bare line feeds become CR LF, the unfinished line "last" gets its own, and one empty line
    // closes the page. Both uses of _NAME_ on the line are filled.
    EXPECT_EQ(makePage(file, {"_NAME_"}, {"Ann"}, facts()), QByteArray("<p>Ann and Ann</p>\r\nlast\r\n\r\n"));
    EXPECT_EQ(makePage("[questions]\nNAME=Name?\n<p>_NAME_</p>\n", {"_NAME_"}, {"Ann"}, facts()), QByteArray("\r\n"))
        << "without [html] the page is only the final empty line";
}

TEST(TemplateData, FixedPlaceholdersAndAnAnswerHoldingOne)
{
    const PageFacts f = facts();
    const QStringList ph{"_ABOUT_"};
    EXPECT_EQ(fillLine(QStringLiteral("I am _ABOUT_"), ph, {"_USERID_ here"}, f), QStringLiteral("I am ANN here"));
    EXPECT_EQ(fillLine(QStringLiteral("_EMAIL_"), ph, {""}, f),
              QStringLiteral("<A HREF=\"mailto:ann@example.com\"><img src=\"/TEMPLATE/EMAIL.GIF\" border=0 "
                             "alt=\"Icon\"></A>"));
    // The brackets around the placeholder make the blank after the closing tag visible, which
    // belongs to the replacement.
    EXPECT_EQ(fillLine(QStringLiteral("[_HOME_]"), ph, {""}, f),
              QStringLiteral("[<A HREF=http://www.example.com\\ANN\\INDEX.HTM>Home!</A> ]"));
    // The expected date comes from the same default locale, so the test holds whatever language
    // the machine is set to.
    EXPECT_EQ(fillLine(QStringLiteral("_TIMEDATE_"), ph, {""}, f),
              QLocale().toString(QDate(2026, 12, 22), QLocale::LongFormat) + u' ' + longTimeText(QTime(9, 5, 7)));
    EXPECT_EQ(fillLine(QStringLiteral("_userid_ _Home_"), ph, {""}, f), QStringLiteral("_userid_ _Home_"))
        << "placeholders are matched in their case";
}

TEST(TemplateData, TemplateBytesAreNotDecodedAsUtf8AndAnswersTakeTheDeclaredCharset)
{
    // One template per row. The head stands after [html], so the line that declares the charset is
    // itself page text and must come out again.
    struct Case {
        const char* why;
        QByteArray head;   // what stands before the page line
        QString answer;
        QByteArray line;   // the page line made of "Caf\xE9 _NAME_"
    };
    // E9 followed by a blank is not valid UTF-8, so decoding the template as UTF-8 would lose this
    // byte.
    const QByteArray cafe = "Caf\xE9 _NAME_";
    // The expected references are the decimal code points: U+20AC is 8364, U+65E5 is 26085 and
    // U+00EB is 235. The euro sign has a byte in windows-1252, 80, but none in ISO-8859-1, so the
    // same character is written in two ways.
    const Case cases[] = {
        {"no charset: the template's bytes stay, the answer is UTF-8", "", QStringLiteral("Zo\u00EB"),
         "Caf\xE9 Zo\xC3\xAB"},
        {"meta charset", "<meta charset=\"ISO-8859-1\">\n", QStringLiteral("Zo\u00EB"), "Caf\xE9 Zo\xEB"},
        {"http-equiv Content-Type", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\n",
         QStringLiteral("Zo\u00EB \u20AC"), "Caf\xE9 Zo\xEB \x80"},
        {"a character the charset lacks is a character reference", "<meta charset=iso-8859-1>\n",
         QStringLiteral("\u20AC \u65E5"), "Caf\xE9 &#8364; &#26085;"},
        {"a charset we cannot write: ASCII and references", "<meta charset=\"x-unheard-of\">\n",
         QStringLiteral("a\u00EB"), "Caf\xE9 a&#235;"},
    };
    for (const Case& c : cases) {
        const QByteArray file = "[questions]\nNAME=Name?\n[html]\n" + c.head + cafe + "\n";
        const QByteArray page = makePage(file, {"_NAME_"}, {c.answer}, facts());
        // The head is copied first because replace() changes the array it is called on. Its line
        // ends turn into CR LF like those of other page lines.
        EXPECT_EQ(page, QByteArray(c.head).replace("\n", "\r\n") + c.line + "\r\n\r\n") << c.why;
        // These three bytes are U+FFFD in UTF-8, the mark a decoder leaves where it could not read
        // the input.
        EXPECT_FALSE(page.contains("\xEF\xBF\xBD")) << c.why;
    }
}

TEST(TemplateData, QuestionsOfALatinOneTemplateShowTheirLetters)
{
    const QByteArray question = "[questions]\nCITY=O\xF9 habitez-vous?\n[html]\n";
    // The charset is declared below [html], yet it governs the questions above it, so the whole
    // file has to be searched before a question is decoded.
    EXPECT_EQ(readQuestions(question + "<meta charset=iso-8859-1>\n", 1).questions,
              QStringList{QStringLiteral("O\u00F9 habitez-vous?")});
    EXPECT_EQ(readQuestions(question, 1).questions, QStringList{QStringLiteral("O\u00F9 habitez-vous?")})
        << "bytes that are no UTF-8 read as Latin-1";
    // C3 B9 is valid UTF-8 and must read as the one letter U+00F9. Taking Latin-1 without trying
    // UTF-8 would show two letters here.
    EXPECT_EQ(readQuestions("[questions]\nCITY=O\xC3\xB9?\n", 1).questions, QStringList{QStringLiteral("O\u00F9?")});
}

// Opens the question window alone, on a template written to a temporary directory. The windows are
// locals of the tests, so they are gone before the directory and the dialog kit they were given.
class TPLFormTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running without a directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The file is closed when the function returns, so the window finds it complete. Each call
    // replaces the template of the call before. The check is an EXPECT because an ASSERT cannot
    // stand in a function that returns a value.
    QString write(const QByteArray& body)
    {
        const QString path = dir.filePath(QStringLiteral("TEMPLATE.TPL"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return path;
    }
    // The count is passed apart from the body, so a test can make the catalog's number differ from
    // the questions in the file.
    std::unique_ptr<TPLForm> open(const QByteArray& body, int count)
    {
        return std::make_unique<TPLForm>(kit, write(body), count, facts(), dir.filePath(QStringLiteral("TEMPLATE.HTM")));
    }
    // Boxes are found by object name at any depth, in child order, and the tests rely on that
    // being the order of the questions.
    static std::vector<QLineEdit*> answers(TPLForm& form)
    {
        std::vector<QLineEdit*> out;
        for (auto* box : form.findChildren<QLineEdit*>(QStringLiteral("fldans")))
            out.push_back(box);
        return out;
    }
    QTemporaryDir dir;
    host::testing::ScriptedDialogKit kit;
};

TEST_F(TPLFormTest, TheListedCountDecidesHowManyQuestionsAreAsked)
{
    // Five questions stand in the file but three are listed. D and E must be passed over on the
    // way to [html], neither asked nor copied into the page.
    const auto form = open("[questions]\nA=One\nB=Two\nC=Three\nD=Four\nE=Five\n[html]\n_A_ _D_\n", 3);
    const auto labels = form->findChildren<QLabel*>(QStringLiteral("fldques"));
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[2]->text(), QStringLiteral("Three"));
    ASSERT_EQ(answers(*form).size(), 3u);
    answers(*form)[0]->setText(QStringLiteral("x"));
    form->findChild<QPushButton*>(QStringLiteral("savbut"))->click();
    ASSERT_TRUE(form->templateSaved());
    QFile page(dir.filePath(QStringLiteral("TEMPLATE.HTM")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // _D_ stays as it is, because only the first three names became placeholders.
    EXPECT_EQ(page.readAll(), QByteArray("x _D_\r\n\r\n")) << "lines after the listed count are not page text";
}

TEST_F(TPLFormTest, SaveIsEnabledOnlyWhileAnAnswerIsNotEmpty)
{
    const auto form = open("[questions]\nA=One\nB=Two\n[html]\n", 2);
    auto* save = form->findChild<QPushButton*>(QStringLiteral("savbut"));
    EXPECT_FALSE(save->isEnabled());
    // One answer is enough, and it need not be the first.
    answers(*form)[1]->setText(QStringLiteral("b"));
    EXPECT_TRUE(save->isEnabled());
    answers(*form)[1]->clear();
    EXPECT_FALSE(save->isEnabled());
    // A click on a disabled button does nothing in Qt, so this proves that saving cannot be
    // reached that way.
    save->click();
    EXPECT_FALSE(form->templateSaved());
    // Without questions there is no answer to fill, so the button stays disabled.
    EXPECT_FALSE(open("[questions]\n[html]\n", 0)->findChild<QPushButton*>(QStringLiteral("savbut"))->isEnabled());
}

TEST_F(TPLFormTest, CancelAsksAndNoKeepsTheWindow)
{
    const auto form = open("[questions]\nA=One\n[html]\n", 1);
    form->show();
    const QString question = QStringLiteral("Are you sure you want to quit without saving?");
    // The reply has to be queued before the click, since the prompt comes up and is answered
    // within it.
    kit.expectMessage(question, host::MsgResult::No);
    form->findChild<QPushButton*>(QStringLiteral("cancbut"))->click();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(kit.prompts().size(), 1u);
    // The second button, No, is the default, so pressing Enter by habit keeps the answers.
    EXPECT_EQ(kit.prompts()[0].style, host::MsgStyle::YesNo + host::MsgStyle::Question + host::MsgStyle::DefaultButton2);
    kit.expectMessage(question, host::MsgResult::Yes);
    form->findChild<QPushButton*>(QStringLiteral("cancbut"))->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->templateSaved());
    // The page is written on saving only, so leaving with Yes creates no file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("TEMPLATE.HTM"))));
}

TEST_F(TPLFormTest, ManyQuestionsScrollAndTheFocusedOneIsBroughtIntoView)
{
    QByteArray body = "[questions]\n";
    for (int i = 0; i < 20; ++i)
        body += "Q" + QByteArray::number(i) + "=Question number " + QByteArray::number(i) + "\n";
    const auto form = open(body + "[html]\n", 20);
    form->show();
    auto* scroller = form->findChild<QScrollBar*>(QStringLiteral("scroller"));
    auto* view = form->findChild<QWidget*>(QStringLiteral("vppict"));
    ASSERT_TRUE(scroller->isVisible());
    EXPECT_EQ(scroller->value(), 0);
    const auto boxes = answers(*form);
    // focusWidget() tells which child last took the focus inside the window, so the check does not
    // need the window to be the active one.
    EXPECT_EQ(form->focusWidget(), boxes.front());
    // Each answer box sits directly below its question, the next question lower.
    const auto labels = form->findChildren<QLabel*>(QStringLiteral("fldques"));
    // Starts at 1 because each question is compared with the answer box before it.
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        EXPECT_GE(boxes[i]->y(), labels[static_cast<qsizetype>(i)]->geometry().bottom());
        EXPECT_GT(labels[static_cast<qsizetype>(i)]->y(), boxes[i - 1]->geometry().bottom());
    }
    // Both corners count: a box that is partly cut off by the viewport is not in view. mapTo()
    // needs the viewport to be an ancestor of the box.
    const auto inView = [&](QWidget* w) {
        const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
        return view->rect().contains(r);
    };
    EXPECT_FALSE(inView(boxes.back()));
    boxes.back()->setFocus();
    // Gives anything the focus change has posted a chance to run before the position is checked.
    QApplication::processEvents();
    EXPECT_TRUE(inView(boxes.back()));
    // Bringing the last box into view has to scroll the whole way, not just until its upper edge
    // shows.
    EXPECT_EQ(scroller->value(), scroller->maximum());
    boxes.front()->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(inView(boxes.front()));

    // The counterpart: a single question fits, so no scroll bar is shown.
    const auto few = open("[questions]\nA=One\n[html]\n", 1);
    few->show();
    EXPECT_FALSE(few->findChild<QScrollBar*>(QStringLiteral("scroller"))->isVisible());
}

// Drives the tab inside the main window with a scripted host. A test queues the replies, the
// download and the dialog answers first, because one click then runs the whole way from download
// to upload.
class TemplatesTabTest : public ClientTest {
protected:
    // The catalog reply is in place before the start, and the calls made by the start are cleared
    // after it, so what a test counts later was caused by entering the tab or by its own steps.
    void openTab(const TemplateCatalog& catalog = three)
    {
        host().reply(request::Templates, catalog);
        started();
        host().clearCalls();
        find<QTabWidget>("MhTab1")->setCurrentIndex(MainForm::TemplatesTabIndex);
    }
    void choose(int row)
    {
        auto* list = find<QListWidget>("TemplateList");
        list->setCurrentRow(row);
    }
    QString tplPath() const { return home.filePath(QStringLiteral("LOOMSITE/TEMP/TEMPLATE.TPL")); }
    QString htmPath() const { return home.filePath(QStringLiteral("LOOMSITE/TEMP/TEMPLATE.HTM")); }
    /// The question window answers the first question and saves.
    void answerAndSave(const QString& answer)
    {
        // The answer is captured by value because the lambda runs only later, when the window
        // opens, after this function has returned.
        onModal = [answer](QDialog& dialog) {
            const auto boxes = dialog.findChildren<QLineEdit*>(QStringLiteral("fldans"));
            ASSERT_FALSE(boxes.isEmpty());
            boxes.front()->setText(answer);
            dialog.findChild<QPushButton*>(QStringLiteral("savbut"))->click();
        };
    }
};

TEST_F(TemplatesTabTest, EnteringTheTabListsTheCatalogAndTheLastTemplate)
{
    openTab();
    auto* list = find<QListWidget>("TemplateList");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("FAMILY\tFamily page with a photo\t5 Questions"));
    EXPECT_EQ(find<QLabel>("LastTPL")->text(), QStringLiteral("Last Template Used: (None)"));
    EXPECT_FALSE(find<QPushButton>("TPLSelectbut")->isEnabled());
    choose(0);
    EXPECT_TRUE(find<QPushButton>("TPLSelectbut")->isEnabled());
    // Exactly one read: entering the tab asks for the list, and choosing a row does not ask again.
    EXPECT_EQ(requestsOf("sreadpk"), std::vector<std::string>{std::string(request::Templates)});

    fresh();
    openTab(TemplateCatalog()); // an unscripted list read answers 0 bytes
    // An empty reply must give an empty list rather than rows from an earlier one. The tab is left
    // first, because setting the index it already has would not count as a change.
    host().reply(request::Templates, std::string());
    find<QTabWidget>("MhTab1")->setCurrentIndex(MainForm::MainTab);
    find<QTabWidget>("MhTab1")->setCurrentIndex(MainForm::TemplatesTabIndex);
    EXPECT_EQ(find<QListWidget>("TemplateList")->count(), 0);
}

TEST_F(TemplatesTabTest, SavedAnswersAreUploadedAsThePageOfTheSiteRoot)
{
    // A page name other than the default shows that the upload takes it from the catalog.
    openTab(catalogOf({{1, 0, "PERSONAL", "Personal"}}, "HOME.HTM"));
    host::testing::TransferScript download;
    download.fileContent = "[questions]\nNAME=What is your name?\n[html]\n<h1>_NAME_ (_USERID_)</h1>\n";
    host().nextTransfer(download);
    answerAndSave(QStringLiteral("Ann Smith"));
    choose(0);
    find<QPushButton>("TPLSelectbut")->click();

    EXPECT_EQ(requestsOf("readpk"),
              std::vector<std::string>{request::TemplateDownloadRequest(tplPath().toStdString(), "PERSONAL")});
    ASSERT_EQ(modals, QStringList{QStringLiteral("Create Your Home Page")});
    const auto uploads = host().callsNamed("wrtdpk");
    ASSERT_EQ(uploads.size(), 1u);
    // The leading backslash puts the page in the root of the site.
    EXPECT_EQ(uploads[0].request, request::UploadRequest("\\HOME.HTM"));
    // The upload is given the path of the finished local file, not its bytes, so the content is
    // checked from that file below.
    EXPECT_EQ(uploads[0].payload, htmPath().toStdString());
    QFile page(htmPath());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // One line shows both kinds of filling: _NAME_ from the answer and _USERID_ from the session.
    EXPECT_EQ(page.readAll(), QByteArray("<h1>Ann Smith (ANN)</h1>\r\n\r\n"));

    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
    EXPECT_EQ(form->state().config.get(LocalConfig::LastTemplate), "PERSONAL");
    const auto reads = requestsOf("sreadpk");
    EXPECT_NE(std::find(reads.begin(), reads.end(), request::WebAccess), reads.end()) << "the session is read again";
    EXPECT_TRUE(kit.done()) << "no picture reminder for a template without pictures";
}

TEST_F(TemplatesTabTest, APageWithPicturesEndsWithTheReminder)
{
    openTab(catalogOf({{1, 2, "FAMILY", "Family"}}));
    host::testing::TransferScript download;
    // The page has no image tag although the catalog counts 2 pictures, so the reminder comes
    // without names.
    download.fileContent = "[questions]\nFAMILY=Family name?\n[html]\n_FAMILY_\n";
    host().nextTransfer(download);
    answerAndSave(QStringLiteral("Smith"));
    kit.expectMessage(QStringLiteral("Don't forget to upload the picture(s)"));
    choose(0);
    // Emitting the signal stands for a double click on the row, which must lead through the same
    // steps as the Select button.
    find<QListWidget>("TemplateList")->itemDoubleClicked(find<QListWidget>("TemplateList")->item(0));
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(host().callsNamed("wrtdpk").size(), 1u);
}

TEST_F(TemplatesTabTest, SaveAsksBeforeReplacingAPageTheSiteHasAndNoKeepsTheAnswers)
{
    openTab(catalogOf({{1, 0, "PERSONAL", "Personal"}}));
    protocol::FileInfoRecord there;
    there.set(protocol::FileInfoRecord::Size, 1200);
    // A size reported for the page is what tells the window that the site already has it, so the
    // question comes up.
    host().reply(request::InfRequest("\\INDEX.HTM"), there);
    host::testing::TransferScript download;
    download.fileContent = "[questions]\nNAME=Name?\n[html]\n_NAME_\n";
    host().nextTransfer(download);
    const QString question = QStringLiteral("Your web site already has the page \\INDEX.HTM.\n"
                                            "Replace it with the page made from this template?");
    bool keptOpen = false;
    // The first click on Save meets No and the second meets Yes. Capturing by reference works
    // because the lambda runs inside the click below, while these locals still exist.
    onModal = [&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("fldans"))->setText(QStringLiteral("Ann"));
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("savbut"));
        save->click();
        // Read between the two clicks, since only then does it show that No neither ended the
        // window nor marked it as saved.
        keptOpen = dialog.result() == 0 && !static_cast<TPLForm&>(dialog).templateSaved();
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("fldans"))->text(), QStringLiteral("Ann"));
        save->click();
    };
    kit.expectMessage(question, host::MsgResult::No).expectMessage(question, host::MsgResult::Yes);
    choose(0);
    find<QPushButton>("TPLSelectbut")->click();
    EXPECT_TRUE(keptOpen) << "No leaves the questions open";
    EXPECT_TRUE(kit.done());
    // One upload for two clicks: the refused save sent nothing.
    ASSERT_EQ(host().callsNamed("wrtdpk").size(), 1u);
    EXPECT_EQ(host().callsNamed("wrtdpk")[0].request, request::UploadRequest("\\INDEX.HTM"));
}

TEST_F(TemplatesTabTest, ClosingDuringTheTemplatesDownloadEndsWithoutItsQuestionsOrAnUpload)
{
    openTab(catalogOf({{1, 0, "PERSONAL", "Personal"}}));
    // The window is closed from within the download, which is the moment when its code still has
    // steps to come: the questions, the page and the upload.
    auto slow = host::testing::TransferScript::interruptedBy([this] { form->close(); });
    slow.fileContent = "[questions]\nNAME=Name?\n[html]\n_NAME_\n";
    host().nextTransfer(slow);
    bool asked = false;
    onModal = [&asked](QDialog&) { asked = true; };
    kit.expectMessage(QStringLiteral("A copy is running: abort it and exit?"), host::MsgResult::Yes);
    choose(0);
    find<QPushButton>("TPLSelectbut")->click();
    EXPECT_TRUE(kit.done());
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(asked) << "the questions of a template the closing window aborted";
    EXPECT_EQ(host().callsNamed("wrtdpk").size(), 0u);
}

TEST_F(TemplatesTabTest, ThePictureReminderNamesThePicturesOfThePage)
{
    // The catalog counts 1 picture but two are named below, since the names are taken from the
    // page itself.
    openTab(catalogOf({{1, 1, "FAMILY", "Family"}}));
    host::testing::TransferScript download;
    download.fileContent = "[questions]\nFAMILY=Family name?\n[html]\n<img src=\"family.jpg\" alt=\"_FAMILY_\">"
                           "_EMAIL_<IMG SRC=pics/Dog.gif><img src='http://elsewhere.example/x.gif'>"
                           "<img src=\"family.jpg\">\n";
    host().nextTransfer(download);
    answerAndSave(QStringLiteral("Smith"));
    // Names are shown as the site stores them: upper case, from the root, with backslashes, so
    // pics/Dog.gif becomes \PICS\DOG.GIF. The second family.jpg is not repeated. The picture on
    // another host and the icon that _EMAIL_ brings in are left out, as the user has neither to
    // upload.
    kit.expectMessage(QStringLiteral("Don't forget to upload the picture(s):\n\\FAMILY.JPG\n\\PICS\\DOG.GIF"));
    choose(0);
    find<QPushButton>("TPLSelectbut")->click();
    EXPECT_TRUE(kit.done());
}

TEST_F(TemplatesTabTest, LeavingTheQuestionsUploadsNothing)
{
    // No answer is scripted for the question window, so it ends without being saved.
    openTab();
    host::testing::TransferScript download;
    download.fileContent = "[questions]\nNAME=Name?\nCITY=City?\n[html]\n_NAME_\n";
    host().nextTransfer(download);
    choose(0);
    find<QPushButton>("TPLSelectbut")->click();
    EXPECT_EQ(modals.size(), 1);
    EXPECT_TRUE(host().callsNamed("wrtdpk").empty());
    // The last template is recorded only after a page was made, so leaving the questions keeps the
    // old value.
    EXPECT_EQ(form->state().config.get(LocalConfig::LastTemplate), "(None)");
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::TemplatesTabIndex);

    find<QPushButton>("TPLCancBut")->click();
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
}

} // namespace
} // namespace client
