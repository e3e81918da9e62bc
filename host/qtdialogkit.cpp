// SPDX-License-Identifier: MIT
#include "qtdialogkit.h"

#include "host/filefilter.h"
#include "host/finduserdialog.h"
#include "host/helpwindow.h"
#include "host/host.h"
#include "host/placementrecord.h"
#include "protocol/requests.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace host {

namespace {

// Shows modal message, input, file and user dialogs, saves and restores window placements, starts
// programs and documents, and runs one reusable help window. Callers describe dialogs with packed
// style numbers or a record, and the answers go back as result codes, text or an updated record.
// Remembered folders and placements pass through the host's per-user store under a prefix joined
// to the caller's key, so one key can serve both without a clash. The launch check and the launch
// itself share one program test, so they agree on what is run directly. Owner and help window are
// held in QPointers, which turn null when Qt destroys the widget.
std::string itemRequest(std::string_view prefix, const QString& key)
{
    return protocol::request::UserItemRequest(std::string(prefix) + key.toStdString());
}

// Maps the clicked button to the caller's result code. When no button was clicked the value
// matches no case, and the answer depends on the style, since each button set has its own meaning
// for escape.
int resultOf(QMessageBox::StandardButton button, int style)
{
    switch (button) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::YesToAll:
        return MsgResult::YesToAll;
    case QMessageBox::NoToAll:
        return MsgResult::NoToAll;
    default:
        break;
    }
    // Closed without a button.
    return escapeAnswer(style);
}

// Overlap with one screen is enough, so a window partly off the edge still counts as reachable.
bool onSomeScreen(const QRect& rect)
{
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen* s) { return s->geometry().intersects(rect); });
}

// Subtracts the window's local centre from the area's centre to get the top-left corner. For an
// owner frame of 1000 x 800 at 0,0 and a 400 x 300 window, that is (499,399) - (199,149) =
// (300,250). With neither owner nor screen the area is invalid and the window stays where it is.
void centreOver(QWidget* window, const QWidget* owner)
{
    const QRect area = owner != nullptr ? owner->frameGeometry()
                       : QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                      : QRect();
    if (area.isValid())
        window->move(area.center() - window->rect().center());
}

} // namespace

// Needs the application object to exist already, because the version digits come from the running
// program's path.
QtDialogKit::QtDialogKit(Host& host)
    : m_host(host)
    , m_versionDigits(versionDigits(QCoreApplication::applicationFilePath()))
    , m_associations(MimeAssociations::fromSystem())
{
}

// An owner that was destroyed first has already deleted its child help window; the QPointer is
// then null and the delete does nothing.
QtDialogKit::~QtDialogKit() { delete m_help.data(); }

QString QtDialogKit::titleOr(const QString& title) const
{
    if (!title.isEmpty())
        return title;
    return !m_defaultTitle.isEmpty() ? m_defaultTitle : QGuiApplication::applicationDisplayName();
}

