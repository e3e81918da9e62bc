// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>
#include <QString>

#include <functional>
#include <string_view>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace host {
class DialogKit;
class Host;
} // namespace host

namespace client {

struct SessionState;

/// The server's answer to storing the site record.
enum class SaveReply { Ok, BadDirName, DirInUse, ShortDir, NewCreated, Unknown };
/// Classifies a reply without regard to letter case, in the order the answers are checked.
SaveReply classifySaveReply(std::string_view reply);
/// The message shown for a refused save ("" for Ok and NewCreated).
QString saveReplyMessage(SaveReply reply);

/// The Config tab's frame: the client's options, the editors and the home page's settings, and
/// Save, which stores them and creates the site when there is none yet.
class ConfigTab : public QGroupBox {
    Q_OBJECT
public:
    /// What Save needs of the main window.
    struct Hooks {
        std::function<bool()> accessCheck;
        std::function<void(const QString&)> addHistory;
        std::function<void(int)> selectTab;
        std::function<QString()> localPath;
        std::function<void()> focusWindow;
    };

    ConfigTab(host::Host& host, host::DialogKit& kit, SessionState& state, Hooks hooks, QWidget* parent = nullptr);

    /// Entering the tab: the controls show the records.
    void load();
    /// The home page directory box is editable only while the user has no site.
    void setUserDirEnabled(bool enabled);

    void SavBut_clicked();
    void Cancbut_clicked();
    void SelHtml_clicked();
    void SelGraph_clicked();
    void SelText_clicked();

private:
    void browse(QLineEdit* box);
    QLineEdit* addLine(const QString& name, int maxLength);

    host::Host& m_host;
    host::DialogKit& m_kit;
    SessionState& m_state;
    Hooks m_hooks;

    QCheckBox* m_expertMode;
    QCheckBox* m_showHistory;
    QLineEdit* m_htmlEdt;
    QLineEdit* m_graphEdt;
    QLineEdit* m_textEdt;
    QPushButton* m_selHtml;
    QPushButton* m_selGraph;
    QPushButton* m_selText;
    QLineEdit* m_domain;
    QLineEdit* m_userDir;
    QLineEdit* m_email;
    QLineEdit* m_description;
    QLineEdit* m_title;
    QCheckBox* m_allowEmail;
    QCheckBox* m_inUserlist;
    QCheckBox* m_inDirectory;
    QPushButton* m_savBut;
    QPushButton* m_cancBut;
};

} // namespace client
