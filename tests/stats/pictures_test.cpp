// SPDX-License-Identifier: MIT
#include "statsfixture.h"

#include "stats/wmfwriter.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QSaveFile>

namespace stats {
namespace {

using namespace stats::testing;
namespace request = protocol::request;

// Drives the chart form's save and print buttons and checks the files that come out, by signature,
// by text or by reading them back. SetUp scripts one record of hits and brings the form up. Each
// form test then scripts the dialogs' answers before it clicks, and looks at the result as soon as
// the click returns. The last test leaves the form out, paints on a WmfWriter and checks its bytes
// against the metafile layout.
class Pictures : public StatsTest {
protected:
    void SetUp() override
    {
        StatsTest::SetUp();
        std::string bytes = emptyRecord(false);
        // Day 1 gets 3 hits and day 15 gets 45. Days from 16 on stay as emptyRecord() left them,
        // which the CSV test relies on for its empty fields.
        for (int d = 1; d <= 15; ++d)
            putLong(bytes, hitsOffset(3, d), d * 3);
        scriptRecord(bytes);
        started();
        form->resize(900, 600);
    }

    QString out(const QString& name) const { return QDir(home.path()).filePath(name); }

    void save(const QString& path)
    {
        kit.expectFileSave("Save Graph", path);
        button("SaveBut")->click();
        // A fatal assertion leaves only save(), so the calling test still runs its own checks on
        // the file.
        ASSERT_TRUE(kit.done());
    }

    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened looks the same as an empty one, so callers test for
        // expected content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /// The SVG that libwmf's wmf2svg makes of a metafile; "" when it cannot convert it.
    static QByteArray converted(const QString& wmf)
    {
        QProcess p;
        p.start(QStringLiteral(WMF2SVG), {QStringLiteral("-o"), wmf + QStringLiteral(".svg"), wmf});
        // The exit status is tested before the exit code because the code means nothing after a
        // crash. A converter that cannot start, or runs longer than 30 seconds, counts as a failed
        // conversion too.
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        return contents(wmf + QStringLiteral(".svg"));
    }
};

TEST_F(Pictures, TheSaveDialogOffersTheTwoPictureFormsThenPngSvgAndCsv)
{
    save(out("a.bmp"));
    const auto& p = kit.prompts().back();
    EXPECT_EQ(p.key, "qrgform");
    EXPECT_EQ(p.fileRecord.fileName, "untitled.bmp");
    // The order of the first two filters is fixed here, since a chosen filter is named by its
    // position. The later ones are only required to be present.
    EXPECT_TRUE(p.fileRecord.filter.startsWith("Image file (*.BMP)|*.bmp|Windows Metafile (*.WMF)|*.wmf|"));
    EXPECT_TRUE(p.fileRecord.filter.contains("*.png") && p.fileRecord.filter.contains("*.svg")
                && p.fileRecord.filter.contains("*.csv"));
    EXPECT_EQ(p.fileRecord.filterIndex, 0);
    EXPECT_EQ(p.fileRecord.flags, 2 + 0x2000);
}

TEST_F(Pictures, ANameEndingInBmpInAnyCaseIsAWindowsBitmap)
{
    for (const char* name : {"lower.bmp", "UPPER.BMP"}) {
        save(out(QString::fromLatin1(name)));
        QImageReader reader(out(QString::fromLatin1(name)));
        EXPECT_EQ(reader.format(), "bmp") << name;
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_GE(image.width(), 640);
        // The signature is read from the raw bytes too, so the result does not rest on the image
        // reader alone.
        EXPECT_TRUE(contents(out(QString::fromLatin1(name))).startsWith("BM"));
    }
}

TEST_F(Pictures, AWmfNameOrNoExtensionIsAPlaceableMetafileThatWmf2svgConverts)
{
    // These answers pass no filter index, and "noextension" must then be written under that bare
    // name.
    for (const char* name : {"chart.wmf", "noextension"}) {
        const QString path = out(QString::fromLatin1(name));
        save(path);
        const QByteArray wmf = contents(path);
        // The placeable header takes 22 bytes and the standard header 9 words, or 18 bytes. A file
        // of more than 40 bytes therefore holds something after its headers.
        ASSERT_GT(wmf.size(), 40) << name;
        EXPECT_EQ(wmf.left(4), QByteArray("\xD7\xCD\xC6\x9A", 4)) << "the placeable key";
        const QByteArray svg = converted(path);
        ASSERT_FALSE(svg.isEmpty()) << name << ": wmf2svg could not convert it";
        EXPECT_TRUE(svg.contains("Hits per day")) << name;
        EXPECT_TRUE(svg.contains(">Mar<") || svg.contains("Mar")) << name;
        EXPECT_TRUE(svg.contains("<polygon") || svg.contains("<path") || svg.contains("<rect")) << name;
    }
}

TEST_F(Pictures, PngSvgAndCsvHoldTheChartShown)
{
    save(out("c.png"));
    EXPECT_EQ(QImageReader(out("c.png")).format(), "png");
    save(out("c.svg"));
    EXPECT_TRUE(contents(out("c.svg")).contains("<svg"));
    save(out("c.csv"));
    const QList<QByteArray> lines = contents(out("c.csv")).split('\n');
    // One heading and the 31 days of March make 32 lines. A newline at the end adds an empty piece
    // to the split, hence "at least".
    ASSERT_GE(lines.size(), 32);
    EXPECT_EQ(lines[0], "Day,Mar");
    EXPECT_EQ(lines[1], "1,3");
    EXPECT_EQ(lines[15], "15,45");
    EXPECT_EQ(lines[16], "16,") << "a day without value is an empty field";
}

TEST_F(Pictures, ANameWithoutExtensionTakesTheChosenFiltersExtension)
{
    const struct {
        const char* typed;
        int filterIndex; // 1 = the first filter
        const char* written;
        // In "\x89PNG" the hex escape ends at P, which is no hex digit, so the literal is the byte
        // 0x89 followed by "PNG".
        QByteArray start;
    } cases[] = {
        {"chart1", 1, "chart1.bmp", "BM"},
        {"chart2", 3, "chart2.png", "\x89PNG"},
        {"chart3", 2, "chart3.wmf", QByteArray("\xD7\xCD\xC6\x9A", 4)},
        {"chart4", 5, "chart4.csv", "Day,"},
        {"chart5.png", 2, "chart5.png", "\x89PNG"}, // a name of its own keeps its extension
    };
    for (const auto& c : cases) {
        kit.expectFileSave("Save Graph", out(QString::fromLatin1(c.typed)), c.filterIndex);
        button("SaveBut")->click();
        EXPECT_TRUE(kit.done()) << c.typed;
        EXPECT_TRUE(contents(out(QString::fromLatin1(c.written))).startsWith(c.start)) << c.typed;
        // When an extension was added, nothing may be left under the typed name. For "chart5.png"
        // both names are the same file, so the check would contradict the one above.
        if (QString::fromLatin1(c.typed) != QString::fromLatin1(c.written)) {
            EXPECT_FALSE(QFile::exists(out(QString::fromLatin1(c.typed)))) << c.typed;
        }
    }
}

TEST_F(Pictures, AnAddedExtensionThatNamesAnExistingFileAsksBeforeReplacingIt)
{
    const QString existing = out("chart2.png");
    {
        // The inner scope closes the file, so "kept" is on disk before the form looks at it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(existing);
    kit.expectFileSave("Save Graph", out("chart2"), 3);
    // The answer No must leave the old file untouched and must not fall back to writing the bare
    // name "chart2".
    kit.expectMessage(question, host::MsgResult::No);
    button("SaveBut")->click();
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(contents(existing), "kept");
    EXPECT_FALSE(QFile::exists(out("chart2")));

    kit.expectFileSave("Save Graph", out("chart2"), 3);
    kit.expectMessage(question, host::MsgResult::Yes);
    button("SaveBut")->click();
    EXPECT_TRUE(kit.done());
    EXPECT_TRUE(contents(existing).startsWith("\x89PNG"));
}

TEST_F(Pictures, APictureThatCannotBeWrittenIsReported)
{
    const QString path = out("missing/folder/chart.bmp");
    // The probe fails on the same path to obtain the system's own error text, so the expected
    // message holds whatever its wording or language.
    QSaveFile probe(path);
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly));
    kit.expectFileSave("Save Graph", path);
    kit.expectMessage(QStringLiteral("Could not save %1: %2").arg(path, probe.errorString()));
    button("SaveBut")->click();
    EXPECT_TRUE(kit.done());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Pictures, CancelInTheSaveDialogWritesNothingAndSaysNothing)
{
    // An empty path is how the script answers Cancel. save() still requires that the dialog was
    // shown and that no other prompt was left waiting.
    save(QString());
    EXPECT_TRUE(QDir(home.path()).entryList({"*.bmp", "*.wmf"}, QDir::Files).isEmpty());
}

TEST_F(Pictures, PrintGoesThroughThePrintDialogOntoOnePage)
{
    const QString pdf = out("chart.pdf");
    // The hook stands in for the print dialog: it sends the printer to a PDF file, and its result
    // says whether to print.
    onPrint = [&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    button("PrintBut")->click();
    const QByteArray bytes = contents(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    // The character after "/Page" is part of each pattern so that the "/Type /Pages" tree node is
    // not counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1) << "one page";

    onPrint = [](QPrinter&) { return false; };
    // The first PDF has to go, or its presence would hide whether the cancelled print wrote one.
    QFile::remove(pdf);
    button("PrintBut")->click();
    EXPECT_FALSE(QFile::exists(pdf)) << "cancelled";
}

TEST(WmfWriter, RecordsEndWithTheEndRecordAndTheHeaderCountsTheWords)
{
    WmfWriter wmf(QSize(200, 100));
    {
        // The painter ends with this scope, so painting is finished before data() is read.
        QPainter p(&wmf);
        p.setPen(QPen(Qt::red, 2));
        p.setBrush(Qt::blue);
        p.drawRect(10, 10, 50, 20);
        p.drawLine(0, 0, 100, 50);
        p.drawText(QPointF(20, 80), QStringLiteral("Jan"));
    }
    const QByteArray data = wmf.data();
    // Words are stored low byte first: C8 00 reads as 200. The casts to unsigned char keep bytes
    // from 0x80 up from being sign-extended.
    const auto word = [&data](qsizetype at) {
        return static_cast<unsigned>(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
    };
    // The checksum is the XOR of the ten words in bytes 0 to 19. It is stored at byte 20 and so
    // completes the 22-byte placeable header.
    unsigned checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= word(2 * i);
    EXPECT_EQ(word(20), checksum);
    EXPECT_EQ(word(14), 96u) << "units per inch";
    EXPECT_EQ(word(10), 200u);
    EXPECT_EQ(word(12), 100u);
    const qsizetype header = 22;
    EXPECT_EQ(word(header), 1u);
    EXPECT_EQ(word(header + 2), 9u);
    // The size is a 32-bit count of words, low word first. It covers the standard header and the
    // records but not the placeable header, which is why 22 bytes are taken off below.
    const unsigned sizeInWords = word(header + 6) | word(header + 8) << 16;
    EXPECT_EQ(static_cast<qsizetype>(sizeInWords) * 2, data.size() - header);
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(data.right(6), QByteArray("\x03\x00\x00\x00\x00\x00", 6)) << "the end record";
    EXPECT_TRUE(data.contains("Jan"));
}

} // namespace
} // namespace stats