int QtDialogKit::msgbox(const QString& text, int style, const QString& title)
{
    QMessageBox box(m_owner);
    box.setObjectName(QStringLiteral("msgbox"));
    box.setWindowTitle(titleOr(title));
    box.setText(text);
    // The icon is a number held in these bits, not a set of flags: 48 is its own icon, not 16 and
    // 32 together, so the masked value is compared whole. Style 292 (256 + 32 + 4) gives icon
    // value 32, button set 4 and default index 1, which is No.
    switch (style & 0x70) {
    case MsgStyle::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgStyle::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgStyle::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgStyle::Information:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    QList<QMessageBox::StandardButton> buttons;
    switch (style & 7) {
    case MsgStyle::OkCancel:
        buttons = {QMessageBox::Ok, QMessageBox::Cancel};
        break;
    case MsgStyle::YesNoCancel:
        buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        break;
    case MsgStyle::YesNo:
        buttons = {QMessageBox::Yes, QMessageBox::No};
        break;
    case MsgStyle::YesNoToAll:
        buttons = {QMessageBox::Yes, QMessageBox::YesToAll, QMessageBox::No, QMessageBox::NoToAll};
        break;
    default:
        buttons = {QMessageBox::Ok};
        break;
    }
    for (const auto b : buttons)
        box.addButton(b);
    // The default button is an index into the list above, not a position on screen. It is capped
    // at the last entry: a lone OK button with 256 set asks for index 1 and gets 0.
    const qsizetype wanted = (style >> 8) & 3;
    box.setDefaultButton(buttons[std::min(wanted, buttons.size() - 1)]);
    box.exec();
    return resultOf(box.standardButton(box.clickedButton()), style);
}

QString QtDialogKit::inputbox(const QString& prompt, const QString& title, const QString& defaultText, int x, int y)
{
    QInputDialog dialog(m_owner);
    dialog.setObjectName(QStringLiteral("inputbox"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(titleOr(title));
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    // Both coordinates must be given; with either one negative, Qt places the box itself.
    if (x >= 0 && y >= 0)
        dialog.move(x, y);
    // Cancel gives an empty string, and so does accepting a cleared field, so callers can't tell
    // the two apart by emptiness.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

int QtDialogKit::fdlgopen(FileDialogRecord& record, const QString& key) { return fileDialog(false, record, key); }

int QtDialogKit::fdlgsave(FileDialogRecord& record, const QString& key) { return fileDialog(true, record, key); }

// Serves both open and save. The record is written only after a file is accepted, so a cancel or a
// filter error leaves it as the caller filled it.
int QtDialogKit::fileDialog(bool save, FileDialogRecord& record, const QString& key)
{
    const auto filters = qtNameFilters(record.filter);
    if (!filters)
        return FileDialogError;

    QFileDialog dialog(m_owner, titleOr(record.title));
    dialog.setObjectName(save ? QStringLiteral("fdlgsave") : QStringLiteral("fdlgopen"));
    // Qt's own dialog: modal and centred over the owner on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const bool confirmCreate = (record.flags & FileDialogRecord::ConfirmCreate) != 0;
    if ((record.flags & FileDialogRecord::ProgramsOnly) != 0)
        dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDot);
    // ExistingFile would refuse a new name inside the dialog, so the question about creating it
    // further down could never be asked.
    dialog.setFileMode(save || confirmCreate ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's option is the negative of the record's flag, hence the inverted test.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (record.flags & FileDialogRecord::ConfirmOverwrite) == 0);
    if (!filters->isEmpty()) {
        dialog.setNameFilters(*filters);
        // Turns the 1-based index into a valid list position: with three filters, 0 gives -1 and
        // is raised to 0, while 5 gives 4 and is lowered to 2.
        const qsizetype index = std::clamp<qsizetype>(record.filterIndex - 1, 0, filters->size() - 1);
        dialog.selectNameFilter(filters->at(index));
    }

    QString folder = record.initialFolder;
    // The caller's folder wins over the remembered one. A folder that no longer exists fails the
    // isDir test below and leaves Qt's default.
    if (folder.isEmpty() && !key.isEmpty())
        folder = QString::fromStdString(m_host.sreadpkv(itemRequest(FolderPrefix, key)));
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    // Must follow setDirectory, since an absolute name moves the dialog to that file's own folder.
    if (!record.fileName.isEmpty())
        dialog.selectFile(record.fileName);

    QString path;
    // Answering anything but Yes to the create question shows the same dialog again, with the
    // user's folder and filter kept.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return CancelError;
        path = dialog.selectedFiles().value(0);
        if (path.isEmpty())
            return CancelError;
        if (!confirmCreate || QFileInfo::exists(path))
            break;
        const auto answer = QMessageBox::question(
            m_owner, dialog.windowTitle(),
            QStringLiteral("%1\nThis file does not exist.\nDo you want to create it?").arg(QFileInfo(path).fileName()));
        if (answer == QMessageBox::Yes)
            break;
    }

    record.fileName = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    record.fileTitle = QFileInfo(path).fileName();
    // Back to counting from 1; a filter not found in the list gives -1 + 1 = 0.
    if (!filters->isEmpty())
        record.filterIndex = static_cast<int>(filters->indexOf(dialog.selectedNameFilter())) + 1;
    if (!key.isEmpty())
        m_host.swrtdpkv(itemRequest(FolderPrefix, key), QFileInfo(record.fileName).absolutePath().toStdString());
    return 0;
}

QString QtDialogKit::gcsfuser(const QString& initialText)
{
    FindUserDialog dialog(readUserList(m_host), initialText, m_owner);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen();
}

void QtDialogKit::restorePlacement(QWidget* window, const QString& key)
{
    if (window == nullptr)
        return;
    PlacementRecord record;
    // A result other than the full record size means there is no usable placement, and the window
    // is left alone.
    if (m_host.sreadpk(itemRequest(PlacementPrefix, key), record) != static_cast<int>(PlacementRecord::size))
        return;
    const QRect rect(record.get(PlacementRecord::Left), record.get(PlacementRecord::Top),
                     record.get(PlacementRecord::Width), record.get(PlacementRecord::Height));
    // A placement from a screen that is gone would leave the window out of reach.
    if (rect.width() <= 0 || rect.height() <= 0 || !onSomeScreen(rect))
        return;
    // The normal rectangle is set before maximizing, so that leaving the maximized state has a
    // size to return to.
    window->setGeometry(rect);
    if (record.get(PlacementRecord::Maximized) != 0)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void QtDialogKit::savePlacement(QWidget* window, const QString& key)
{
    if (window == nullptr)
        return;
    const bool maximized = window->isMaximized();
    // Both rectangles exclude the window frame, as setGeometry expects on restore; saving
    // frameGeometry instead would shift the window at each round trip.
    QRect rect = maximized ? window->normalGeometry() : window->geometry();
    if (!rect.isValid())
        rect = window->geometry();
    PlacementRecord record;
    record.set(PlacementRecord::Left, rect.x());
    record.set(PlacementRecord::Top, rect.y());
    record.set(PlacementRecord::Width, rect.width());
    record.set(PlacementRecord::Height, rect.height());
    record.set(PlacementRecord::Maximized, static_cast<std::int16_t>(maximized ? -1 : 0));
    m_host.swrtdpkv(itemRequest(PlacementPrefix, key), record);
}

bool QtDialogKit::isProgram(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return false;
    // The execute bit alone is no proof: whole volumes of documents carry it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    return head.startsWith("#!") || head == QByteArrayLiteral("\x7f" "ELF");
}

bool QtDialogKit::canLaunch(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (isProgram(path))
        return true;
    return hasApplication(info);
}

bool QtDialogKit::hasApplication(const QFileInfo& file) const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    QStringList types{type.name()};
    types << type.allAncestors();
    // Nearly every type descends from this one, so leaving it in would let an application
    // registered for it match almost any file. Parent types do count: a text/csv file also matches
    // an application for text/plain.
    types.removeAll(QStringLiteral("application/octet-stream"));
    return m_associations.hasApplication(types);
}

bool QtDialogKit::canOpenDocument(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && hasApplication(info);
}

bool QtDialogKit::openDocument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool QtDialogKit::launch(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // Same test and order as canLaunch. The program runs detached, with its own folder as working
    // directory, so relative paths resolve beside it.
    if (isProgram(path))
        return QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool QtDialogKit::startProgram(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

QString QtDialogKit::versionDigits(const QString& programPath)
{
    QString name = QFileInfo(programPath).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    const QString digits = name.right(3);
    // The size check matters because all_of accepts short input: a program named "12" would pass
    // without it. "app12" yields "p12" and falls back to "000".
    const bool allDigits = digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](QChar c) {
                               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                           });
    return allDigits ? digits : QStringLiteral("000");
}

// The digits are applied here, so changing them later has no effect on a name already set.
void QtDialogKit::setHelpFile(const QString& fileName) { m_helpFile = adaptHelpFileName(fileName, m_versionDigits); }

HelpWindow* QtDialogKit::helpWindow() const { return m_help.data(); }

void QtDialogKit::helpOpen(int command)
{
    constexpr int HelpQuit = 2;
    if (command == HelpQuit) {
        helpClose();
        return;
    }
    // Noted before the window is created, so only a new one is titled and centred; an existing
    // window stays where the user moved it.
    const bool fresh = m_help.isNull();
    if (fresh) {
        m_help = new HelpWindow(m_owner);
        m_help->setWindowTitle(QStringLiteral("%1 Help").arg(titleOr({})));
    }
    m_help->showPage(HelpWindow::findPage(m_helpFile, QCoreApplication::applicationDirPath()), m_helpFile);
    if (fresh)
        centreOver(m_help, m_owner);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void QtDialogKit::helpClose()
{
    if (m_help)
        m_help->close();
}

} // namespace host
